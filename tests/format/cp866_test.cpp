/*
 * Checks the conversion between CP866 and UTF-8 in both directions, with the C library's iconv as
 * the reference for the bytes 80 to FF and hand-written bytes for the rest. Small helpers wrap the
 * pointer-and-length calls in strings, and non-ASCII results are compared through ToHex, so a
 * failure prints readable bytes. The last two tests cover a run of bytes converted into one buffer
 * and a literal converted at compile time.
 */
#include "format/cp866.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "support/scratch.h"

namespace {

// Converts `in` with the C library's iconv; gives false when it cannot.
bool Iconv(const char* to, const char* from, const std::string& in, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char buffer[64];
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  // Closed before the result is looked at, so a failed conversion leaves no descriptor open.
  iconv_close(cd);
  if (result == static_cast<size_t>(-1) || inLeft != 0) return false;
  out.assign(buffer, static_cast<size_t>(outPtr - buffer));
  return true;
}

std::string OurUtf8(uint8_t c) {
  uint8_t out[Utf8PerCp866];
  const size_t length = Cp866ToUtf8(c, out);
  return std::string(reinterpret_cast<char*>(out), length);
}

std::string OurCp866(const std::string& utf8, size_t capacity = 64) {
  // The array is fixed, so `capacity` may lower the limit but must not go above 64.
  uint8_t out[64];
  const size_t length =
      Utf8ToCp866(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), out, capacity);
  return std::string(reinterpret_cast<char*>(out), length);
}

TEST(Cp866, EveryHighByteAgreesWithIconvBothWays) {
  for (int c = 0x80; c <= 0xFF; ++c) {
    const std::string byte(1, static_cast<char>(c));
    std::string utf8;
    ASSERT_TRUE(Iconv("UTF-8", "CP866", byte, utf8)) << "iconv has no CP866";
    EXPECT_EQ(ToHex(OurUtf8(static_cast<uint8_t>(c))), ToHex(utf8)) << "byte " << c;
    std::string back;
    ASSERT_TRUE(Iconv("CP866", "UTF-8", utf8, back));
    EXPECT_EQ(ToHex(back), ToHex(byte));
    EXPECT_EQ(ToHex(OurCp866(utf8)), ToHex(byte)) << "byte " << c;
  }
}

TEST(Cp866, AsciiPassesUnchangedBothWays) {
  for (int c = 0; c < 0x80; ++c) {
    const std::string byte(1, static_cast<char>(c));
    EXPECT_EQ(OurUtf8(static_cast<uint8_t>(c)), byte);
    EXPECT_EQ(OurCp866(byte), byte);
  }
}

TEST(Cp866, KnownLettersByHand) {
  // А, я, Ё, ё and the no-break space.
  EXPECT_EQ(ToHex(OurUtf8(0x80)), "D0 90");
  EXPECT_EQ(ToHex(OurUtf8(0xEF)), "D1 8F");
  EXPECT_EQ(ToHex(OurUtf8(0xF0)), "D0 81");
  EXPECT_EQ(ToHex(OurUtf8(0xF1)), "D1 91");
  EXPECT_EQ(ToHex(OurUtf8(0xFF)), "C2 A0");
  EXPECT_EQ(ToHex(OurCp866("Привет")), "8F E0 A8 A2 A5 E2");
}

// Each byte that belongs to no valid sequence gives its own question mark, so the surrogate ED A0
// 80 gives three. A valid character without a CP866 form gives one for the whole sequence, so the
// four bytes of the emoji give one.
TEST(Cp866, BadUtf8AndForeignCharactersBecomeQuestionMarks) {
  struct {
    const char* what;
    std::string utf8;
    std::string cp866;
  } const cases[] = {
      {"byte FF",
       "A\xFF"
       "B",
       "A?B"},
      {"lone continuation", "\x80", "?"},
      {"overlong slash, two bytes", "\xC0\xAF", "??"},
      {"overlong slash, three bytes", "\xE0\x80\xAF", "???"},
      {"surrogate", "\xED\xA0\x80", "???"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"cut short at the end", "A\xD0", "A?"},
      {"cut short before ASCII",
       "\xD0"
       "A",
       "?A"},
      {"e acute, no CP866 form", "\xC3\xA9", "?"},
      {"euro sign", "\xE2\x82\xAC", "?"},
      {"emoji", "\xF0\x9F\x98\x80", "?"},
      {"Cyrillic between", "x\xD0\xB0y", "x\xA0y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToHex(OurCp866(c.utf8)), ToHex(c.cp866)) << c.what;
  }
}

TEST(Cp866, CapacityCountsCp866Bytes) {
  // Three Cyrillic letters are six UTF-8 bytes but three CP866 ones.
  EXPECT_EQ(ToHex(OurCp866("\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3", 3)), "A0 A1 A2");
  // The emoji takes one of the two places as 3F, A takes the other as 41, and B is dropped. The
  // literal is split because A and B are hex digits and would join the escape before them.
  EXPECT_EQ(ToHex(OurCp866("\xF0\x9F\x98\x80"
                           "AB",
                           2)),
            "3F 41");
}

std::string Utf8Of(const std::string& cp866) {
  uint8_t out[64 * Utf8PerCp866];
  size_t length = 0;
  // Each conversion writes straight behind the last one, with no check against the array, so the
  // input must stay within 64 bytes.
  for (const char byte : cp866) length += Cp866ToUtf8(static_cast<uint8_t>(byte), out + length);
  return std::string(reinterpret_cast<char*>(out), length);
}

TEST(Cp866Text, NameBytesBecomeUtf8) {
  // "ПРИВЕТ.TXT", "файл", a box corner, no-break space, and ASCII control bytes unchanged.
  EXPECT_EQ(ToHex(Utf8Of(Hex("8F 90 88 82 85 92 2E 54 58 54"))),
            ToHex(Hex("D0 9F D0 A0 D0 98 D0 92 D0 95 D0 A2 2E 54 58 54")));
  EXPECT_EQ(ToHex(Utf8Of(Hex("E4 A0 A9 AB"))), ToHex(Hex("D1 84 D0 B0 D0 B9 D0 BB")));
  EXPECT_EQ(ToHex(Utf8Of(Hex("C9 FF 01 1F"))), ToHex(Hex("E2 95 94 C2 A0 01 1F")));
  EXPECT_EQ(Utf8Of(""), "");
}

TEST(Cp866Text, ProgramTextsAreBuiltAtCompileTime) {
  // The H here is the Latin letter and so stays 48; the Cyrillic one would give 8D. Because the
  // object is constexpr, a text that cannot be converted at compile time stops the build.
  constexpr Cp866Literal NotFound(u8"\aHет такого файла!");
  EXPECT_EQ(ToHex(std::string(reinterpret_cast<const char*>(NotFound.chars), NotFound.length)),
            ToHex(Hex("07 48 A5 E2 20 E2 A0 AA AE A3 AE 20 E4 A0 A9 AB A0 21")));
}

}  // namespace
