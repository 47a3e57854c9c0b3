/*
 * Checks what the program prints when fewer than three words that count are given: the fixed
 * screen text on standard error, exit code 0, nothing on standard output and a folder left as it
 * was. A table of word lists drives the first test, and the last one repeats the check with a
 * terminal, where an escape sequence precedes the same text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample_archives.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

// The twelve lines as three texts: lines 1 to 8 with LF CR after each of lines 1 to 7, lines 9
// and 10 with LF CR after each, line 12; every text followed by CR LF.
const std::string UsageScreen =
    "Программа для упаковки/распаковки QOV файлов. Версия 2.0\n\r"
    "(c) Авторы программы\n\r" +
    std::string(50, '~') +
    "\n\r"
    "Запуск:\n\r"
    "DEQOV.EXE <Опции> <Имя QOV файла> <Имя файла>\n\r"
    "\n\r"
    "Опции:\n\r"
    "-a : Архивировать;"
    "\r\n"
    "-e : Разархивировать;\n\r"
    "-l : Создать листинг архива;\n\r"
    "\r\n"
    "<Имя файла>: *.* для распаковки все файлов."
    "\r\n";

struct UsageCase {
  const char* what;
  std::vector<std::string> arguments;
  bool stdoutToFile;
};

// Only arguments with something other than blanks count: the five arguments "", "-a", "",
// "data.txt", "" make two words, and so do the three blank-padded ones.
const UsageCase UsageCases[] = {
    {"no word", {}, false},
    {"one word", {"-l"}, false},
    {"two words", {"-a", "ARC"}, false},
    {"two words, lower case", {"-a", "arc"}, false},
    {"empty arguments do not count", {"", "-a", "", "data.txt", ""}, false},
    {"blank arguments do not count", {" ", "-l\t", " arc "}, false},
    {"one word of unknown letter", {"-x"}, false},
    {"standard output to a file", {"-l", "arc"}, true},
};

TEST(UsageScreen, FewerThanThreeWordsShowTheScreenOnStandardErrorOnly) {
  for (const UsageCase& c : UsageCases) {
    ScratchDir folder;
    WriteFile(folder / "arc", "not an archive");
    WriteFile(folder / "data.txt", "hi");
    const auto before = FolderTree(folder.path());
    RunOptions options;
    options.stdoutToFile = c.stdoutToFile;
    const RunResult run = RunDeqov(c.arguments, folder.path(), options);
    EXPECT_EQ(run.exitCode, 0) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
    // Compared as hex, so that a failure shows whether LF CR or CR LF was written.
    EXPECT_EQ(ToHex(run.err), ToHex(UsageScreen)) << c.what;
    EXPECT_EQ(FolderTree(folder.path()), before) << c.what;
  }
}

TEST(UsageScreen, AnEmptyFolderStaysEmpty) {
  ScratchDir folder;
  const RunResult run = RunDeqov({"-a", "new.qov"}, folder.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, UsageScreen);
  EXPECT_TRUE(FolderTree(folder.path()).empty());
}

TEST(UsageScreen, ATerminalIsClearedFirst) {
  ScratchDir folder;
  // The first element names its type so that the list's type can be deduced; the braced ones after
  // it convert to that.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"-l"}, {"-l", "arc"}}) {
    RunOptions options;
    options.terminal = true;
    const RunResult run = RunDeqov(arguments, folder.path(), options);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ToHex(run.err), ToHex("\x1B[H\x1B[2J" + UsageScreen));
  }
  EXPECT_TRUE(FolderTree(folder.path()).empty());
}

}  // namespace
