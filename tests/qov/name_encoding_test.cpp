// Names in a code page: CP866 goes by the format's table, any other code page through iconv,
// and the two must answer alike, since both decide which names an add refuses.
#include "services/name_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "format/cp866.h"

namespace {

TEST(NameEncoding, Cp866AsStored) {
  const struct {
    std::string name;
    Encoding result;
    std::string encoded;
  } cases[] = {
      {"README.TXT", Encoding::Done, "README.TXT"},
      {"", Encoding::Done, ""},
      {"WHAT?.TXT", Encoding::Done, "WHAT?.TXT"},
      {"ДАННЫЕ.ёЁ", Encoding::Done, "\x84\x80\x8D\x8D\x9B\x85.\xF1\xF0"},
      {"\u2591\u00A0\u2116", Encoding::Done, "\xB0\xFF\xFC"},
      {"A\U000E0041B", Encoding::Done, "AB"},
      {"über.txt", Encoding::Lacking, ""},
      {"A\xD0", Encoding::Lacking, ""},
      {"\xC0\x80", Encoding::Lacking, ""},
      {"\xED\xA0\x80", Encoding::Lacking, ""},
      {"\xF4\x90\x80\x80", Encoding::Lacking, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* codepage : {"CP866", "cp866", "IBM866"}) {
      std::string encoded;
      EXPECT_EQ(EncodeName(codepage, c.name, encoded), c.result) << codepage;
      if (c.result == Encoding::Done) {
        EXPECT_EQ(encoded, c.encoded) << codepage;
      }
    }
  }
}

// iconv's IBM866 is the same code page under another name: every character is answered alike.
TEST(NameEncoding, Cp866AgreesWithIconvOnEveryCharacter) {
  for (char32_t code = 1; code <= 0x10FFFF; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    uint8_t utf8[4];
    const std::string name(reinterpret_cast<const char*>(utf8), EncodeUtf8(code, utf8));
    std::string byTable, byIconv;
    const Encoding table = EncodeName("CP866", name, byTable);
    ASSERT_EQ(table, EncodeName("IBM866", name, byIconv))
        << std::hex << static_cast<uint32_t>(code);
    ASSERT_EQ(byTable, byIconv) << std::hex << static_cast<uint32_t>(code);
  }
}

TEST(NameEncoding, AnUnknownCodePage) {
  std::string encoded;
  EXPECT_EQ(EncodeName("NO-SUCH-CODEPAGE", "A", encoded), Encoding::Unknown);
}

}  // namespace
