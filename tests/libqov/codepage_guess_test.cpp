// The code page guessed from the names alone: name sets of each language in the code page its
// writers used, the bytes written out, and names of ASCII alone, which leave nothing to guess.
#include <string>
#include <vector>

#include "libqov/libqov_support.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

struct GuessCase {
  const char* what;
  std::vector<std::string> names;
  const char* codepage;
  unsigned leastConfidence;
};

const GuessCase GuessCases[] = {
    {"Russian in CP866, in capitals as DOS names are written",
     // ПРИВЕТ.TXT, ОТЧЕТ.DOC, ДАННЫЕ.DBF, ПИСЬМО1.TXT
     {Hex("8F 90 88 82 85 92") + ".TXT", Hex("8E 92 97 85 92") + ".DOC",
      Hex("84 80 8D 8D 9B 85") + ".DBF", Hex("8F 88 91 9C 8C 8E") + "1.TXT"},
     "CP866",
     90},
    {"Russian in CP866, small letters",
     // привет.txt, отчет.doc
     {Hex("AF E0 A8 A2 A5 E2") + ".txt", Hex("AE E2 E7 A5 E2") + ".doc"},
     "CP866",
     90},
    {"German in CP437",
     // ÄRGER.TXT, MÜLLER.DOC, STRAßE.DAT, ÖFFNEN.BAT
     {Hex("8E") + "RGER.TXT", "M" + Hex("9A") + "LLER.DOC", "STRA" + Hex("E1") + "E.DAT",
      Hex("99") + "FFNEN.BAT"},
     "CP437",
     50},
    {"German in CP437, one name whose letter is a common Russian one in CP866",
     // ÄRGER.TXT, which CP866 reads as a Cyrillic O before Latin letters
     {Hex("8E") + "RGER.TXT"},
     "CP437",
     0},
    {"French in CP850, with letters that CP437 lacks",
     // CRÈME.TXT, À_LIRE.DOC, FÊTE.TXT, ÉTÉ.DAT
     {"CR" + Hex("D4") + "ME.TXT", Hex("B7") + "_LIRE.DOC", "F" + Hex("D2") + "TE.TXT",
      Hex("90") + "T" + Hex("90") + ".DAT"},
     "CP850",
     30},
    {"Russian in CP1251",
     // Привет.txt, отчет.doc, данные.dbf
     {Hex("CF F0 E8 E2 E5 F2") + ".txt", Hex("EE F2 F7 E5 F2") + ".doc",
      Hex("E4 E0 ED ED FB E5") + ".dbf"},
     "CP1251",
     30},
    {"Russian in KOI8-R",
     // привет.txt, отчет.doc, данные.dbf
     {Hex("D0 D2 C9 D7 C5 D4") + ".txt", Hex("CF D4 DE C5 D4") + ".doc",
      Hex("C4 C1 CE CE D9 C5") + ".dbf"},
     "KOI8-R",
     50},
    {"ASCII alone", {"README.TXT", "SUB\\X.BAT", "A"}, "CP866", 100},
    {"no members", {}, "CP866", 100},
};

class CodePageGuess : public ::testing::TestWithParam<GuessCase> {};

TEST_P(CodePageGuess, ChoosesTheCodePageOfTheNames) {
  const GuessCase& c = GetParam();
  std::vector<std::string> slots;
  for (const std::string& name : c.names) slots.push_back(Slot(name, 3300, 0));
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", Directory(slots));
  Handle archive(dir / "ARC.QOV", QOV_READ);
  ASSERT_EQ(archive.status, QOV_OK);
  qov_codepage_guess guess;
  ASSERT_EQ(qov_guess_codepage(archive.get(), &guess), QOV_OK);
  EXPECT_STREQ(guess.codepage, c.codepage);
  EXPECT_GE(guess.confidence, c.leastConfidence);
  EXPECT_LE(guess.confidence, 100u);
  unsigned evidence = 0;
  for (const std::string& name : c.names) {
    for (unsigned char byte : name) {
      if (byte >= 0x80) {
        ++evidence;
        break;
      }
    }
  }
  EXPECT_EQ(guess.names, evidence);
}

INSTANTIATE_TEST_SUITE_P(NameSets, CodePageGuess, ::testing::ValuesIn(GuessCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// The guess, taken as the handle's code page, gives the names as their writers wrote them.
TEST(CodePageGuess, TakenAsTheCodePageGivesTheNames) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", Directory({Slot("CR" + Hex("D4") + "ME.TXT", 3300, 0),
                                        Slot(Hex("B7") + "_LIRE.DOC", 3300, 0)}));
  Handle archive(dir / "ARC.QOV", QOV_READ);
  qov_codepage_guess guess;
  ASSERT_EQ(qov_guess_codepage(archive.get(), &guess), QOV_OK);
  ASSERT_EQ(qov_set_codepage(archive.get(), guess.codepage), QOV_OK);
  const std::vector<qov_entry> entries = EntriesOf(archive.get());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_STREQ(entries[0].name, "CR\u00C8ME.TXT");
  EXPECT_STREQ(entries[1].name, "\u00C0_LIRE.DOC");
}

TEST(CodePageGuess, RefusesNullArguments) {
  qov_codepage_guess guess;
  EXPECT_EQ(qov_guess_codepage(nullptr, &guess), QOV_EINVAL);
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", Directory({}));
  Handle archive(dir / "ARC.QOV", QOV_READ);
  EXPECT_EQ(qov_guess_codepage(archive.get(), nullptr), QOV_EINVAL);
}

}  // namespace
