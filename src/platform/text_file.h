#pragma once
// A file written line by line through a buffer of 128 bytes: the ListingFile.

#include <cstddef>
#include <cstdint>

#include "platform/block_file.h"

inline constexpr uint16_t TextBufferSize = 128;

struct TextFile {
  BlockFile file;  // name and handle, as for any file
  uint8_t buffer[TextBufferSize] = {};
  uint16_t buffered = 0;  // a file that is not on disk gets each line at once
};

void BindName(TextFile& text, const Text& name, CheckSite site);

// Creates or empties the file as CreateOrTruncate does, and opens it for output.
void CreateText(TextFile& text, const BlockFile& beingRead, CheckSite site);

// Appends the bytes, NUL included, and CR LF; a full buffer is written to the file.
void WriteLine(TextFile& text, const uint8_t* bytes, size_t count, CheckSite site);

// Writes what the buffer holds and closes the file; it is closed even when a step fails.
void CloseText(TextFile& text, CheckSite site);
