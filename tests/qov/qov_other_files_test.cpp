// Files that are no QOV archive: a tar, a zip and a text file, each refused by every subcommand
// that reads or adds to an archive, with nothing written and the file left as it was; --force
// reads them anyway.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "qov_run.h"
#include "support/scratch.h"

namespace {

struct OtherFile {
  const char* name;
  const char* looksLike;  // what the message says it looks like, "" for nothing
};

const OtherFile OtherFiles[] = {
    {"notes.tar", ": it looks like a GNU tar archive"},
    {"notes.zip", ": it looks like a zip archive"},
    {"notes.md", ""},
};

// The three files, made by the tools that make them.
void MakeOtherFiles(const ScratchDir& dir) {
  WriteFile(dir / "README.md", "# Notes\n\nSome text that goes on a while,\nline by line.\n");
  WriteFile(dir / "notes.md", ReadFile(dir / "README.md"));
  ASSERT_EQ(
      RunOnPath("tar", {"--format=gnu", "-cf", "notes.tar", "README.md"}, dir.path()).exitCode, 0);
  ASSERT_EQ(RunOnPath("python3",
                      {"-c",
                       "import zipfile; zipfile.ZipFile('notes.zip', 'w', "
                       "zipfile.ZIP_DEFLATED).write('README.md')"},
                      dir.path())
                .exitCode,
            0);
  WriteFile(dir / "x.txt", "x");
}

struct Refusal {
  const char* what;
  std::vector<std::string> before;  // the arguments before the file
  std::vector<std::string> after;   // and after it
};

const Refusal Refusals[] = {
    {"list", {"list"}, {}},
    {"list --long", {"list", "-l"}, {}},
    {"list --json", {"list", "--json"}, {}},
    {"test", {"test"}, {}},
    {"extract", {"extract", "-C", "out"}, {}},
    {"extract one name", {"extract"}, {"README.md"}},
    {"extract to standard output", {"extract", "-O"}, {}},
    {"add to it", {"add"}, {"x.txt"}},
    {"export", {"export", "-o", "out.tar"}, {}},
    {"export to standard output", {"export"}, {}},
    {"mount", {"mount"}, {"mnt"}},
};

TEST(QovOtherFiles, EverySubcommandRefusesThemAndWritesNothing) {
  for (const OtherFile& file : OtherFiles) {
    for (const Refusal& refusal : Refusals) {
      SCOPED_TRACE(std::string(file.name) + ", " + refusal.what);
      ScratchDir dir;
      ASSERT_NO_FATAL_FAILURE(MakeOtherFiles(dir));
      ASSERT_EQ(mkdir((dir / "mnt").c_str(), 0755), 0);
      const std::map<std::string, std::string> before = FolderTree(dir.path());
      std::vector<std::string> arguments = refusal.before;
      arguments.push_back(file.name);
      arguments.insert(arguments.end(), refusal.after.begin(), refusal.after.end());
      const RunResult run = RunQov(arguments, dir.path());
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err,
                "qov: " + std::string(file.name) + ": not a QOV archive" + file.looksLike + "\n");
      EXPECT_EQ(FolderTree(dir.path()), before);
    }
  }
}

TEST(QovOtherFiles, ForceReadsThemAsArchives) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(MakeOtherFiles(dir));
  // The tar's first header begins with the name, and the zeros after it end the Directory.
  RunResult run = RunQov({"list", "--force", "notes.tar"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "README.md\n");
  EXPECT_EQ(run.err, "");
  run = RunQov({"test", "--force", "notes.tar"}, dir.path());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out.rfind("notes.tar: slot 0: README.md: not a QOV archive: ", 0), 0u) << run.out;
  EXPECT_EQ(run.err, "");
}

// The empty archives writers leave are archives: an empty file, and 3300 zero bytes.
TEST(QovOtherFiles, EmptyArchivesAreArchives) {
  for (const size_t length : {size_t{0}, size_t{3300}}) {
    SCOPED_TRACE(length);
    ScratchDir dir;
    WriteFile(dir / "E.QOV", std::string(length, '\0'));
    const RunResult run = RunQov({"list", "-l", "E.QOV"}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "0 members, 0 bytes\n");
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
