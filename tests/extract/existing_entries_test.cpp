// What the output folder already holds decides nothing about where a member's bytes go: each
// member lands in a regular file of its own below the current folder, whatever link, FIFO,
// socket or hard link stands under its name or on the way to it, and nothing outside changes.

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/archive_bytes.h"
#include "support/expectations.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

using Names = std::vector<std::string>;

// Check takes this of both folders before the run and compares it with a second one taken after,
// so an unwanted change shows as a difference between two maps.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  return FolderTree(root, false);
}

// Binding a local socket creates its entry in the file system, and closing the descriptor leaves
// that entry behind. The length must stay below sun_path's size because copy adds no NUL: the
// terminator comes from the zeroed address.
void MakeSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
  close(fd);
}

// The run happens in <scratch>/work; <scratch>/outside holds what a link may point at.
struct Places {
  // Must stay the first member: work and outside are built from it, and members are initialized in
  // the order of their declaration.
  ScratchDir scratch;
  std::string work = scratch / "work";
  std::string outside = scratch / "outside";
};

struct Case {
  const char* what;
  std::string member;  // the stored name
  std::function<void(const Places&)> setup;
  int exitCode;
  std::string restoredAt;  // where below work the member's bytes are, for exit code 0
  // Compared element by element with what Entries returns, so the order counts. The lists here are
  // in byte order, capitals before small letters.
  Names workAfter;         // the top level of work, the archive left out
};

