#pragma once
// Stored names in a code page other than CP866, through glibc's iconv. One converter per
// handle, so that handles in different threads never share one.

#include <cstddef>
#include <cstdint>

namespace qov_system {

struct CodePage {
  void* toUtf8 = nullptr;    // iconv_t
  void* fromUtf8 = nullptr;  // iconv_t
};

int OpenCodePage(const char* name, CodePage& page, int& error);
// Whether `page` is CP866, which needs no converter.
inline bool IsCp866(const CodePage& page) {
  return page.toUtf8 == nullptr;
}
void CloseCodePage(CodePage& page);

// The UTF-8 form of one stored byte into `out` (room for 4); its length, or 0 when the code page
// has no character for it.
size_t ByteToUtf8(CodePage& page, uint8_t byte, char* out);

// Stored bytes for the UTF-8 text `utf8`, at most `capacity` of them; false when a character
// has no byte in the code page, or they do not fit.
bool Utf8ToBytes(CodePage& page, const char* utf8, uint8_t* out, size_t capacity, size_t& length);

}  // namespace qov_system
