/*
 * Runs the program on small scratch folders to pin how the first word picks list, extract or add.
 * The second character of that word decides, in either case; what stands before or after it does
 * not matter. Each test prepares a folder, runs one command line in it, then compares exit code,
 * both output streams and the resulting files. Later tests show that words past the third are
 * ignored and that splitting and upper-casing come before the command.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample_archives.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

// A folder in which any command would leave a trace: listing or extracting would rewrite
// file.txt, adding would grow arc or create new.qov.
void PrepareFolder(const ScratchDir& folder) {
  // Both the archive and the file must exist beforehand, so that a command chosen by mistake has
  // something to read and something to change.
  WriteFile(folder / "arc", OneMemberArchive());
  WriteFile(folder / "file.txt", "xyz");
}

TEST(Dispatch, OptionsThatSelectNothingDoNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {"l", "arc", "file.txt"},          // one character: no command letter
      {"--a", "arc", "file.txt"},        // the second character decides, not the third
      {"-x", "arc", "file.txt"},         //
      {"-x", "new.qov", "file.txt"},     //
      {"--a", "new.qov", "file.txt"},    //
      {"a", "new.qov", "file.txt"},      //
      {"-\xD0\xBB", "arc", "file.txt"},  // Cyrillic л is no l
      {"-1", "arc", "file.txt", "-l"},   // a later option word is not looked at
  };
  for (const auto& arguments : cases) {
    ScratchDir folder;
    PrepareFolder(folder);
    // Taken after the folder is prepared and before the run, so a created, removed or rewritten
    // file shows up as a difference.
    const auto before = FolderTree(folder.path());
    const RunResult run = RunDeqov(arguments, folder.path());
    EXPECT_EQ(run.exitCode, 0) << arguments[0];
    EXPECT_EQ(run.out, "") << arguments[0];
    EXPECT_EQ(run.err, "") << arguments[0];
    EXPECT_EQ(FolderTree(folder.path()), before) << arguments[0];
  }
}

// In xl and ll the first character is no dash, and in -list and -Lx more letters follow; the
// second is l or L in each.
TEST(Dispatch, TheseOptionsSelectList) {
  for (const char* option : {"-l", "-L", "/l", "xl", "-list", "ll", "-Lx"}) {
    ScratchDir folder;
    PrepareFolder(folder);
    const RunResult run = RunDeqov({option, "arc", "out.txt"}, folder.path());
    EXPECT_EQ(run.exitCode, 0) << option;
    EXPECT_EQ(run.out, "") << option;
    EXPECT_EQ(run.err, "") << option;
    // A missing listing ends the whole test here, so the remaining options are not tried.
    ASSERT_TRUE(FileExists(folder / "OUT.TXT")) << option;
    EXPECT_EQ(ToHex(ReadFile(folder / "OUT.TXT")), ToHex(OneMemberListing())) << option;
    EXPECT_EQ(ReadFile(folder / "arc"), OneMemberArchive()) << option;
    EXPECT_EQ(ReadFile(folder / "file.txt"), "xyz") << option;
  }
}

// Here -ea extracts while -ae below adds: the same letters, told apart by which one comes second.
TEST(Dispatch, TheseOptionsSelectExtract) {
  for (const char* option : {"-ea", "-e", "-E", "xe", "-extract"}) {
    ScratchDir folder;
    // No file.txt is prepared here: names are looked up without regard to case, so it would
    // receive the member and FILE.TXT would not appear.
    WriteFile(folder / "arc", OneMemberArchive());
    const RunResult run = RunDeqov({option, "arc", "file.txt"}, folder.path());
    EXPECT_EQ(run.exitCode, 0) << option;
    EXPECT_EQ(run.out, "") << option;
    EXPECT_EQ(run.err, "") << option;
    ASSERT_TRUE(FileExists(folder / "FILE.TXT")) << option;
    EXPECT_EQ(ReadFile(folder / "FILE.TXT"), "abc") << option;
  }
}

TEST(Dispatch, TheseOptionsSelectAdd) {
  for (const char* option : {"-a", "-A", "xa", "-ae"}) {
    ScratchDir folder;
    WriteFile(folder / "data.txt", "hi");
    const RunResult run = RunDeqov({option, "new.qov", "data.txt"}, folder.path());
    EXPECT_EQ(run.exitCode, 0) << option;
    EXPECT_EQ(run.out, "") << option;
    EXPECT_EQ(run.err, "") << option;
    ASSERT_TRUE(FileExists(folder / "NEW.QOV")) << option;
    EXPECT_EQ(ToHex(ReadFile(folder / "NEW.QOV")), ToHex(DataTxtArchive())) << option;
  }
}

TEST(Dispatch, WordsAfterTheThirdHaveNoEffect) {
  {
    ScratchDir folder;
    WriteFile(folder / "data.txt", "hi");
    WriteFile(folder / "more.txt", "more");
    const RunResult run =
        RunDeqov({"-a", "new.qov", "data.txt", "more.txt", "-l", "x.lst"}, folder.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(ToHex(ReadFile(folder / "NEW.QOV")), ToHex(DataTxtArchive()));
    // A count of three leaves no room for X.LST, which a listing would have made.
    EXPECT_EQ(FolderTree(folder.path()).size(), 3u);  // data.txt, more.txt, NEW.QOV
  }
  {
    ScratchDir folder;
    PrepareFolder(folder);
    const RunResult run = RunDeqov({"-l", "arc", "out.txt", "file.txt", "zzz"}, folder.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(ToHex(ReadFile(folder / "OUT.TXT")), ToHex(OneMemberListing()));
    EXPECT_EQ(ReadFile(folder / "file.txt"), "xyz");
    EXPECT_EQ(FolderTree(folder.path()).size(), 3u);  // arc, file.txt, OUT.TXT
  }
}

TEST(Dispatch, NamesAreUpperCasedAndSplitBeforeTheCommandSeesThem) {
  // One argv element holding all three words, with a tab; the listing name is upper-cased.
  ScratchDir folder;
  PrepareFolder(folder);
  // The space and the tab both separate words, giving -l, arc and notes.txt. The archive is still
  // found after upper-casing because lookup ignores case.
  const RunResult run = RunDeqov({"-l arc\tnotes.txt"}, folder.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out + run.err, "");
  ASSERT_TRUE(FileExists(folder / "NOTES.TXT"));
  EXPECT_EQ(ToHex(ReadFile(folder / "NOTES.TXT")), ToHex(OneMemberListing()));
}

}  // namespace