// The target is stored as given and need not exist. A relative one is resolved from the folder
// that holds the link, so "../outside" in work means <scratch>/outside.
void Link(const std::string& target, const std::string& path) {
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

void Folder(const std::string& path) {
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
}

// The final part of the name: each kind of entry under the exact name and in lower case.
std::vector<Case> FinalPartCases() {
  std::vector<Case> cases;
  for (const std::string name : {"X.TXT", "x.txt"}) {
    // Captures the name by value, because the setups that copy this lambda run only after the loop
    // and this function have ended.
    const auto at = [name](const Places& p) { return p.work + "/" + name; };
    // For these entries the run must succeed and leave one entry in work, spelled as the existing
    // one: with "x.txt" in place, member X.TXT ends up in x.txt.
    auto add = [&](const char* what, std::function<void(const Places&)> setup) {
      cases.push_back({what, "X.TXT", setup, 0, name, {name}});
    };
    add("link to a file outside", [at](const Places& p) { Link("../outside/VICTIM.TXT", at(p)); });
    add("absolute link to a file outside",
        [at](const Places& p) { Link(p.outside + "/VICTIM.TXT", at(p)); });
    // Following this link would create NEW.TXT outside, which the comparison of the outside folder
    // would show.
    add("dangling link", [at](const Places& p) { Link("../outside/NEW.TXT", at(p)); });
    add("link to a folder outside", [at](const Places& p) { Link("../outside", at(p)); });
    // The write protection belongs to the link's target, so it does not refuse the member; a
    // read-only file standing under the name itself ends with code 5.
    add("link to a read-only file", [at](const Places& p) { Link("../outside/RO.TXT", at(p)); });
    // Both names share one file here, so writing into it would change VICTIM.TXT as well. The
    // output has to be a separate file with a link count of 1.
    add("hard link to a file outside", [at](const Places& p) {
      ASSERT_EQ(link((p.outside + "/VICTIM.TXT").c_str(), at(p).c_str()), 0);
    });
    add("FIFO", [at](const Places& p) { ASSERT_EQ(mkfifo(at(p).c_str(), 0644), 0); });
    add("socket", [at](const Places& p) { MakeSocket(at(p)); });
    cases.push_back({"link to a file inside", "X.TXT",
                     [at](const Places& p) {
                       WriteFile(p.work + "/INSIDE.TXT", "inside");
                       Link("INSIDE.TXT", at(p));
                     },
                     0, name, Names{"INSIDE.TXT", name}});
  }
  cases.push_back({"the exact name wins over a lower-case link", "X.TXT",
                   [](const Places& p) {
                     WriteFile(p.work + "/X.TXT", "old contents");
                     Link("../outside/VICTIM.TXT", p.work + "/x.txt");
                   },
                   0, "X.TXT", Names{"X.TXT", "x.txt"}});
  // The 12 old bytes must give way to the member's 200000, while the lower-case spelling of the
  // name stays.
  cases.push_back({"a single-link file is written in place", "X.TXT",
                   [](const Places& p) { WriteFile(p.work + "/x.txt", "old contents"); }, 0,
                   "x.txt", Names{"x.txt"}});
  return cases;
}

// The folder parts of the name: links that lead out and links that stay inside.
std::vector<Case> FolderPartCases() {
  std::vector<Case> cases;
  for (const std::string name : {"D", "d"}) {
    const auto at = [name](const Places& p) { return p.work + "/" + name; };
    // Expects a refusal with code 5 and the link still standing in work.
    cases.push_back({"folder link leading outside",
                     "D\\X.TXT",
                     [at](const Places& p) { Link("../outside", at(p)); },
                     5,
                     "",
                     {name}});
    cases.push_back({"absolute folder link leading outside",
                     "D\\X.TXT",
                     [at](const Places& p) { Link(p.outside, at(p)); },
                     5,
                     "",
                     {name}});
    cases.push_back({"folder link staying inside", "D\\X.TXT",
                     [at](const Places& p) {
                       Folder(p.work + "/sub");
                       Link("sub", at(p));
                     },
                     0, "sub/X.TXT", Names{name, "sub"}});
    // Mixes both separators in the stored name and gives the link target a dot part and a trailing
    // slash; all of it must still come down to sub/X.TXT.
    cases.push_back({"folder link staying inside, after a dot part", ".\\D/X.TXT",
                     [at](const Places& p) {
                       Folder(p.work + "/sub");
                       Link("./sub/", at(p));
                     },
                     0, "sub/X.TXT", Names{name, "sub"}});
    cases.push_back({"link to a file as a folder",
                     "D\\X.TXT",
                     [at](const Places& p) { Link("../outside/VICTIM.TXT", at(p)); },
                     5,
                     "",
                     {name}});
  }
  // From work/sub the target climbs two levels, to work and then to the scratch folder, and so
  // leaves work. The short X.T keeps the stored name at 11 characters; X.TXT would make 13, more
  // than the 12 a slot holds.
  cases.push_back({"a link deeper down leading outside", "SUB\\OUT\\X.T",
                   [](const Places& p) {
                     Folder(p.work + "/sub");
                     Link("../../outside", p.work + "/sub/out");
                   },
                   5, "", Names{"sub"}});
  // The target contains ".." and yet stays inside: from work/sub it leads to work/other. Refusing
  // a link merely for its ".." would fail here.
  cases.push_back({"a link deeper down staying inside", "SUB\\IN\\X.TXT",
                   [](const Places& p) {
                     Folder(p.work + "/sub");
                     Folder(p.work + "/other");
                     Link("../other", p.work + "/sub/in");
                   },
                   0, "other/X.TXT", Names{"other", "sub"}});
  return cases;
}

// 200 000 bytes: more than a pipe holds, so that a member written into a FIFO would block.
const std::string Data = Pattern(200000, 3);

// Builds both folders, lets the case place its entry, runs the extraction in work and compares the
// result. The victims must exist before the setup, since a hard link needs its target.
void Check(const Case& c, const std::string& argument) {
  SCOPED_TRACE(std::string(c.what) + ", " + c.member + ", argument " + argument);
  Places p;
  Folder(p.work);
  Folder(p.outside);
  WriteFile(p.outside + "/VICTIM.TXT", "victim");
  WriteFile(p.outside + "/RO.TXT", "read only");
  MakeReadOnly(p.outside + "/RO.TXT");
  Folder(p.outside + "/DIR");
  WriteFile(p.outside + "/DIR/INNER.TXT", "inner");
  c.setup(p);
  // The data start at 3300 (E4 0C), right behind the 150 slots of 22 bytes each.
  const std::string archive =
      Directory({Slot(c.member, "E4 0C 00 00", "40 0D 03 00")}) + Data;  // DataSize 200000
  WriteFile(p.work + "/ARC.QOV", archive);
  // Taken after the setup and the archive are in place, so that later differences come from the
  // run alone.
  const auto outsideBefore = Snapshot(p.outside);
  const auto workBefore = Snapshot(p.work);

  RunOptions options;
  // A FIFO here has no reader, so a run that opened it for writing in the usual way would wait
  // without end.
  options.alarmSeconds = 20;
  const RunResult run = RunDeqov({"-e", "ARC.QOV", argument}, p.work, options);

  EXPECT_EQ(run.exitCode, c.exitCode);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Snapshot(p.outside), outsideBefore) << "the run changed what lies outside";
  EXPECT_TRUE(ReadFile(p.work + "/ARC.QOV") == archive);
  Names after;
  for (const std::string& name : Entries(p.work)) {
    if (name != "ARC.QOV") after.push_back(name);
  }
  EXPECT_EQ(after, c.workAfter);
  if (c.exitCode != 0) {
    // The report has three digits: code 5 gives "005". The two fixed zeros make this fit one-digit
    // codes only.
    EXPECT_TRUE(IsFailureReport(run.out, "00" + std::to_string(c.exitCode))) << ToHex(run.out);
    EXPECT_EQ(Snapshot(p.work), workBefore) << "a refused member changed the folder";
    return;
  }
  EXPECT_EQ(run.out, "");
  const std::string restored = p.work + "/" + c.restoredAt;
  struct stat info;
  // lstat does not follow a link in the last part of the path, so a link left under the name fails
  // the check even if it leads to a regular file.
  ASSERT_EQ(lstat(restored.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode)) << "mode " << std::oct << info.st_mode;
  EXPECT_EQ(info.st_nlink, 1u);
  // Compared inside EXPECT_TRUE, so that a mismatch reports the size and not 200000 bytes of
  // content.
  EXPECT_TRUE(ReadFile(restored) == Data) << "size " << FileSize(restored);
}

