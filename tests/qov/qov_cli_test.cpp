// qov as a whole: its help and version texts, the help of each command, and the command lines
// it refuses with one line and status 2.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "qov_run.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

const std::string GeneralHelp =
    "Usage: qov COMMAND [OPTION]... ARCHIVE [NAME]...\n"
    "  or:  qov help COMMAND\n"
    "Work with archives of the QOV format, which hold up to 150 files stored\n"
    "uncompressed, in the way of Linux archivers.\n"
    "\n"
    "Commands:\n"
    "  list      list the members\n"
    "  test      check the archive for damage\n"
    "  extract   extract members into a folder or to standard output\n"
    "  add       add files\n"
    "  export    write the members as a tar, zip, 7z or cpio archive\n"
    "  mount     show the members as a read-only file system\n"
    "  help      show the help of a command\n"
    "\n"
    "Options:\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Exit status: 0 done, 1 done with warnings, 2 errors.\n"
    "'qov help COMMAND' or 'qov COMMAND --help' shows the options of a command;\n"
    "qov(1) has the full documentation.\n";

const std::string Version =
    "qov (deqov) 2.0.0\n"
    "Copyright (C) 2026 The deqov authors.\n"
    "License BSD-2-Clause: <https://spdx.org/licenses/BSD-2-Clause.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

const std::string ListHelp =
    "Usage: qov list [-l|--long] [--json] [--charset CP] [--force] ARCHIVE\n"
    "List the members of ARCHIVE, one name a line, in the order of its directory.\n"
    "\n"
    "  -l, --long        also show each member's slot, size, offset and status,\n"
    "                    and a line with the number of members and their size\n"
    "      --json        write one JSON document with every member's slot, name,\n"
    "                    stored bytes, offset, size, bytes held and status\n"
    "      --charset CP  the code page of the stored names (default CP866)\n"
    "      --force       read ARCHIVE even if it does not look like a QOV archive\n"
    "      --help        display this help and exit\n"
    "\n"
    "Control characters in names are shown as \\xHH.\n";

struct Answer {
  std::vector<std::string> arguments;
  const std::string* out;
};

TEST(QovCli, HelpAndVersionOnStandardOutput) {
  const Answer answers[] = {
      {{"--help"}, &GeneralHelp},      {{"help"}, &GeneralHelp},
      {{"--version"}, &Version},       {{"help", "list"}, &ListHelp},
      {{"list", "--help"}, &ListHelp}, {{"list", "ARC.QOV", "--help"}, &ListHelp},
  };
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.arguments[0] + (a.arguments.size() > 1 ? " " + a.arguments[1] : ""));
    ScratchDir dir;
    const RunResult run = RunQov(a.arguments, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, *a.out);
    EXPECT_EQ(run.err, "");
  }
}

TEST(QovCli, EveryCommandHasItsHelpBothWays) {
  for (const char* command : {"list", "test", "extract", "add", "help"}) {
    SCOPED_TRACE(command);
    ScratchDir dir;
    const RunResult byHelp = RunQov({"help", command}, dir.path());
    const RunResult byOption = RunQov({command, "--help"}, dir.path());
    EXPECT_EQ(byHelp.exitCode, 0);
    EXPECT_EQ(byOption.exitCode, 0);
    EXPECT_EQ(byHelp.out, byOption.out);
    EXPECT_EQ(byHelp.out.rfind("Usage: qov " + std::string(command) + " ", 0), 0u) << byHelp.out;
    EXPECT_NE(GeneralHelp.find("\n  " + std::string(command) + " "), std::string::npos);
  }
}

struct Refusal {
  std::vector<std::string> arguments;
  const char* err;
};

