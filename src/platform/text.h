#pragma once
// A text as the program keeps it: up to 255 single-byte characters in code page 866, with its
// length in front. Every name and message inside the program is one of these.

#include <cstddef>
#include <cstdint>

inline constexpr size_t TextCapacity = 255;

struct Text {
  uint8_t length = 0;
  uint8_t chars[TextCapacity] = {};
};

// Copies at most TextCapacity bytes of `bytes` into a Text.
inline Text MakeText(const uint8_t* bytes, size_t count) {
  Text text;
  if (count > TextCapacity) count = TextCapacity;
  for (size_t i = 0; i < count; ++i) text.chars[i] = bytes[i];
  text.length = static_cast<uint8_t>(count);
  return text;
}

inline bool TextEquals(const Text& text, const char* ascii) {
  size_t i = 0;
  for (; ascii[i] != '\0'; ++i) {
    if (i >= text.length || text.chars[i] != static_cast<uint8_t>(ascii[i])) return false;
  }
  return i == text.length;
}