TEST(ExistingEntries, TheFinalPartIsAlwaysANewRegularFile) {
  for (const Case& c : FinalPartCases()) {
    Check(c, "*.*");
    Check(c, "X");
  }
}

TEST(ExistingEntries, FoldersAreResolvedBelowTheCurrentFolderOnly) {
  for (const Case& c : FolderPartCases()) {
    Check(c, "*.*");
    // The first two characters serve as the prefix that selects the member, separators included:
    // "D\" for D\X.TXT, "SU" for the deeper names.
    Check(c, c.member.substr(0, 2));
  }
}

TEST(ExistingEntries, AReadOnlyFileOrAFolderUnderTheNameStaysAndEndsWith005) {
  struct Refused {
    const char* what;
    std::function<void(const Places&)> setup;
  };
  const Refused cases[] = {
      {"read-only file",
       [](const Places& p) {
         WriteFile(p.work + "/x.txt", "keep");
         MakeReadOnly(p.work + "/x.txt");
       }},
      {"read-only file with a second link",
       [](const Places& p) {
         WriteFile(p.outside + "/KEEP.TXT", "keep");
         MakeReadOnly(p.outside + "/KEEP.TXT");
         ASSERT_EQ(link((p.outside + "/KEEP.TXT").c_str(), (p.work + "/x.txt").c_str()), 0);
       }},
      {"folder", [](const Places& p) { Folder(p.work + "/x.txt"); }},
  };
  for (const Refused& r : cases) {
    Check({r.what, "X.TXT", r.setup, 5, "", {"x.txt"}}, "*.*");
  }
}

// Bytes 1 to 31 cannot stand in a DOS name: such a stored name is refused before anything is
// created for it, and the members before it stay.
TEST(ExistingEntries, StoredNamesWithControlCharactersAreRefusedWith003) {
  for (const std::string& name :
       {std::string("A\nB"), std::string("A\x01"), std::string("\x1F"), std::string("SUB\\\tX")}) {
    for (const char* argument : {"*.*", "A"}) {
      // "A" selects only names that begin with it, so the names starting with byte 1F or SUB run
      // with "*.*" alone.
      if (argument[0] == 'A' && name[0] != 'A') continue;
      SCOPED_TRACE(ToHex(name) + ", argument " + argument);
      ScratchDir dir;
      // The folder exists beforehand, so the member below SUB cannot fail for want of it, and it
      // must still be empty at the end.
      ASSERT_EQ(mkdir((dir / "SUB").c_str(), 0755), 0);
      // The data of OK.TXT are the 2 bytes at 3300, those of the refused name the 3 bytes at 3302.
      const std::string archive = Directory({Slot("OK.TXT", "E4 0C 00 00", "02 00 00 00"),
                                             Slot(name, "E6 0C 00 00", "03 00 00 00")}) +
                                  "okbad";
      WriteFile(dir / "ARC.QOV", archive);
      const RunResult run = RunDeqov({"-e", "ARC.QOV", argument}, dir.path());
      EXPECT_EQ(run.exitCode, 3);
      EXPECT_TRUE(IsFailureReport(run.out, "003")) << ToHex(run.out);
      EXPECT_EQ(run.err, "");
      // With "*.*" OK.TXT is restored before the walk reaches the refused name; with "A" it is not
      // selected and must not appear.
      const bool all = argument[0] == '*';
      EXPECT_EQ(Entries(dir.path()),
                all ? (Names{"ARC.QOV", "OK.TXT", "SUB"}) : (Names{"ARC.QOV", "SUB"}));
      EXPECT_EQ(Entries(dir / "SUB"), Names{});
    }
  }
}

}  // namespace