const Refusal Refusals[] = {
    {{}, "qov: missing command (see 'qov --help')\n"},
    {{"frob"}, "qov: 'frob' is not a qov command (see 'qov --help')\n"},
    {{"--frob"}, "qov: unrecognized option '--frob' (see 'qov --help')\n"},
    {{"-l", "ARC.QOV"}, "qov: unrecognized option '-l' (see 'qov --help')\n"},
    {{"help", "frob"}, "qov: 'frob' is not a qov command (see 'qov --help')\n"},
    {{"help", "list", "test"}, "qov: extra operand 'test' (see 'qov help help')\n"},
    {{"list"}, "qov: missing archive operand (see 'qov help list')\n"},
    {{"list", "ARC.QOV", "B"}, "qov: extra operand 'B' (see 'qov help list')\n"},
    {{"list", "--bogus", "ARC.QOV"}, "qov: unrecognized option '--bogus' (see 'qov help list')\n"},
    {{"list", "-lz", "ARC.QOV"}, "qov: invalid option -- 'z' (see 'qov help list')\n"},
    {{"list", "--json=1", "ARC.QOV"},
     "qov: option '--json' doesn't allow an argument (see 'qov help list')\n"},
    {{"list", "ARC.QOV", "--charset"},
     "qov: option '--charset' requires an argument (see 'qov help list')\n"},
    {{"test"}, "qov: missing archive operand (see 'qov help test')\n"},
    {{"test", "ARC.QOV", "ARC.QOV"}, "qov: extra operand 'ARC.QOV' (see 'qov help test')\n"},
    {{"extract"}, "qov: missing archive operand (see 'qov help extract')\n"},
    {{"extract", "ARC.QOV", "-C"},
     "qov: option requires an argument -- 'C' (see 'qov help extract')\n"},
    {{"extract", "-x", "ARC.QOV"}, "qov: invalid option -- 'x' (see 'qov help extract')\n"},
    {{"add"}, "qov: missing archive operand (see 'qov help add')\n"},
    {{"add", "ARC.QOV"}, "qov: missing file operand (see 'qov help add')\n"},
    {{"add", "ARC.QOV", "-l", "a.txt"}, "qov: invalid option -- 'l' (see 'qov help add')\n"},
    {{"list", "--charset", "NO-SUCH-PAGE", "ARC.QOV"},
     "qov: unknown code page 'NO-SUCH-PAGE' (see 'iconv --list')\n"},
};

TEST(QovCli, CommandLinesThatCannotRunGiveOneLineAndStatus2) {
  for (const Refusal& r : Refusals) {
    SCOPED_TRACE(r.err);
    ScratchDir dir;
    const std::string archive = Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "a";
    WriteFile(dir / "ARC.QOV", archive);
    WriteFile(dir / "a.txt", "new");
    const RunResult run = RunQov(r.arguments, dir.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, r.err);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"ARC.QOV", "a.txt"}));
    EXPECT_EQ(ReadFile(dir / "ARC.QOV"), archive);
  }
}

// "--" ends the options: what follows is an operand even when it begins with "-".
TEST(QovCli, DoubleDashEndsTheOptions) {
  ScratchDir dir;
  WriteFile(dir / "-x.qov", Directory({Slot("-A.TXT", "E4 0C 00 00", "02 00 00 00")}) + "hi");
  const RunResult list = RunQov({"list", "--", "-x.qov"}, dir.path());
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.out, "-A.TXT\n");
  EXPECT_EQ(list.err, "");
  const RunResult extract = RunQov({"extract", "-O", "--", "-x.qov", "-a.txt"}, dir.path());
  EXPECT_EQ(extract.exitCode, 0);
  EXPECT_EQ(extract.out, "hi");
  EXPECT_EQ(extract.err, "");
}

TEST(QovCli, ALostStandardOutputIsAnError) {
  ScratchDir dir;
  const RunResult run =
      RunTool("/bin/sh", {"-c", "\"$0\" --help > /dev/full", QovPath()}, dir.path());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "qov: write error on standard output: No space left on device\n");
}

