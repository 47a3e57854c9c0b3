/*
 * Makes text of arbitrary bytes fit to show on a terminal, to put in JSON, or to print as hex. The
 * terminal and JSON forms both step through the text by UTF-8 sequence and share one test for
 * control characters, but differ in what they write for a byte that does not decode.
 */
#include "services/escape.h"

#include <cstdint>

#include "format/cp866.h"
#include "format/member_name.h"

namespace {

const char HexDigits[] = "0123456789abcdef";

void AppendHexEscape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += HexDigits[byte >> 4];
  out += HexDigits[byte & 0xF];
}

// DEL may stand in a name, but a terminal acts on it too.
bool IsControl(char32_t code) {
  return IsControlCharacter(code) || code == 0x7F;
}

}  // namespace

size_t Utf8Sequence(std::string_view text, char32_t& code) {
  if (text.empty()) return 0;
  return DecodeUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size(), code);
}

void AppendShown(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size());
  while (!text.empty()) {
    // Printable ASCII, what names mostly are, goes as it is, a run at a time.
    size_t plain = 0;
    while (plain < text.size() && static_cast<unsigned char>(text[plain]) - 0x20u < 0x5Fu) ++plain;
    // The run covers bytes 0x20 to 0x7E; the unsigned subtraction makes smaller ones wrap round
    // and fail the test.
    out.append(text.substr(0, plain));
    text.remove_prefix(plain);
    if (text.empty()) break;
    char32_t code = 0;
    const size_t length = Utf8Sequence(text, code);
    if (length == 0 || IsControl(code)) {
      // An undecodable byte is escaped alone and decoding resumes at the next one. A control
      // character has all its bytes escaped: U+0085 becomes \xc2\x85.
      for (size_t i = 0; i < (length == 0 ? 1 : length); ++i) {
        AppendHexEscape(out, static_cast<unsigned char>(text[i]));
      }
      text.remove_prefix(length == 0 ? 1 : length);
      continue;
    }
    out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
}

std::string Shown(std::string_view text) {
  std::string out;
  AppendShown(out, text);
  return out;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    char32_t code = 0;
    const size_t length = Utf8Sequence(text, code);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      text.remove_prefix(1);
      continue;
    }
    if (code == '"' || code == '\\') {
      out += '\\';
      out += static_cast<char>(code);
    } else if (IsControl(code)) {
      out += "\\u00";
      out += HexDigits[code >> 4];
      out += HexDigits[code & 0xF];
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  out += '"';
  return out;
}

std::string HexBytes(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += HexDigits[byte >> 4];
    out += HexDigits[byte & 0xF];
  }
  return out;
}
