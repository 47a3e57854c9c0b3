/*
 * Checks how a command line is turned into an option, an archive name and a member name. Take puts
 * a program name in front of the given words and calls TakeArguments; Str copies the resulting
 * texts into strings for comparison. The texts hold CP866 bytes, so many comparisons go through
 * ToHex, where a wrong control or Cyrillic byte can be read in the failure message. A table covers
 * splitting and counting, the later tests the length limits and the conversion from UTF-8.
 */
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch.h"

namespace {

// Ends argv with a null pointer, as main's is, and leaves it out of the count: two words make four
// pointers and an argc of 3.
Arguments Take(std::vector<std::string> words) {
  std::vector<const char*> argv{"deqov"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  return TakeArguments(static_cast<int>(argv.size() - 1), argv.data());
}

std::string Str(const Text& t) {
  return std::string(reinterpret_cast<const char*>(t.chars), t.length);
}

struct SplitCase {
  const char* what;
  std::vector<std::string> argv;
  // Counts the words found, not the words kept: five words give 5 although the fourth and fifth go
  // nowhere.
  size_t count;
  std::string option, archive, member;
};

// Names are expected in upper case, the option as typed. The literal with \x01 and \x1F is broken
// off after each of them because a hex escape takes in the hex digits that follow it, and a and b
// are hex digits.
const SplitCase SplitCases[] = {
    {"nothing", {}, 0, "", "", ""},
    {"three plain words", {"-l", "pack1.dat", "notes.txt"}, 3, "-l", "PACK1.DAT", "NOTES.TXT"},
    {"a tab separates", {"-l\tarc", "out"}, 3, "-l", "ARC", "OUT"},
    {"every byte 1 to 32 separates",
     {"-e\x01"
      "a\x1F"
      "b\r\n\x0B\x0C c"},
     4,
     "-e",
     "A",
     "B"},
    {"empty arguments vanish", {"", "-a", "", "", "x", "", "y", ""}, 3, "-a", "X", "Y"},
    {"separators only", {" ", "\t", "  \n "}, 0, "", "", ""},
    {"words sharing one element", {"-l a b"}, 3, "-l", "A", "B"},
    {"separators at the ends of elements", {" -l ", "\ta", "b\t "}, 3, "-l", "A", "B"},
    {"one word per element, never joined", {"-l", "a", "b", "c"}, 4, "-l", "A", "B"},
    {"a quoted name with a space is two words, quotes kept",
     {"-a", "\"my file\"", "x"},
     4,
     "-a",
     "\"MY",
     "FILE\""},
    {"a quote inside a word is a word character", {"-a", "a\"b", "'c d'"}, 4, "-a", "A\"B", "'C"},
    {"fourth and later words are not taken", {"-a", "x", "y", "z", "w"}, 5, "-a", "X", "Y"},
    {"DEL and punctuation are word characters",
     {"-l", "\x7F!~", "{}`@[]"},
     3,
     "-l",
     "\x7F!~",
     "{}`@[]"},
    {"one word", {"-l"}, 1, "-l", "", ""},
    {"two words", {"-l", "x"}, 2, "-l", "X", ""},
};

TEST(TakeArguments, SplitsAsTheCommandLineRuleSays) {
  for (const SplitCase& c : SplitCases) {
    const Arguments a = Take(c.argv);
    EXPECT_EQ(a.count, c.count) << c.what;
    EXPECT_EQ(ToHex(Str(a.option)), ToHex(c.option)) << c.what;
    EXPECT_EQ(ToHex(Str(a.archiveName)), ToHex(c.archive)) << c.what;
    EXPECT_EQ(ToHex(Str(a.memberArgument)), ToHex(c.member)) << c.what;
  }
}

TEST(TakeArguments, OptionIsCutToThreeAndNeverUpperCased) {
  EXPECT_EQ(Str(Take({"-list", "a", "b"}).option), "-li");
  EXPECT_EQ(Str(Take({"xl", "a", "b"}).option), "xl");
  EXPECT_EQ(Str(Take({"-ea", "a", "b"}).option), "-ea");
  EXPECT_EQ(Str(Take({"l", "a", "b"}).option), "l");
  // Cut after the conversion: "-ля" is five UTF-8 bytes but three characters.
  EXPECT_EQ(ToHex(Str(Take({"-\xD0\xBB\xD1\x8Fz", "a", "b"}).option)), "2D AB EF");
}

TEST(TakeArguments, NamesAreCutTo255Cp866Characters) {
  const std::string ascii300(300, 'a');
  const Arguments a = Take({"-a", ascii300, ascii300});
  EXPECT_EQ(Str(a.archiveName), std::string(255, 'A'));
  EXPECT_EQ(Str(a.memberArgument), std::string(255, 'A'));

  // 200 Cyrillic letters are 400 UTF-8 bytes: all 200 are kept.
  std::string cyr200;
  for (int i = 0; i < 200; ++i) cyr200 += "\xD0\xB1";  // б
  EXPECT_EQ(ToHex(Str(Take({"-a", cyr200, "x"}).archiveName)), ToHex(std::string(200, '\xA1')));

  // 300 of them are cut to 255 characters, none of them split.
  std::string cyr300;
  for (int i = 0; i < 300; ++i) cyr300 += "\xD0\xAF";  // Я
  // A cut at 255 bytes before the conversion would leave 127 letters and half of another; here 255
  // whole letters remain.
  EXPECT_EQ(ToHex(Str(Take({"-a", "x", cyr300}).memberArgument)), ToHex(std::string(255, '\x9F')));

  // Exactly 255 stays whole.
  EXPECT_EQ(Str(Take({"-a", std::string(255, 'q'), "x"}).archiveName), std::string(255, 'Q'));
}

TEST(TakeArguments, NamesTurnFromUtf8IntoCp866) {
  // "Файл.txt" and "ёЁ", then a character without a CP866 form and an invalid byte.
  const Arguments a =
      Take({"-a", "\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB.txt", "\xD1\x91\xD0\x81\xC3\xA9\xFF"});
  EXPECT_EQ(ToHex(Str(a.archiveName)), "94 A0 A9 AB 2E 54 58 54");
  // The é takes two bytes in UTF-8 but gives one question mark (3F), and the lone FF gives the
  // other.
  EXPECT_EQ(ToHex(Str(a.memberArgument)), "F1 F0 3F 3F");
}

TEST(TakeArguments, CyrillicLettersStayAsTheyAre) {
  // "абвпрс я" in CP866, mixed with Latin letters.
  const Arguments a = Take({"-a", "a\xD0\xB0\xD0\xB1z", "\xD0\xBF\xD1\x80\xD1\x8F.q"});
  EXPECT_EQ(ToHex(Str(a.archiveName)), "41 A0 A1 5A");
  EXPECT_EQ(ToHex(Str(a.memberArgument)), "AF E0 EF 2E 51");
}

}  // namespace
