// --help and --version, each as the whole command line, and the command lines that only look
// like them and still get the usage screen or do nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample_archives.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

const std::string Help =
    "Usage: deqov -a ARCHIVE FILE\n"
    "  or:  deqov -e ARCHIVE NAME\n"
    "  or:  deqov -e ARCHIVE '*.*'\n"
    "  or:  deqov -l ARCHIVE LISTING\n"
    "Keep files in an archive of the QOV format and get them out again, byte for byte\n"
    "as the DOS program that made such archives did.\n"
    "\n"
    "  -a ARCHIVE FILE     add FILE to ARCHIVE, which is created when it does not exist\n"
    "  -e ARCHIVE NAME     extract the first member whose name begins with NAME\n"
    "  -e ARCHIVE '*.*'    extract every member\n"
    "  -l ARCHIVE LISTING  write the members' names into the file LISTING\n"
    "      --help          display this help and exit\n"
    "      --version       output version information and exit\n"
    "\n"
    "Only the first three words count; the rest are ignored. Names are upper-cased\n"
    "(a to z) and looked up without regard to case; members are named in code page\n"
    "866 and cut to 12 characters. With fewer than three words deqov shows its\n"
    "usage screen, in Russian.\n"
    "\n"
    "Exit status:\n"
    "  0    done, or the first word selected no command\n"
    "  1    add: the archive is full\n"
    "  2    extract: no member matches; or file not found, with a failure report\n"
    "  255  interrupted\n"
    "  any other: the DOS error code of a failed file operation, which is also\n"
    "       reported on standard output as \"Runtime error NNN at 0000:XXXX.\"\n"
    "\n"
    "For an archiver with the conventions of Linux tools (several files at once,\n"
    "listings with sizes, a check, an output folder), see qov(1).\n"
    "Full documentation: deqov(1).\n";

const std::string Version =
    "deqov 2.1.0\n"
    "Copyright (C) 2026 The deqov authors.\n"
    "License BSD-2-Clause: <https://spdx.org/licenses/BSD-2-Clause.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

TEST(GnuOptions, AsTheOnlyArgumentTheyAnswerOnStandardOutput) {
  const std::pair<const char*, const std::string*> cases[] = {{"--help", &Help},
                                                              {"--version", &Version}};
  for (const auto& [option, text] : cases) {
    ScratchDir folder;
    const RunResult run = RunDeqov({option}, folder.path());
    EXPECT_EQ(run.exitCode, 0) << option;
    EXPECT_EQ(run.out, *text) << option;
    EXPECT_EQ(run.err, "") << option;
    EXPECT_TRUE(FolderTree(folder.path()).empty()) << option;
  }
}

// Everything else stays the DOS program's: the usage screen (fewer than three words) on standard
// error, or the silent run of a first word that selects nothing.
TEST(GnuOptions, AnyOtherCommandLineIsTheDosProgramsOwn) {
  struct Case {
    std::vector<std::string> arguments;
    bool usageScreen;
  };
  const Case cases[] = {
      {{"--help", "x"}, true},
      {{"--version", "x"}, true},
      {{" --help"}, true},
      {{"--help "}, true},
      {{"--HELP"}, true},
      {{"--hel"}, true},
      {{"-h"}, true},
      {{"--", "--help"}, true},
      {{"--help", "a", "b"}, false},
      {{"--version", "a", "b"}, false},
  };
  // The usage screen's bytes are pinned by the usage tests; here it is the one a bare run shows.
  ScratchDir empty;
  const std::string usageScreen = RunDeqov({}, empty.path()).err;
  ASSERT_EQ(usageScreen.rfind("Программа для упаковки", 0), 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " and " + std::to_string(c.arguments.size() - 1) + " more");
    ScratchDir folder;
    WriteFile(folder / "a", OneMemberArchive());
    const auto before = FolderTree(folder.path());
    const RunResult run = RunDeqov(c.arguments, folder.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.usageScreen ? usageScreen : "");
    EXPECT_EQ(FolderTree(folder.path()), before);
  }
}

// A text that does not reach standard output is an error, as in GNU programs: a message on
// standard error and status 2.
TEST(GnuOptions, AWriteErrorIsReportedWithStatus2) {
  const std::pair<const char*, const char*> cases[] = {
      {"\"$0\" --help > /dev/full", "deqov: write error: No space left on device\n"},
      {"\"$0\" --version > /dev/full", "deqov: write error: No space left on device\n"},
      {"\"$0\" --help >&-", "deqov: write error: Bad file descriptor\n"},
      {"\"$0\" --version >&-", "deqov: write error: Bad file descriptor\n"},
  };
  for (const auto& [command, err] : cases) {
    SCOPED_TRACE(command);
    ScratchDir folder;
    RunOptions options;
    options.program = "/bin/sh";
    const RunResult run = RunDeqov({"-c", command, DeqovPath()}, folder.path(), options);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, err);
    EXPECT_TRUE(FolderTree(folder.path()).empty());
  }
}

}  // namespace
