// qov as a whole: its help and version texts, the help of each command, and the command lines
// it refuses with one line and status 2.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "qov_run.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

// The whole text is compared byte for byte, so a changed word or column in the program's help must
// be changed here too. The command table serves a second check: the help test below looks up its
// commands in this string by their line start, so the two spaces before a name and the space after
// it matter.
const std::string GeneralHelp =
    "Usage: qov COMMAND [OPTION]... ARCHIVE [NAME]...\n"
    "  or:  qov help COMMAND\n"
    "Work with archives of the QOV format, which hold up to 150 files stored\n"
    "uncompressed, in the way of Linux archivers.\n"
    "\n"
    "Commands:\n"
    "  list      list the members\n"
    "  test      check the archive for damage\n"
    "  repair    write a sound archive from what a damaged one holds\n"
    "  extract   extract members into a folder or to standard output\n"
    "  add       add files\n"
    "  export    write the members as a tar, zip, 7z or cpio archive\n"
    "  mount     show the members as a read-only file system\n"
    "  help      show the help of a command\n"
    "\n"
    "Options:\n"
    "  -h, --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Exit status: 0 done, 1 done with warnings, 2 errors.\n"
    "'qov help COMMAND' or 'qov COMMAND --help' shows the options of a command;\n"
    "qov(1) has the full documentation.\n";

const std::string Version =
    "qov (deqov) 2.1.0\n"
    "Copyright (C) 2026 The deqov authors.\n"
    "License BSD-2-Clause: <https://spdx.org/licenses/BSD-2-Clause.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// The adjacent literals join without a break, so the synopsis up to ARCHIVE... is one output line
// although it takes two here. Only this command has its full help pinned; the others are checked
// for their first words and for agreement between the ways of asking.
const std::string ListHelp =
    "Usage: qov list [-l|--long|-v] [--json] [--sum ALGORITHM] [--charset CP] [--force] "
    "ARCHIVE...\n"
    "List the members of each ARCHIVE, one name a line, in the order of its\n"
    "directory; several archives one after the other, each under its name.\n"
    "\n"
    "  -l, --long           also show each member's slot, size, offset and status,\n"
    "                       and a line with the number of members and their size\n"
    "  -v, --verbose        the same, as tar -tv\n"
    "      --json           write one JSON document per archive with its code page\n"
    "                       and every member's slot, name, stored bytes, offset,\n"
    "                       size, bytes held and status\n"
    "      --sum ALGORITHM  the checksum of each member's bytes: sha256, md5 or\n"
    "                       crc32; in JSON a field of each member, else lines of\n"
    "                       the checksum and the path extract writes the member to,\n"
    "                       which sha256sum -c and md5sum -c check\n"
    "      --charset CP     the code page of the stored names (default auto: the\n"
    "                       one guessed from them)\n"
    "      --force          read ARCHIVE even if it does not look like a QOV archive\n"
    "  -q, --quiet          do not show warnings\n"
    "  -h, --help           display this help and exit\n"
    "\n"
    "Control characters in names are shown as \\xHH.\n"
    "ARCHIVE - is standard input; a pipe is read to its end before the archive is.\n";

// One run that must succeed, with the text it prints. The pointer refers to one of the constants
// above, so several rows share a text without copying it.
struct Answer {
  std::vector<std::string> arguments;
  const std::string* out;
};

// Each row runs in a folder of its own and must end with 0, print exactly its text and leave
// standard error empty.
TEST(QovCli, HelpAndVersionOnStandardOutput) {
  // The last row names an ARC.QOV that the folder does not hold: help must be given before the
  // archive is looked at, or the run would end with an error instead of 0.
  const Answer answers[] = {
      {{"--help"}, &GeneralHelp},      {{"help"}, &GeneralHelp},
      {{"--version"}, &Version},       {{"help", "list"}, &ListHelp},
      {{"list", "--help"}, &ListHelp}, {{"list", "ARC.QOV", "--help"}, &ListHelp},
  };
  for (const Answer& a : answers) {
    // Reads the first argument unconditionally, so a row here needs at least one.
    SCOPED_TRACE(a.arguments[0] + (a.arguments.size() > 1 ? " " + a.arguments[1] : ""));
    ScratchDir dir;
    const RunResult run = RunQov(a.arguments, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, *a.out);
    EXPECT_EQ(run.err, "");
  }
}

