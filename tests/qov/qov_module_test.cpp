// export and mount live in two modules that qov loads when their command runs: the program
// itself needs none of the libraries behind them, neither module the other's, and without a
// module only its command fails, with one line that names what is missing.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "qov_run.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

const std::string OneMember = Directory({Slot("A.TXT", "E4 0C 00 00", "05 00 00 00")}) + "hello";

// The shared libraries that the ELF file names in its dynamic section.
std::vector<std::string> NeededLibraries(const std::string& path) {
  const RunResult run = RunOnPath("readelf", {"-d", "-W", path}, ".");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> needed;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t open = line.find("(NEEDED)");
    if (open == std::string::npos) continue;
    const size_t from = line.find('[', open), to = line.find(']', open);
    if (from != std::string::npos && to != std::string::npos) {
      needed.push_back(line.substr(from + 1, to - from - 1));
    }
  }
  return needed;
}

TEST(QovModule, TheProgramNeedsNoneOfTheLibrariesOfExportAndMount) {
  const std::vector<std::string> needed = NeededLibraries(QovPath());
  ASSERT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end());
  // libqov's code is in the program, and the module takes it from there.
  for (const std::string& library : needed) {
    for (const char* stem :
         {"libqov.", "libarchive.", "libfuse3.", "libnettle.", "liblzma.", "libbz2.", "libz."}) {
      EXPECT_NE(library.rfind(stem, 0), 0u) << library;
    }
  }
}

// Whether the ELF file names a library whose name starts with `stem`.
bool Needs(const std::string& path, const char* stem) {
  const std::vector<std::string> needed = NeededLibraries(path);
  return std::any_of(needed.begin(), needed.end(),
                     [stem](const std::string& library) { return library.rfind(stem, 0) == 0; });
}

// The mount module loads libfuse3 and no C++ library; export's no libfuse3, and with
// libarchive's static library (QOV_LIBARCHIVE_LINK_STATIC) none of what the shared one brings,
// nor a C++ library; without it, the shared libarchive. Neither loads a libqov.
TEST(QovModule, EachModuleLoadsOnlyTheLibrariesOfItsCommand) {
  EXPECT_TRUE(Needs(QOV_MOUNT_MODULE_FILE, "libfuse3.so.3"));
  for (const char* stem : {"libarchive.", "libstdc++.", "libqov."}) {
    EXPECT_FALSE(Needs(QOV_MOUNT_MODULE_FILE, stem)) << stem;
  }
  for (const char* stem : {"libfuse3.", "libqov."}) {
    EXPECT_FALSE(Needs(QOV_EXPORT_MODULE_FILE, stem)) << stem;
  }
  if (QOV_MODULE_LIBARCHIVE_STATIC) {
    for (const char* stem : {"libarchive.", "libxml2.", "libicu", "libstdc++.", "libnettle.",
                             "liblzma.", "libzstd.", "liblz4.", "libz.", "libacl.", "libm."}) {
      EXPECT_FALSE(Needs(QOV_EXPORT_MODULE_FILE, stem)) << stem;
    }
  } else {
    EXPECT_TRUE(Needs(QOV_EXPORT_MODULE_FILE, "libarchive.so.13"));
  }
}

// A copy of the program in a bin/ of its own, where the modules are not beside it.
class QovWithoutModule : public testing::Test {
 protected:
  void SetUp() override {
    char* real = realpath(root_.path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    bin_ = std::string(real) + "/bin";
    std::free(real);
    ASSERT_EQ(mkdir(bin_.c_str(), 0755), 0);
    const RunResult copied = RunOnPath("cp", {QovPath(), bin_ + "/qov"}, ".");
    ASSERT_EQ(copied.exitCode, 0) << copied.err;
    WriteFile(work_ / "ARC.QOV", OneMember);
  }

  RunResult Run(const std::vector<std::string>& arguments) {
    RunOptions options;
    options.program = bin_ + "/qov";
    options.environment = {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG="};
    return RunDeqov(arguments, work_.path(), options);
  }

  // Where the program looks for the module file `name`.
  std::string ModulePath(const std::string& name) const {
    return bin_ + "/" QOV_MODULE_DIR_FROM_BINDIR "/" + name;
  }

  ScratchDir root_, work_;
  std::string bin_;
};

TEST_F(QovWithoutModule, ExportAndMountSayWhatIsMissingAndTheRestWorks) {
  const struct {
    std::vector<std::string> command;
    const char* module;
  } commands[] = {{{"export", "-o", "OUT.TAR", "ARC.QOV"}, "export.so"},
                  {{"mount", "ARC.QOV", "."}, "mount.so"}};
  for (const auto& [command, module] : commands) {
    SCOPED_TRACE(command[0]);
    const RunResult run = Run(command);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "qov: cannot load the export and mount module: " + ModulePath(module) +
                           ": cannot open shared object file: No such file or directory\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(FileExists(work_ / "OUT.TAR"));

  const RunResult list = Run({"list", "ARC.QOV"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out, "A.TXT\n");
  // Their help and their command lines are the program's own.
  const RunResult help = Run({"export", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out, RunQov({"help", "export"}, work_.path()).out);
  const RunResult usage = Run({"mount", "ARC.QOV"});
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_EQ(usage.err, "qov: missing mount point operand (see 'qov help mount')\n");
}

// Without the module nothing tells what a file that is no archive is; it is still refused, in
// one line, with nothing about the module.
TEST_F(QovWithoutModule, AFileThatIsNoArchiveIsRefusedWithoutSayingWhatItIs) {
  WriteFile(work_ / "README.md", "# Notes\n");
  ASSERT_EQ(RunOnPath("tar", {"-cf", "notes.tar", "README.md"}, work_.path()).exitCode, 0);
  const RunResult run = Run({"list", "notes.tar"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "qov: notes.tar: not a QOV archive\n");
}

TEST_F(QovWithoutModule, AModuleThatCannotBeLoadedIsNamedInOneLine) {
  const std::string module = ModulePath("export.so");
  ASSERT_EQ(RunOnPath("mkdir", {"-p", module.substr(0, module.rfind('/'))}, ".").exitCode, 0);
  WriteFile(module, "not a shared object\n");
  const RunResult run = Run({"export", "ARC.QOV"});
  EXPECT_EQ(run.exitCode, 2);
  const std::string start = "qov: cannot load the export and mount module: " + module + ": ";
  EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_EQ(run.out, "");
}

}  // namespace
