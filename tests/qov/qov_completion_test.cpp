// The bash completion of qov: commands, options, and after "extract ARCHIVE" the archive's
// members as the built qov lists them.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "qov_run.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

// Completes the words of `line` (the last one being completed) and gives the candidates, one a
// line, sorted. bash-completion itself is not loaded: the file must work without it.
std::string Complete(const std::string& folder, const std::vector<std::string>& words) {
  // The file and the words arrive as positional parameters, so no word needs quoting in the
  // script: $1 is the completion file and the rest become COMP_WORDS. _qov is called directly, as
  // bash would on Tab. The test for an empty COMPREPLY is needed because printf without arguments
  // would still print one blank line. Sorting by bytes puts capitals before small letters.
  std::string script =
      "source \"$1\"\n"
      "COMP_WORDS=(\"${@:2}\")\n"
      "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
      "_qov\n"
      "((${#COMPREPLY[@]} == 0)) || printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort\n";
  // After -c and the script, "bash" fills $0; without it the completion file would land there and
  // the words would shift by one.
  std::vector<std::string> arguments{"-c", script, "bash", QOV_COMPLETION};
  arguments.insert(arguments.end(), words.begin(), words.end());
  const std::string program = QovPath();
  RunOptions options;
  // The folder of the built qov comes first in PATH, so the completion asks that one for the
  // members. The UTF-8 locale lets bash match "п" with "ПРИВЕТ.TXT".
  options.environment = {"PATH=" + program.substr(0, program.rfind('/')) + ":/usr/bin:/bin",
                         "LC_ALL=C.UTF-8"};
  const RunResult run = RunTool("/bin/bash", arguments, folder, options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Anything a completion prints on standard error would land in the user's command line, so even
  // a missing archive has to stay silent.
  EXPECT_EQ(run.err, "");
  return run.out;
}

// The last word is the one being completed, and an empty one means that nothing is typed yet.
// Candidates end with a newline each; an empty string stands for none.
struct Completion {
  std::vector<std::string> words;
  const char* candidates;
};

// Members match whatever their case, so "d" finds DATA\B.BIN. The four backslashes in the source
// are two in the candidate, a single one escaped for the shell. Rows such as "-o out AR" and
// "--level 5 AR" check that the argument of an option is not taken for the archive.
const Completion Completions[] = {
    {{"qov", ""}, "--help\n--version\nadd\nexport\nextract\nhelp\nlist\nmount\nrepair\ntest\n"},
    {{"qov", "repair", "--k"}, "--keep-empty\n"},
    {{"qov", "repair", "-o", "AR"}, "ARC.QOV\n"},
    {{"qov", "ex"}, "export\nextract\n"},
    {{"qov", "help", "l"}, "list\n"},
    {{"qov", "list", "-"},
     "--charset\n--force\n--help\n--json\n--long\n--quiet\n--sum\n--verbose\n-h\n-l\n-q\n-v\n"},
    {{"qov", "test", "-"}, "--charset\n--force\n--help\n--json\n--quiet\n-h\n-q\n"},
    {{"qov", "list", "--sum", ""}, "crc32\nmd5\nsha256\n"},
    {{"qov", "list", "--sum", "md5", "ARC.QOV", "AR"}, "ARC.QOV\n"},
    {{"qov", "test", "--charset", "a"}, "auto\n"},
    {{"qov", "extract", "--k"}, "--keep-old-files\n"},
    {{"qov", "extract", "ARC.QOV", ""}, "A.TXT\nDATA\\\\B.BIN\nПРИВЕТ.TXT\n"},
    {{"qov", "extract", "ARC.QOV", "a"}, "A.TXT\n"},
    {{"qov", "extract", "ARC.QOV", "d"}, "DATA\\\\B.BIN\n"},
    {{"qov", "extract", "ARC.QOV", "DATA\\\\"}, "DATA\\\\B.BIN\n"},
    {{"qov", "extract", "-C", "out", "ARC.QOV", "п"}, "ПРИВЕТ.TXT\n"},
    {{"qov", "extract", "--charset", "CP866", "-O", "ARC.QOV", "A.TXT", ""},
     "A.TXT\nDATA\\\\B.BIN\nПРИВЕТ.TXT\n"},
    {{"qov", "extract", "-C", "o"}, "out\n"},
    {{"qov", "list", "AR"}, "ARC.QOV\n"},
    {{"qov", "extract", "--charset", "CP8"},
     "CP850\nCP852\nCP855\nCP857\nCP860\nCP861\nCP862\nCP863\nCP865\nCP866\nCP869\n"},
    {{"qov", "extract", "NO.QOV", ""}, ""},
    {{"qov", "export", "--format", ""}, "7z\n7zip\ncpio\npax\ntar\nustar\nzip\n"},
    {{"qov", "export", "--compression", ""}, "bzip2\ngzip\nnone\nxz\nzstd\n"},
    {{"qov", "export", "-o", "out", "AR"}, "ARC.QOV\n"},
    {{"qov", "export", "--level", "5", "AR"}, "ARC.QOV\n"},
    {{"qov", "export", "--compression", "xz", "AR"}, "ARC.QOV\n"},
    {{"qov", "mount", "-o", "charset=CP8"}, "charset=CP850\ncharset=CP866\n"},
    {{"qov", "mount", "ARC.QOV", "o"}, "out\n"},
};

TEST(QovCompletion, CommandsOptionsAndMembers) {
  ScratchDir dir;
  // The hex bytes spell ПРИВЕТ in CP866. The three members hold one byte each, at 3300, 3301 and
  // 3302.
  WriteFile(dir / "ARC.QOV",
            Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                       Slot("DATA\\B.BIN", "E5 0C 00 00", "01 00 00 00"),
                       Slot(Hex("8F 90 88 82 85 92") + ".TXT", "E6 0C 00 00", "01 00 00 00")}) +
                "abc");
  // The rows that complete "o" to "out" need a real folder of that name.
  ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
  for (const Completion& c : Completions) {
    // The words are joined just for the trace, so that a failure names the row it comes from.
    std::string line;
    for (const std::string& word : c.words) line += word + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(Complete(dir.path(), c.words), c.candidates);
  }
}

}  // namespace
