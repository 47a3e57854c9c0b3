#pragma once
// Whether a file is an archive at all. The format has no signature, so a tar, a zip or a text
// file opens as well as an archive does; what tells them apart is what no writer makes: a first
// slot that points into the Directory or past the file, or names with control bytes.

#include <cstdint>

inline namespace qov_format {

// `directory` is the first min(fileLength, DirectorySize) bytes of the file, zero after them.
// An empty file, and a whole Directory of zero bytes, are the empty archives writers leave; a
// shorter run of zero bytes is not: an add would put its member inside the Directory.
bool HasArchiveShape(const uint8_t* directory, int64_t fileLength);

}  // namespace qov_format
