#include "services/name_encoding.h"

#include <iconv.h>
#include <strings.h>

#include <cstdint>
#include <functional>
#include <map>

#include "format/cp866.h"
#include "format/member_name.h"

std::string StoredCase(std::string_view name, const char* codepage) {
  const bool cp866 = codepage == nullptr || strcasecmp(codepage, "CP866") == 0;
  std::string result;
  const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
  for (size_t i = 0; i < name.size();) {
    char32_t code = 0;
    size_t used = DecodeUtf8(bytes + i, name.size() - i, code);
    if (used == 0) {
      result += name[i++];
      continue;
    }
    if (code < 0x80) {
      code = UpperCaseLetter(static_cast<uint8_t>(code));
    } else if (cp866 && Cp866FromCodePoint(code) != Cp866Unknown) {
      code = Cp866High[Cp866UpperCaseLetter(Cp866FromCodePoint(code)) - 0x80];
    }
    uint8_t encoded[4];
    result.append(reinterpret_cast<const char*>(encoded), EncodeUtf8(code, encoded));
    i += used;
  }
  return result;
}

namespace {

// One converter per code page for the whole run: opening one costs far more than a name's
// conversion. Each conversion starts from the initial state, as from a converter just opened.
iconv_t ConverterTo(const char* codepage) {
  static std::map<std::string, iconv_t, std::less<>> converters;
  const auto known = converters.find(std::string_view(codepage));
  if (known != converters.end()) return known->second;
  const iconv_t opened = iconv_open(codepage, "UTF-8");
  converters.emplace(codepage, opened);
  return opened;
}

// CP866 by the format's own table, which gives what iconv's does for every character and
// refuses the same bytes, without loading iconv's module for it.
Encoding EncodeCp866(std::string_view name, std::string& encoded) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
  for (size_t i = 0; i < name.size();) {
    char32_t code = 0;
    const size_t used = DecodeUtf8(bytes + i, name.size() - i, code);
    if (used == 0) return Encoding::Lacking;
    i += used;
    // iconv drops the Unicode tag characters without a word.
    if (code >= 0xE0000 && code <= 0xE007F) continue;
    const uint8_t byte = Cp866FromCodePoint(code);
    // '?' is also the answer for a character without a byte.
    if (byte == Cp866Unknown && code != Cp866Unknown) return Encoding::Lacking;
    encoded += static_cast<char>(byte);
  }
  return Encoding::Done;
}

}  // namespace

Encoding EncodeName(const char* codepage, std::string_view name, std::string& encoded) {
  encoded.clear();
  if (strcasecmp(codepage, "CP866") == 0) return EncodeCp866(name, encoded);
  iconv_t converter = ConverterTo(codepage);
  if (converter == reinterpret_cast<iconv_t>(-1)) return Encoding::Unknown;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  std::string in(name);
  char out[256];
  char* inNext = in.data();
  size_t inLeft = in.size();
  while (inLeft > 0) {
    char* outNext = out;
    size_t outLeft = sizeof out;
    const size_t converted = iconv(converter, &inNext, &inLeft, &outNext, &outLeft);
    encoded.append(out, static_cast<size_t>(outNext - out));
    // E2BIG only asks for more room; anything else is a character without a place.
    if (converted == static_cast<size_t>(-1) && outNext == out) return Encoding::Lacking;
    // glibc counts characters converted "irreversibly", that is, by approximation.
    if (converted != static_cast<size_t>(-1) && converted > 0) return Encoding::Lacking;
  }
  return Encoding::Done;
}