// Asks for the help of each listed command in three ways and takes the "help COMMAND" form as the
// reference for the other two. A new command has to be added to the list by hand to be covered.
TEST(QovCli, EveryCommandHasItsHelpBothWays) {
  for (const char* command : {"list", "test", "extract", "add", "export", "mount", "help"}) {
    SCOPED_TRACE(command);
    ScratchDir dir;
    const RunResult byHelp = RunQov({"help", command}, dir.path());
    const RunResult byOption = RunQov({command, "--help"}, dir.path());
    // The archive does not exist here either, and -h still wins over the operand that follows it.
    const RunResult byShortOption = RunQov({command, "-h", "ARC.QOV"}, dir.path());
    EXPECT_EQ(byHelp.exitCode, 0);
    EXPECT_EQ(byOption.exitCode, 0);
    EXPECT_EQ(byShortOption.exitCode, 0);
    EXPECT_EQ(byHelp.out, byOption.out);
    EXPECT_EQ(byHelp.out, byShortOption.out);
    // rfind with position 0 can match only at the start, so this is a prefix test: the text must
    // open with the usage line of this very command. Without it, three equal but wrong texts would
    // pass. The text is streamed to show what came instead.
    EXPECT_EQ(byHelp.out.rfind("Usage: qov " + std::string(command) + " ", 0), 0u) << byHelp.out;
    // The newline and two spaces before the name, and the space after it, tie the match to a row
    // of the command table. A bare search for "list" or "help" could also be met by the prose
    // around it.
    EXPECT_NE(GeneralHelp.find("\n  " + std::string(command) + " "), std::string::npos);
  }
}

// A command line that must be refused, with the complete standard error expected, final newline
// included.
struct Refusal {
  std::vector<std::string> arguments;
  const char* err;
};

// The hint in brackets depends on how far parsing got: an unknown command or a stray option before
// one points to 'qov --help', a mistake within a command to that command's help, and an unknown
// code page to iconv. The rows also fix finer points: "-lz" accepts l and complains of z alone,
// "add ARC.QOV -l a.txt" still reads an option after an operand, and 'x' and 'frob' get no
// suggestion while 'exp' and 'lsit' do.
const Refusal Refusals[] = {
    {{}, "qov: missing command (see 'qov --help')\n"},
    {{"frob"}, "qov: 'frob' is not a qov command (see 'qov --help')\n"},
    {{"lsit", "ARC.QOV"},
     "qov: 'lsit' is not a qov command; did you mean 'list'? (see 'qov --help')\n"},
    {{"extarct", "ARC.QOV"},
     "qov: 'extarct' is not a qov command; did you mean 'extract'? (see 'qov --help')\n"},
    {{"mout", "ARC.QOV"},
     "qov: 'mout' is not a qov command; did you mean 'mount'? (see 'qov --help')\n"},
    {{"exp", "ARC.QOV"},
     "qov: 'exp' is not a qov command; did you mean 'export'? (see 'qov --help')\n"},
    {{"help", "tset"},
     "qov: 'tset' is not a qov command; did you mean 'test'? (see 'qov --help')\n"},
    {{"x", "ARC.QOV"}, "qov: 'x' is not a qov command (see 'qov --help')\n"},
    {{"--frob"}, "qov: unrecognized option '--frob' (see 'qov --help')\n"},
    {{"-l", "ARC.QOV"}, "qov: unrecognized option '-l' (see 'qov --help')\n"},
    {{"help", "frob"}, "qov: 'frob' is not a qov command (see 'qov --help')\n"},
    {{"help", "list", "test"}, "qov: extra operand 'test' (see 'qov help help')\n"},
    {{"list", "--sum", "sha1", "ARC.QOV"},
     "qov: unknown checksum 'sha1' (sha256, md5 or crc32) (see 'qov help list')\n"},
    {{"list"}, "qov: missing archive operand (see 'qov help list')\n"},
    {{"list", "--bogus", "ARC.QOV"}, "qov: unrecognized option '--bogus' (see 'qov help list')\n"},
    {{"list", "-lz", "ARC.QOV"}, "qov: invalid option -- 'z' (see 'qov help list')\n"},
    {{"list", "--json=1", "ARC.QOV"},
     "qov: option '--json' doesn't allow an argument (see 'qov help list')\n"},
    {{"list", "ARC.QOV", "--charset"},
     "qov: option '--charset' requires an argument (see 'qov help list')\n"},
    {{"test"}, "qov: missing archive operand (see 'qov help test')\n"},
    {{"extract"}, "qov: missing archive operand (see 'qov help extract')\n"},
    {{"extract", "ARC.QOV", "-C"},
     "qov: option requires an argument -- 'C' (see 'qov help extract')\n"},
    {{"extract", "-x", "ARC.QOV"}, "qov: invalid option -- 'x' (see 'qov help extract')\n"},
    {{"add"}, "qov: missing archive operand (see 'qov help add')\n"},
    {{"add", "ARC.QOV"}, "qov: missing file operand (see 'qov help add')\n"},
    {{"add", "ARC.QOV", "-l", "a.txt"}, "qov: invalid option -- 'l' (see 'qov help add')\n"},
    {{"add", "-", "a.txt"},
     "qov: cannot add to standard input ('./-' names a file '-') (see 'qov help add')\n"},
    {{"list", "--charset", "NO-SUCH-PAGE", "ARC.QOV"},
     "qov: unknown code page 'NO-SUCH-PAGE' (see 'iconv --list')\n"},
};

