// qov's messages follow the locale: Russian under a Russian UTF-8 locale (made with localedef
// when the system has none), English under C.UTF-8; names, status words and JSON stay the same.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qov_run.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

// Runs qov under chosen locale variables and compares its output with the expected Russian or
// English text. The suite's set-up looks once for a Russian UTF-8 locale and, if the system has
// none, builds one in a scratch folder; what it finds is kept in static members. SetUp then skips
// each test when the catalogs or the locale are missing, and Run passes the built locale on to the
// program. The tests cover the wording and plural forms, which variable wins, and the output that
// must not change with the language.
class QovLocale : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Locales = new ScratchDir;
    if (!QOV_CATALOGS_BUILT) return;
    const RunResult installed = RunTool("/usr/bin/env", {"locale", "-a"}, Locales->path());
    // locale -a spells the codeset "utf8", not "UTF-8". LocPath stays empty on this path, so Run
    // adds nothing to the environment.
    if (installed.out.find("ru_RU.utf8\n") != std::string::npos) return;
    // Made in a scratch folder and found through LOCPATH, so the system's locales stay as
    // they are.
    const RunResult made =
        RunTool("/usr/bin/env",
                {"localedef", "-i", "ru_RU", "-f", "UTF-8", Locales->path() + "/ru_RU.UTF-8"},
                Locales->path());
    // The result is judged by the files and not by the exit code, since localedef can end with 1
    // for mere warnings after writing a usable locale.
    if (!FileExists(Locales->path() + "/ru_RU.UTF-8/LC_MESSAGES")) {
      Missing = "localedef made no ru_RU.UTF-8 (the locales package has its sources): " + made.err;
      return;
    }
    LocPath = "LOCPATH=" + Locales->path();
  }
  // The set-up of the suite only records why the locale is missing; the skip happens here, once
  // for each test.
  void SetUp() override {
    if (!QOV_CATALOGS_BUILT) GTEST_SKIP() << "qov was built without msgfmt (gettext)";
    if (!Missing.empty()) GTEST_SKIP() << Missing;
  }
  static void TearDownTestSuite() {
    delete Locales;
    Locales = nullptr;
  }

  // The environment is taken by value, so adding LOCPATH leaves the caller's list, such as
  // Russian, as it was.
  static RunResult Run(const std::vector<std::string>& arguments, const std::string& folder,
                       std::vector<std::string> environment) {
    RunOptions options;
    if (!LocPath.empty()) environment.push_back(LocPath);
    options.environment = environment;
    return RunQov(arguments, folder, options);
  }

  // Static because googletest makes a new fixture object for each test, while the locale is built
  // once for all of them.
  static ScratchDir* Locales;
  // LocPath is a whole "LOCPATH=folder" setting, empty when the system's own locale serves.
  // Missing is the reason to skip, empty when the tests can run.
  static std::string LocPath, Missing;
};

ScratchDir* QovLocale::Locales = nullptr;
std::string QovLocale::LocPath, QovLocale::Missing;

const std::vector<std::string> Russian = {"LANG=ru_RU.UTF-8"};

struct Said {
  std::vector<std::string> arguments;
  int exitCode;
  std::string out, err;
};