// A run started with standard streams closed opens them on /dev/null first: the archive never
// gets descriptor 1 or 2, so no message is written into it.
TEST(QovCli, ClosedStandardStreamsNeverReachTheArchive) {
  const std::string before = Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "1";
  const std::string after = Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                                       Slot("A.TXT", "E5 0C 00 00", "01 00 00 00")}) +
                            "12";
  // The first two slots in hex, to show what was written over them; then the whole file.
  const auto expectArchive = [&](const std::string& path) {
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(ToHex(bytes.substr(0, 44)), ToHex(after.substr(0, 44)));
    EXPECT_TRUE(bytes == after) << "the archive differs";
  };
  // With standard output closed, the test has nowhere to say what it found.
  const std::pair<const char*, int> closings[] = {
      {"<&-", 1}, {">&-", 2}, {"2>&-", 1}, {">&- 2>&-", 2}, {"<&- >&- 2>&-", 2}};
  for (const auto& [closing, testStatus] : closings) {
    SCOPED_TRACE(closing);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", before);
    WriteFile(dir / "a.txt", "2");
    // The add warns that the name is there already; the test then finds the duplicate.
    const RunResult add =
        RunTool("/bin/sh", {"-c", "\"$0\" add ARC.QOV a.txt " + std::string(closing), QovPath()},
                dir.path());
    EXPECT_EQ(add.exitCode, 1);
    expectArchive(dir / "ARC.QOV");
    const RunResult test = RunTool(
        "/bin/sh", {"-c", "\"$0\" test ARC.QOV " + std::string(closing), QovPath()}, dir.path());
    EXPECT_EQ(test.exitCode, testStatus);
    expectArchive(dir / "ARC.QOV");
  }
}

// Where standard output is the command's output, a closed one is an error; the runs that write
// elsewhere go on with it on /dev/null.
TEST(QovCli, AClosedStandardOutputIsAnErrorWhereItIsTheOutput) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string err;
    std::vector<std::string> entries;  // the folder afterwards
  };
  const std::string closed = "qov: standard output is closed\n";
  const Case cases[] = {
      {{"extract", "-O", "A.QOV"}, 2, closed, {"A.QOV"}},
      {{"export", "A.QOV"}, 2, closed, {"A.QOV"}},
      {{"export", "-o", "-", "A.QOV"}, 2, closed, {"A.QOV"}},
      {{"list", "A.QOV"}, 2, closed, {"A.QOV"}},
      {{"list", "--json", "A.QOV"}, 2, closed, {"A.QOV"}},
      {{"test", "A.QOV"}, 2, closed, {"A.QOV"}},
      {{"extract", "-C", "out", "A.QOV"}, 0, "", {"A.QOV", "out"}},
      {{"export", "-o", "out.tar", "A.QOV"}, 0, "", {"A.QOV", "out.tar"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    ScratchDir dir;
    WriteFile(dir / "A.QOV", Directory({Slot("A.TXT", "E4 0C 00 00", "02 00 00 00")}) + "ok");
    RunOptions options;
    options.closedDescriptor = 1;
    const RunResult run = RunQov(c.arguments, dir.path(), options);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(Entries(dir.path()), c.entries);
  }
}

// A FIFO given as the archive is refused at once by every command, never waited on.
TEST(QovCli, AFifoAsTheArchiveIsRefusedAtOnce) {
  const std::vector<std::string> commands[] = {
      {"list", "FIFO"}, {"test", "FIFO"}, {"extract", "FIFO"}, {"add", "FIFO", "a.txt"}};
  for (const std::vector<std::string>& arguments : commands) {
    SCOPED_TRACE(arguments[0]);
    ScratchDir dir;
    ASSERT_EQ(mkfifo((dir / "FIFO").c_str(), 0644), 0);
    WriteFile(dir / "a.txt", "a");
    RunOptions options;
    options.alarmSeconds = 10;  // only against a hang
    const RunResult run = RunQov(arguments, dir.path(), options);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "qov: FIFO: cannot open: Illegal seek\n");
  }
}

}  // namespace