// The folder holds a sound archive and a file to add, so a refusal can come only from the command
// line and not from something missing on disk.
TEST(QovCli, CommandLinesThatCannotRunGiveOneLineAndStatus2) {
  for (const Refusal& r : Refusals) {
    // The message labels the row, since the first row has no arguments to build a label from.
    SCOPED_TRACE(r.err);
    ScratchDir dir;
    // The offset is little-endian: E4 0C 00 00 is 0x0CE4, or 3300, which is 150 directory slots of
    // 22 bytes. The first member's bytes thus begin right behind the directory, and the size 01 00
    // 00 00 matches the single "a" appended. The archives in the later tests are laid out by the
    // same sum.
    const std::string archive = Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "a";
    WriteFile(dir / "ARC.QOV", archive);
    WriteFile(dir / "a.txt", "new");
    const RunResult run = RunQov(r.arguments, dir.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    // Equality with the whole string also proves that nothing but the one line was written.
    EXPECT_EQ(run.err, r.err);
    // The comparison depends on order, so the expected names stand in byte order, capitals before
    // small letters. A file left behind by a refused command would show up as an extra entry.
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"ARC.QOV", "a.txt"}));
    // Guards against a command such as add touching the archive before it has checked its
    // arguments.
    EXPECT_EQ(ReadFile(dir / "ARC.QOV"), archive);
  }
}

// A run with its expected status and both streams, kept apart because the point of the test is
// which stream the names and the warnings go to.
struct Telling {
  const char* what;
  std::vector<std::string> arguments;
  int exitCode;
  std::string out;  // "*": not compared (the bytes of an export)
  std::string err;
};