// Russian has three plural forms, so archives of 1, 2 and 5 members are needed to see элемент,
// элемента and элементов. The byte count avoids them by standing after its noun. The status "ok"
// and the names of commands and formats stay as they are.
TEST_F(QovLocale, RussianMessages) {
  const Said cases[] = {
      {{"list", "NO.QOV"},
       2,
       "",
       "qov: NO.QOV: не удалось открыть: Нет такого файла или каталога\n"},
      {{"list"}, 2, "", "qov: не указан архив (см. «qov help list»)\n"},
      {{"frob"}, 2, "", "qov: «frob» — не команда qov (см. «qov --help»)\n"},
      {{"list", "-l", "ONE.QOV"},
       0,
       "  0          1       3300 ok      A.TXT\n1 элемент, байт: 1\n",
       ""},
      {{"test", "TWO.QOV"}, 0, "TWO.QOV: 2 элемента, проблем нет\n", ""},
      {{"test", "FIVE.QOV"}, 0, "FIVE.QOV: 5 элементов, проблем нет\n", ""},
      {{"extract", "-O", "ONE.QOV", "b.txt"}, 2, "", "qov: ONE.QOV: b.txt: в архиве нет\n"},
      {{"list", "--sum", "sha1", "ONE.QOV"},
       2,
       "",
       "qov: неизвестная контрольная сумма «sha1» (sha256, md5 или crc32) (см. «qov help list»)\n"},
      {{"export", "--format", "rar", "ONE.QOV"},
       2,
       "",
       "qov: неизвестный формат «rar» (tar, pax, ustar, zip, 7zip или cpio) (см. «qov help "
       "export»)\n"},
  };
  ScratchDir dir;
  WriteFile(dir / "ONE.QOV", Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "a");
  std::vector<std::string> slots;
  // The members are empty, so all five can share the offset 3300 and the archive needs no data
  // after its directory.
  for (const char* name : {"A", "B", "C", "D", "E"})
    slots.push_back(Slot(name, "E4 0C 00 00", "00 00 00 00"));
  WriteFile(dir / "FIVE.QOV", Directory(slots));
  slots.resize(2);
  WriteFile(dir / "TWO.QOV", Directory(slots));
  for (const Said& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
    const RunResult run = Run(c.arguments, dir.path(), Russian);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  // Only the first line of the help is compared, its newline included.
  const RunResult help = Run({"--help"}, dir.path(), Russian);
  EXPECT_EQ(help.out.substr(0, help.out.find('\n') + 1),
            "Использование: qov КОМАНДА [ПАРАМЕТР]... АРХИВ [ИМЯ]...\n");
}

// LC_ALL wins over LC_MESSAGES, and that over LANG. In the rows with two variables the languages
// differ and the last variable is the one that must decide, so it is also the one named in the
// trace.
TEST_F(QovLocale, TheVariablesDecideInTheirUsualOrder) {
  const std::string russian = "qov: не указан архив (см. «qov help list»)\n";
  const std::string english = "qov: missing archive operand (see 'qov help list')\n";
  const std::pair<std::vector<std::string>, const std::string*> cases[] = {
      {{"LANG=C.UTF-8"}, &english},
      {{"LC_ALL=C.UTF-8"}, &english},
      {{"LANG=ru_RU.UTF-8"}, &russian},
      {{"LANG=C.UTF-8", "LC_MESSAGES=ru_RU.UTF-8"}, &russian},
      {{"LANG=ru_RU.UTF-8", "LC_MESSAGES=C.UTF-8"}, &english},
      {{"LANG=ru_RU.UTF-8", "LC_ALL=C.UTF-8"}, &english},
      {{"LANG=C.UTF-8", "LC_ALL=ru_RU.UTF-8"}, &russian},
  };
  ScratchDir dir;
  for (const auto& [environment, err] : cases) {
    SCOPED_TRACE(environment.back());
    // The missing operand is an error by itself, so no archive has to be written for this message.
    const RunResult run = Run({"list"}, dir.path(), environment);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, *err);
  }
}

// What scripts read does not change with the language.
TEST_F(QovLocale, NamesStatusWordsAndJsonAreTheSameInEveryLanguage) {
  ScratchDir dir;
  // A name in CP866 letters and a member cut short: CUT claims 9 bytes at 3301, where the file has
  // one left. This puts both a decoded name and a status word into the output.
  WriteFile(dir / "ARC.QOV",
            Directory({Slot(Hex("8F 90 88 82 85 92"), "E4 0C 00 00", "01 00 00 00"),
                       Slot("CUT", "E5 0C 00 00", "09 00 00 00")}) +
                "ab");
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--json"}, {"-l"}}) {
    std::vector<std::string> arguments{"list"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("ARC.QOV");
    const RunResult english = Run(arguments, dir.path(), {"LANG=C.UTF-8"});
    const RunResult russian = Run(arguments, dir.path(), Russian);
    EXPECT_EQ(english.exitCode, 0);
    EXPECT_EQ(russian.exitCode, 0);
    if (options == std::vector<std::string>{"-l"}) {
      // All but the total line, which is in words.
      const auto allButLast = [](const std::string& out) {
        // The search starts at size - 2, before the final newline, and so finds the newline that
        // ends the line above the total: for "a\nb\n" it starts at 2, finds 1 and keeps "a\n".
        return out.substr(0, out.rfind('\n', out.size() - 2) + 1);
      };
      EXPECT_EQ(allButLast(russian.out), allButLast(english.out));
      // Equal listings alone would not show that the status is the English word, so it is looked
      // for in the Russian output, padded to the column's 7 places.
      EXPECT_NE(russian.out.find(" cut     CUT\n"), std::string::npos) << russian.out;
    } else {
      EXPECT_EQ(russian.out, english.out);
    }
  }
}

}  // namespace
