#include "format/cp866.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scratch.h"

namespace {

std::string Utf8Of(const std::string& cp866) {
  uint8_t out[64 * Utf8PerCp866];
  const size_t length =
      Cp866TextToUtf8(reinterpret_cast<const uint8_t*>(cp866.data()), cp866.size(), out);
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
  constexpr Cp866Literal NotFound(u8"\aHет такого файла!");
  EXPECT_EQ(ToHex(std::string(reinterpret_cast<const char*>(NotFound.chars), NotFound.length)),
            ToHex(Hex("07 48 A5 E2 20 E2 A0 AA AE A3 AE 20 E4 A0 A9 AB A0 21")));
}

}  // namespace