// -v names each member as it is written or added, on standard output unless that carries the
// bytes: extract and export by the path written, and by the stored name with -O, as tar does;
// -q keeps the warnings off and still ends with 1.
TEST(QovCli, VerboseAndQuiet) {
  // The second A.TXT cannot be written under the name of the first, so it becomes A.TXT~1 and the
  // run ends with 1. Export words the same clash differently, and add keeps the stored name as it
  // is and only warns.
  const std::string renamed =
      "qov: ARC.QOV: A.TXT: an earlier member or folder has the name; extracted as A.TXT~1\n";
  const std::string exported =
      "qov: ARC.QOV: A.TXT: an earlier member or folder has the name; exported as A.TXT~1\n";
  const std::string again =
      "qov: ARC.QOV: A.TXT: a member of that name is there already; added "
      "again\n";
  // With -O nothing is written by path, so the duplicate needs no new name: the run ends with 0
  // and the names go to standard error in stored form, backslash included. "--quiet --verbose"
  // shows that quiet drops the warnings but not the names. When export writes to standard output,
  // names and warnings share standard error, which fixes their order: the warning about the rename
  // comes before the line A.TXT~1. In "add -v", sub/b.txt is listed as B.TXT, without its folder
  // and in capitals.
  const Telling cases[] = {
      {"extract -v",
       {"extract", "-v", "-C", "out", "ARC.QOV"},
       1,
       "A.TXT\nA.TXT~1\nDATA/B.BIN\n",
       renamed},
      {"extract -q", {"extract", "-q", "-C", "out", "ARC.QOV"}, 1, "", ""},
      {"extract --quiet --verbose",
       {"extract", "--quiet", "--verbose", "-C", "out", "ARC.QOV"},
       1,
       "A.TXT\nA.TXT~1\nDATA/B.BIN\n",
       ""},
      {"extract -vO", {"extract", "-vO", "ARC.QOV"}, 0, "abbccc", "A.TXT\nA.TXT\nDATA\\B.BIN\n"},
      {"add -v", {"add", "-v", "NEW.QOV", "a.txt", "sub/b.txt"}, 0, "A.TXT\nB.TXT\n", ""},
      {"add -q", {"add", "-q", "ARC.QOV", "a.txt"}, 1, "", ""},
      {"add -v, a name there already", {"add", "-v", "ARC.QOV", "a.txt"}, 1, "A.TXT\n", again},
      {"export -v to a file",
       {"export", "-v", "-o", "x.tar", "ARC.QOV"},
       1,
       "A.TXT\nA.TXT~1\nDATA/B.BIN\n",
       exported},
      {"export -v to standard output",
       {"export", "-v", "ARC.QOV"},
       1,
       "*",
       "A.TXT\n" + exported + "A.TXT~1\nDATA/B.BIN\n"},
      {"export -q", {"export", "-q", "-o", "x.tar", "ARC.QOV"}, 1, "", ""},
      {"list -v",
       {"list", "-v", "ARC.QOV"},
       0,
       "  0          1       3300 ok        A.TXT\n"
       "  1          2       3301 duplicate A.TXT\n"
       "  2          3       3303 ok        DATA\\B.BIN\n"
       "3 members, 6 bytes\n",
       ""},
  };
  for (const Telling& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    // Three members in a row: 1 byte at 3300, 2 at 3301 and 3 at 3303, which cut "abbccc" into
    // "a", "bb" and "ccc" and give the 6 bytes in the list output. The first two share a name on
    // purpose, which is what sets off the warnings.
    WriteFile(dir / "ARC.QOV", Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                                          Slot("A.TXT", "E5 0C 00 00", "02 00 00 00"),
                                          Slot("DATA\\B.BIN", "E7 0C 00 00", "03 00 00 00")}) +
                                   "abbccc");
    WriteFile(dir / "a.txt", "new");
    // An ASSERT, because the file below cannot be written without the folder. A failure here
    // leaves the whole test, not just this case.
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    WriteFile(dir / "sub/b.txt", "new");
    const RunResult run = RunQov(c.arguments, dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode);
    if (c.out != "*") {
      EXPECT_EQ(run.out, c.out);
    }
    EXPECT_EQ(run.err, c.err);
  }
}

// "--" ends the options: what follows is an operand even when it begins with "-".
TEST(QovCli, DoubleDashEndsTheOptions) {
  ScratchDir dir;
  // Both the archive and its member begin with a dash, so one setup serves for an archive operand
  // and for a member operand.
  WriteFile(dir / "-x.qov", Directory({Slot("-A.TXT", "E4 0C 00 00", "02 00 00 00")}) + "hi");
  const RunResult list = RunQov({"list", "--", "-x.qov"}, dir.path());
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.out, "-A.TXT\n");
  EXPECT_EQ(list.err, "");
  // The -O before the "--" still counts as an option, while "-a.txt" after it is a member name. It
  // finds the stored "-A.TXT", so case does not matter in the match.
  const RunResult extract = RunQov({"extract", "-O", "--", "-x.qov", "-a.txt"}, dir.path());
  EXPECT_EQ(extract.exitCode, 0);
  EXPECT_EQ(extract.out, "hi");
  EXPECT_EQ(extract.err, "");
}

// Help and version text that cannot be written is an error, as with coreutils: on a full device,
// and on a standard output closed when the run began.
TEST(QovCli, ALostStandardOutputIsAnError) {
  const std::string full = "qov: write error on standard output: No space left on device\n";
  const std::string closed = "qov: standard output is closed\n";
  // Each string is the rest of a shell command, arguments and redirection together. /dev/full
  // fails every write with "no space left", whereas ">&-" starts the program without descriptor 1;
  // the two must give different messages.
  const std::pair<const char*, std::string> cases[] = {
      {"--help > /dev/full", full},
      {"help > /dev/full", full},
      {"help list > /dev/full", full},
      {"--version > /dev/full", full},
      {"--help >&-", closed},
      {"-h >&-", closed},
      {"help >&-", closed},
      {"help test >&-", closed},
      {"list --help >&-", closed},
      {"--version >&-", closed},
  };
  for (const auto& [redirected, err] : cases) {
    SCOPED_TRACE(redirected);
    ScratchDir dir;
    // The program's path is passed as $0 and quoted inside the script, so the shell does not split
    // or expand it. A shell is needed because the redirection is its work. Standard output is not
    // compared, as it has been sent elsewhere.
    const RunResult run =
        RunTool("/bin/sh", {"-c", "\"$0\" " + std::string(redirected), QovPath()}, dir.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, err);
  }
}

