#include "services/name_encoding.h"

#include <iconv.h>

Encoding EncodeName(const char* codepage, std::string_view name, std::string& encoded) {
  encoded.clear();
  iconv_t converter = iconv_open(codepage, "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return Encoding::Unknown;
  std::string in(name);
  char out[256];
  char* inNext = in.data();
  size_t inLeft = in.size();
  Encoding result = Encoding::Done;
  while (inLeft > 0) {
    char* outNext = out;
    size_t outLeft = sizeof out;
    const size_t converted = iconv(converter, &inNext, &inLeft, &outNext, &outLeft);
    encoded.append(out, static_cast<size_t>(outNext - out));
    // E2BIG only asks for more room; anything else is a character without a place.
    if (converted == static_cast<size_t>(-1) && outNext == out) {
      result = Encoding::Lacking;
      break;
    }
    if (converted != static_cast<size_t>(-1) && converted > 0) {
      // glibc counts characters converted "irreversibly", that is, by approximation.
      result = Encoding::Lacking;
      break;
    }
  }
  iconv_close(converter);
  return result;
}
