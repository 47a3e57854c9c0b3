#pragma once
// Names from an archive can hold any byte. Before they reach a terminal or a JSON document,
// what would act instead of being seen is written out as an escape.

#include <string>
#include <string_view>

// `text` with every control character (bytes 0 to 31 and 127, and U+0080 to U+009F) and every
// byte that is not part of valid UTF-8 written as \xHH; all else as it is.
std::string Shown(std::string_view text);
// Shown(text) put at the end of `out`.
void AppendShown(std::string& out, std::string_view text);

// `text` as a JSON string, quotes included: ", \ and control characters escaped, and each byte
// that is not part of valid UTF-8 replaced by U+FFFD.
std::string JsonString(std::string_view text);

// The bytes as lower-case hex digits, two per byte, nothing between them.
std::string HexBytes(std::string_view bytes);

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when there is none; the
// code point is put in `code`.
size_t Utf8Sequence(std::string_view text, char32_t& code);