// A run started with standard streams closed opens them on /dev/null first: the archive never
// gets descriptor 1 or 2, so no message is written into it.
TEST(QovCli, ClosedStandardStreamsNeverReachTheArchive) {
  // The add must append one slot and one byte: the new member starts at 3300 + 1 = 3301, E5 0C 00
  // 00, and the data grows from "1" to "12". A message written through a wrong descriptor would
  // break this exact result.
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
    // Checked again because the test command only reads: its own messages must not have reached
    // the archive either.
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
  // The first six rows need standard output for their result and must leave the folder as it was.
  // The last two write to a folder or a file, so they succeed and their result appears among the
  // entries.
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
    // Descriptor 1 is standard output. Nothing can be captured from it, so only the status, the
    // messages and the folder are compared.
    options.closedDescriptor = 1;
    const RunResult run = RunQov(c.arguments, dir.path(), options);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(Entries(dir.path()), c.entries);
  }
}

// "-" is standard input, and a pipe is read to its end before the archive is read.
TEST(QovCli, ArchivesFromAPipe) {
  // The members take 2 bytes at 3300 and 3 bytes at 3302, so the whole input is 3305 bytes long.
  const std::string archive = Directory({Slot("A.TXT", "E4 0C 00 00", "02 00 00 00"),
                                         Slot("DATA\\B.BIN", "E6 0C 00 00", "03 00 00 00")}) +
                              "okbcd";
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    int exitCode;
    std::string out, err;
    std::map<std::string, std::string> written;  // below out/
  };
  // Cutting the input at 3302 keeps the directory and "ok" but no byte of the second member, which
  // makes slot 1 the one problem. The report of the damage is the result of the test command and
  // goes to standard output, whereas the refusal of plain text goes to standard error. Empty input
  // is listed as an archive without members and ends with 0, unlike /dev/null in the last test.
  const Case cases[] = {
      {{"list", "-"}, archive, 0, "A.TXT\nDATA\\B.BIN\n", "", {}},
      {{"list", "/dev/stdin"}, archive, 0, "A.TXT\nDATA\\B.BIN\n", "", {}},
      {{"list", "-l", "-"},
       archive,
       0,
       "  0          2       3300 ok      A.TXT\n"
       "  1          3       3302 ok      DATA\\B.BIN\n"
       "2 members, 5 bytes\n",
       "",
       {}},
      {{"test", "-"}, archive, 0, "-: 2 members, no problems\n", "", {}},
      {{"test", "-"},
       archive.substr(0, 3302),
       2,
       "-: slot 1: DATA\\B.BIN: member cut short: the archive ends before its last byte\n"
       "-: damaged: 1 problem\n",
       "",
       {}},
      {{"extract", "-O", "-", "data/b.bin"}, archive, 0, "bcd", "", {}},
      {{"extract", "-C", "out", "-"},
       archive,
       0,
       "",
       "",
       {{"/A.TXT", "file 1 ok"}, {"/DATA", "dir"}, {"/DATA/B.BIN", "file 1 bcd"}}},
      {{"list", "-"}, "Plain text, no archive at all.\n", 2, "", "qov: -: not a QOV archive\n", {}},
      {{"list", "-"}, "", 0, "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    ScratchDir dir;
    RunOptions options;
    options.input = c.input;
    const RunResult run = RunQov(c.arguments, dir.path(), options);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    // Only the extraction into a folder fills this map; for the other rows out/ is not looked at.
    if (!c.written.empty()) {
      EXPECT_EQ(FolderTree(dir / "out"), c.written);
    }
  }
}

// Standard input that is a file is read in place; a terminal is refused.
TEST(QovCli, StandardInputAsAFileOrATerminal) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", Directory({Slot("A.TXT", "E4 0C 00 00", "02 00 00 00")}) + "ok");
  // The shell opens the file as descriptor 0, so the program sees a regular file on standard input
  // rather than a pipe.
  const RunResult file =
      RunTool("/bin/sh", {"-c", "\"$0\" list - < ARC.QOV", QovPath()}, dir.path());
  EXPECT_EQ(file.exitCode, 0);
  EXPECT_EQ(file.out, "A.TXT\n");
  EXPECT_EQ(file.err, "");
  // "-" is no archive name for the commands that need a file of their own.
  const RunResult exported =
      RunTool("/bin/sh", {"-c", "\"$0\" export -o x.tar - < ARC.QOV", QovPath()}, dir.path());
  EXPECT_EQ(exported.exitCode, 2);
  EXPECT_EQ(exported.err,
            "qov: -: the archive must be a file, not standard input ('./-' names a file '-')\n");
}

