/*
 * Converts text between UTF-8 and one other code page through a pair of iconv descriptors, one for
 * each direction. OpenCodePage sets both or neither, ByteToUtf8 and Utf8ToBytes each use one, and
 * CloseCodePage releases them. A descriptor carries conversion state, so calls for one CodePage
 * must not overlap.
 */
#include "libqov/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "libqov/host_statuses.h"
#include "qov.h"

namespace qov_system {

namespace {

const iconv_t NoConverter = reinterpret_cast<iconv_t>(-1);

}  // namespace

int OpenCodePage(const char* name, CodePage& page, int& error) {
  const iconv_t to = iconv_open("UTF-8", name);
  if (to == NoConverter) {
    error = errno;
    return StatusOf(error, Call::CodePage);
  }
  const iconv_t from = iconv_open(name, "UTF-8");
  if (from == NoConverter) {
    error = errno;
    // `page` is written only once both descriptors are open, so nobody else could close this one.
    iconv_close(to);
    return StatusOf(error, Call::CodePage);
  }
  page.toUtf8 = to;
  page.fromUtf8 = from;
  return QOV_OK;
}

void CloseCodePage(CodePage& page) {
  if (page.toUtf8 != nullptr) iconv_close(static_cast<iconv_t>(page.toUtf8));
  if (page.fromUtf8 != nullptr) iconv_close(static_cast<iconv_t>(page.fromUtf8));
  page = {};
}

size_t ByteToUtf8(CodePage& page, uint8_t byte, char* out) {
  const iconv_t cd = static_cast<iconv_t>(page.toUtf8);
  // Returns the descriptor to its initial state, so that nothing left by an earlier conversion
  // affects this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[1] = {static_cast<char>(byte)};
  char* inPtr = in;
  size_t inLeft = 1;
  char* outPtr = out;
  size_t outLeft = 4;
  // A byte that only begins a multibyte character fails here as incomplete input.
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
    return 0;
  }
  return static_cast<size_t>(outPtr - out);
}

bool Utf8ToBytes(CodePage& page, const char* utf8, uint8_t* out, size_t capacity, size_t& length) {
  const iconv_t cd = static_cast<iconv_t>(page.fromUtf8);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inPtr = const_cast<char*>(utf8);
  size_t inLeft = std::strlen(utf8);
  char* outPtr = reinterpret_cast<char*>(out);
  size_t outLeft = capacity;
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
    return false;
  }
  // A stateful code page may need closing bytes; they count against `capacity` too.
  if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
  length = capacity - outLeft;
  return true;
}

}  // namespace qov_system
