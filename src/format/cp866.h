#pragma once
// Code page 866, the code page of the names and texts of DOS archives, and its conversion to and
// from UTF-8. Bytes below 128 are ASCII in both.

#include <cstddef>
#include <cstdint>

inline namespace qov_format {

// Unicode code points of CP866 bytes 128 to 255.
inline constexpr char32_t Cp866High[128] = {
    // 0x80: А to Я
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    // 0xA0: а to п
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F,
    // 0xB0: shades and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0: р to я
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F,
    // 0xF0: Ukrainian and Belarusian letters, symbols, no-break space
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x2116, 0x00A4, 0x25A0, 0x00A0};

inline constexpr uint8_t Cp866Unknown = '?';

// The CP866 byte of a code point, or '?' when the code page has none.
constexpr uint8_t Cp866FromCodePoint(char32_t code) {
  if (code < 0x80) return static_cast<uint8_t>(code);
  for (int i = 0; i < 128; ++i) {
    if (Cp866High[i] == code) return static_cast<uint8_t>(0x80 + i);
  }
  return Cp866Unknown;
}

// Decodes one UTF-8 sequence at `in` (at most `avail` bytes). Gives its length, or 0 when the
// first byte does not start a valid sequence (the caller then takes one byte as unknown).
constexpr size_t DecodeUtf8(const uint8_t* in, size_t avail, char32_t& code) {
  const uint8_t lead = in[0];
  size_t length = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  if (avail < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((in[i] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (in[i] & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Turns UTF-8 into CP866, writing at most `capacity` bytes; gives the count written. Characters
// without a CP866 form, and bytes that are not valid UTF-8, each become one '?'.
constexpr size_t Utf8ToCp866(const uint8_t* in, size_t count, uint8_t* out, size_t capacity) {
  size_t written = 0;
  size_t i = 0;
  while (i < count && written < capacity) {
    char32_t code = 0;
    const size_t used = DecodeUtf8(in + i, count - i, code);
    out[written++] = used == 0 ? Cp866Unknown : Cp866FromCodePoint(code);
    i += used == 0 ? 1 : used;
  }
  return written;
}

// Longest UTF-8 form of one CP866 byte.
inline constexpr size_t Utf8PerCp866 = 3;

// Writes the UTF-8 form of the code point `code` to `out`; gives its length (1 to 4).
constexpr size_t EncodeUtf8(char32_t code, uint8_t* out) {
  if (code < 0x80) {
    out[0] = static_cast<uint8_t>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (code >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<uint8_t>(0xE0 | (code >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<uint8_t>(0xF0 | (code >> 18));
  out[1] = static_cast<uint8_t>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<uint8_t>(0x80 | (code & 0x3F));
  return 4;
}

// Writes the UTF-8 form of CP866 byte `c` to `out`; gives its length (1 to 3).
constexpr size_t Cp866ToUtf8(uint8_t c, uint8_t* out) {
  return EncodeUtf8(c < 0x80 ? c : Cp866High[c - 0x80], out);
}

// A CP866 text built at compile time from a UTF-8 literal, so that the program's own Russian
// texts stay readable in the source.
template <size_t N>
struct Cp866Literal {
  uint8_t chars[N] = {};
  size_t length = 0;
  consteval Cp866Literal(const char8_t (&utf8)[N]) {
    uint8_t in[N] = {};
    for (size_t i = 0; i < N; ++i) in[i] = static_cast<uint8_t>(utf8[i]);
    length = Utf8ToCp866(in, N - 1, chars, N);
  }
};

}  // namespace qov_format