// A terminal is refused as the archive whatever name it comes by, never read until an end of
// file is typed. script(1) runs qov with all three streams on a pseudo-terminal.
TEST(QovCli, ATerminalAsTheArchiveIsRefusedByAnyName) {
  // The skip also returns from the test, so nothing below runs without the tool.
  if (!HaveTool("script")) GTEST_SKIP() << "script(1) is not installed";
  const std::vector<std::string> commands[] = {{"list", "-"},
                                               {"list", "/dev/stdin"},
                                               {"list", "/dev/tty"},
                                               {"test", "/dev/stdin"},
                                               {"extract", "/dev/stdin"}};
  for (const std::vector<std::string>& arguments : commands) {
    SCOPED_TRACE(arguments[0] + " " + arguments[1]);
    ScratchDir dir;
    RunOptions options;
    options.alarmSeconds = 10;  // only against a hang
    // With -e, script ends with the status of the command it ran, which the check for 2 relies on;
    // -q drops its own start and end lines, and the typescript goes to /dev/null.
    const RunResult run = RunOnPath(
        "script", {"-qec", QovPath() + " " + arguments[0] + " " + arguments[1], "/dev/null"},
        dir.path(), options);
    EXPECT_EQ(run.exitCode, 2);
    // The error message arrives in out because both output streams lead to the one
    // pseudo-terminal, and the terminal turns the newline into "\r\n".
    EXPECT_EQ(run.out,
              "qov: " + arguments[1] + ": refusing to read an archive from a terminal\r\n");
  }
}

// A FIFO given as the archive is refused at once by every command, never waited on, with what
// is wrong with it: the commands that read a stream find no writer, the others no regular file.
// A device that ends at once holds no archive; the commands that need a regular file refuse
// any device, which would take an add and keep nothing, or pass for an empty archive.
TEST(QovCli, AFifoOrAnEmptyDeviceAsTheArchiveIsRefusedAtOnce) {
  // /dev/zero never ends, so it is given only to commands that must refuse it by its type before
  // they read. The mount rows use the scratch folder itself as the mount point and must fail
  // before anything is mounted on it.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"list", "FIFO"}, "qov: FIFO: cannot open: the FIFO has no writer\n"},
      {{"test", "FIFO"}, "qov: FIFO: cannot open: the FIFO has no writer\n"},
      {{"extract", "FIFO"}, "qov: FIFO: cannot open: the FIFO has no writer\n"},
      {{"add", "FIFO", "a.txt"}, "qov: FIFO: cannot open: not a regular file\n"},
      {{"export", "-o", "x.tar", "FIFO"}, "qov: FIFO: cannot open: not a regular file\n"},
      {{"list", "/dev/null"}, "qov: /dev/null: not a QOV archive: the device gives no bytes\n"},
      {{"test", "/dev/null"}, "qov: /dev/null: not a QOV archive: the device gives no bytes\n"},
      {{"add", "/dev/null", "a.txt"}, "qov: /dev/null: cannot open: not a regular file\n"},
      {{"add", "/dev/zero", "a.txt"}, "qov: /dev/zero: cannot open: not a regular file\n"},
      {{"export", "-o", "x.tar", "/dev/null"}, "qov: /dev/null: cannot open: not a regular file\n"},
      {{"export", "-o", "x.tar", "/dev/zero"}, "qov: /dev/zero: cannot open: not a regular file\n"},
      {{"mount", "/dev/zero", "."}, "qov: /dev/zero: cannot open: not a regular file\n"},
      {{"mount", "-", "."},
       "qov: -: the archive must be a file, not standard input ('./-' names a file '-')\n"},
  };
  for (const auto& [arguments, err] : cases) {
    SCOPED_TRACE(arguments[0] + " " + arguments.back());
    ScratchDir dir;
    // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here. A
    // command that waited would be stopped by the alarm below.
    ASSERT_EQ(mkfifo((dir / "FIFO").c_str(), 0644), 0);
    WriteFile(dir / "a.txt", "a");
    RunOptions options;
    options.alarmSeconds = 10;  // only against a hang
    const RunResult run = RunQov(arguments, dir.path(), options);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, err);
    // No x.tar may appear, and the FIFO must still be there under its name, not replaced by a new
    // archive.
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"FIFO", "a.txt"}));
  }
}

}  // namespace
