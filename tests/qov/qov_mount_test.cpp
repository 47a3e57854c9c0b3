// qov mount, mounted for real: find, cmp of every member against what deqov -e restores,
// readers in parallel, reads past the end, writes refused, unmounting with fusermount3; then a
// damaged archive, whose problems are told once. Skipped only where there is no /dev/fuse.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "member_sources.h"
#include "qov_run.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

// The readers convert names to the locale's character set; the names are UTF-8.
const RunOptions Utf8 = Environment({"LC_ALL=C.UTF-8"});

// The device must be both readable and writable by the real user, so a node that exists but cannot
// be opened skips the tests as a missing one does.
bool HaveFuse() {
  return access("/dev/fuse", R_OK | W_OK) == 0;
}

// This is a macro because GTEST_SKIP returns from the function it stands in; inside a helper
// function it would leave only the helper, and the test would go on to mount.
#define SKIP_WITHOUT_FUSE() \
  if (!HaveFuse()) GTEST_SKIP() << "no /dev/fuse here: qov mount is not tested"

// Whether a file system is mounted at `path` (absolute), as this process sees the mounts.
bool IsMountPoint(const std::string& path) {
  // The path must be spelled as the kernel lists it, absolute and with symbolic links resolved,
  // since it is compared as plain text.
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mounts, line)) {
    // The fifth field is the mount point.
    size_t start = 0;
    // Four spaces are stepped over to reach the fifth field: in "36 35 98:0 / /tmp/mnt rw" start
    // ends at the "/" of "/tmp/mnt". A line with fewer fields leaves npos and is passed over.
    for (int field = 0; field < 4 && start != std::string::npos; ++field) {
      start = line.find(' ', start);
      if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) continue;
    // The whole field is compared, not a prefix, so a mount at /tmp/mnt2 does not count as one at
    // /tmp/mnt.
    if (line.compare(start, line.find(' ', start) - start, path) == 0) return true;
  }
  return false;
}

// Unmounts whatever a failed test left mounted.
class MountPoint {
 public:
  // The result of mkdir is not looked at, so a folder that is already there is taken as it is.
  // Tests that mount in a loop rely on this to use one "mnt" again and again.
  explicit MountPoint(std::string path) : path_(std::move(path)) { mkdir(path_.c_str(), 0755); }
  ~MountPoint() {
    // With -z the mount is detached even while a failed test still holds a file open in it. Tests
    // declare the MountPoint after the scratch folder it lies in, so it is destroyed, and
    // unmounted, first.
    if (IsMountPoint(path_)) RunOnPath("fusermount3", {"-uz", path_}, "/");
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Every test of the fixture gets a freshly built archive together with the files restored from it,
// to compare the mount against. The scratch folders are members, so they outlive a MountPoint
// local to a test body.
class MountFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The big member has 5 * 1048576 + 321 = 5243201 bytes, a size that is no multiple of 4096, so
    // its last page is only partly filled.
    sources_ = MemberSources(5 * 1024 * 1024 + 321, 70000);
    // A fatal failure inside the helper returns only from the helper; the wrapper makes SetUp stop
    // too, and then the test body is not run.
    ASSERT_NO_FATAL_FAILURE(BuildAndRestore(sources_, source_, restored_, archive_));
  }

  ScratchDir source_, restored_, work_;
  std::vector<MemberSource> sources_;
  std::string archive_;
};

// One pread at an offset. `got` tells a failure (-1, from open or from pread) apart from the end
// of the file (0), which the returned string, empty in both cases, cannot.
std::string ReadAt(const std::string& path, int64_t offset, size_t count, ssize_t& got) {
  std::string bytes(count, '\0');
  const int fd = open(path.c_str(), O_RDONLY);
  got = fd < 0 ? -1 : pread(fd, bytes.data(), count, offset);
  if (fd >= 0) close(fd);
  // The buffer was made `count` long; it is cut to what was read, so a short read shows no padding
  // zeros.
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

TEST_F(MountFixture, MembersAreFilesThatReadAsDeqovRestoresThem) {
  SKIP_WITHOUT_FUSE();
  MountPoint mount(work_ / "mnt");
  // Without -f the command is expected to return with the file system already up, so the mount is
  // looked for at once, with no waiting.
  const RunResult run = RunQov({"mount", archive_, mount.path()}, work_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(IsMountPoint(mount.path()));

  // find itself turns the escaped \n into a line end. %P is the path below the starting point, so
  // the root of the mount gives an empty name: "d 555 0 ".
  const RunResult find = RunOnPath("find", {".", "-printf", "%y %m %s %P\\n"}, mount.path(), Utf8);
  EXPECT_EQ(find.exitCode, 0) << find.err;
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = find.out.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(find.out.substr(start, end - start));
  }
  // The order in which a folder lists its entries is not fixed. Sorting is by text, not by number,
  // so size 5243201 comes before size 7 in the expected list.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "d 555 0 ",
                       "d 555 0 SUB",
                       "d 555 0 SUB/DEEP",
                       "f 444 0 EMPTY.DAT",
                       "f 444 13 HELLO.TXT",
                       "f 444 5243201 BIG.BIN",
                       "f 444 7 SUB/N1.TXT",
                       "f 444 70000 SUB/DEEP/B.T",
                       "f 444 8 привет.TXT",
                   }));

  struct stat archiveInfo, memberInfo;
  ASSERT_EQ(stat(archive_.c_str(), &archiveInfo), 0);
  for (const MemberSource& file : sources_) {
    SCOPED_TRACE(file.restored);
    const RunResult compare =
        RunOnPath("cmp", {mount / file.restored, restored_ / file.restored}, work_.path(), Utf8);
    EXPECT_EQ(compare.exitCode, 0) << compare.out << compare.err;
    ASSERT_EQ(stat((mount / file.restored).c_str(), &memberInfo), 0);
    // An archive slot as these tests build it holds a name, an offset and a length; time and owner
    // of a member are expected to be those of the archive file.
    EXPECT_EQ(memberInfo.st_mtime, archiveInfo.st_mtime);
    EXPECT_EQ(memberInfo.st_uid, archiveInfo.st_uid);
  }

  // Without -z the unmount fails while anything is still open below the mount point, so success
  // also shows that the readers above have let go.
  const RunResult unmount = RunOnPath("fusermount3", {"-u", mount.path()}, work_.path());
  EXPECT_EQ(unmount.exitCode, 0) << unmount.err;
  EXPECT_FALSE(IsMountPoint(mount.path()));
  // Once unmounted, the folder underneath shows again, and it must be as empty as when it was
  // made.
  EXPECT_EQ(Entries(mount.path()), std::vector<std::string>{});
}

TEST_F(MountFixture, EightReadersAtOnceEachGetTheWholeMember) {
  SKIP_WITHOUT_FUSE();
  MountPoint mount(work_ / "mnt");
  const RunResult run = RunQov({"mount", archive_, mount.path()}, work_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The index relies on the order in which MemberSources gives its members: the third must be
  // BIG.BIN, the file the readers open.
  const std::string& expected = sources_[2].bytes;
  std::atomic<int> right{0};
  std::vector<std::thread> readers;
  for (int reader = 0; reader < 8; ++reader) {
    // `reader` is captured by value because the loop changes it while the threads run. The rest is
    // captured by reference and stays alive until the joins below.
    readers.emplace_back([&, reader] {
      // Each its own piece size, and every other one from the end backwards.
      const size_t piece = 4096 * (reader + 1) + 17 * reader;
      const int fd = open((mount / "BIG.BIN").c_str(), O_RDONLY);
      // A reader that cannot open the file just does not count itself, and the total below 8 fails
      // the test.
      if (fd < 0) return;
      std::string bytes(expected.size(), '\0');
      bool ok = true;
      // Rounded up, so that a partly filled last piece counts: 5243201 bytes in pieces of 4096 are
      // 1281 pieces, the last of 321 bytes.
      const size_t pieces = (expected.size() + piece - 1) / piece;
      for (size_t i = 0; i < pieces && ok; ++i) {
        const size_t index = reader % 2 == 0 ? i : pieces - 1 - i;
        const size_t offset = index * piece;
        const size_t count = std::min(piece, expected.size() - offset);
        // Each piece is asked for no further than the end of the member, so a read that gives
        // fewer bytes than asked is a failure here, not an end of file.
        ok = pread(fd, bytes.data() + offset, count, static_cast<off_t>(offset)) ==
             static_cast<ssize_t>(count);
      }
      close(fd);
      if (ok && bytes == expected) ++right;
    });
  }
  // The joins must come before the count is read and before the locals the threads refer to, and
  // the mount itself, go away.
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(right.load(), 8);
}

TEST_F(MountFixture, ReadsAtAndPastTheEndGiveWhatIsThere) {
  SKIP_WITHOUT_FUSE();
  MountPoint mount(work_ / "mnt");
  const RunResult run = RunQov({"mount", archive_, mount.path()}, work_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string path = mount / "HELLO.TXT";
  ssize_t got = 0;
  // The member is the 13 bytes "Hello, DOS!\r\n": from offset 7 there are 6 left, and offset 13 is
  // exactly the end. Being at or past the end is no error, so `got` is 0 and not -1.
  EXPECT_EQ(ReadAt(path, 7, 100, got), "DOS!\r\n");
  EXPECT_EQ(got, 6);
  EXPECT_EQ(ReadAt(path, 13, 100, got), "");
  EXPECT_EQ(got, 0);
  EXPECT_EQ(ReadAt(path, 1000000, 10, got), "");
  EXPECT_EQ(got, 0);
  EXPECT_EQ(ReadAt(mount / "EMPTY.DAT", 0, 10, got), "");
  EXPECT_EQ(got, 0);
  const std::string& big = sources_[2].bytes;
  // 4096 bytes are asked for where 5 are left, at the end of a member that takes many reads.
  EXPECT_TRUE(ReadAt(mount / "BIG.BIN", big.size() - 5, 4096, got) == big.substr(big.size() - 5));
}

TEST_F(MountFixture, EveryWriteIsRefusedAsOnAReadOnlyFileSystem) {
  SKIP_WITHOUT_FUSE();
  MountPoint mount(work_ / "mnt");
  const RunResult run = RunQov({"mount", archive_, mount.path()}, work_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string file = mount / "HELLO.TXT", other = mount / "NEW";
  // The calls are kept as plain function pointers, to which lambdas without captures convert. Each
  // takes both paths and uses what it needs: `file` is a member that exists, `other` a name that
  // does not.
  struct Attempt {
    const char* what;
    int (*call)(const char* file, const char* other);
  };
  const Attempt attempts[] = {
      {"open for writing", [](const char* f, const char*) { return open(f, O_WRONLY); }},
      {"open for reading and writing", [](const char* f, const char*) { return open(f, O_RDWR); }},
      {"open to truncate", [](const char* f, const char*) { return open(f, O_RDONLY | O_TRUNC); }},
      {"create", [](const char*, const char* o) { return open(o, O_WRONLY | O_CREAT, 0644); }},
      {"mkdir", [](const char*, const char* o) { return mkdir(o, 0755); }},
      {"unlink", [](const char* f, const char*) { return unlink(f); }},
      {"rename", [](const char* f, const char* o) { return rename(f, o); }},
      {"truncate", [](const char* f, const char*) { return truncate(f, 0); }},
      {"chmod", [](const char* f, const char*) { return chmod(f, 0666); }},
      {"symlink", [](const char* f, const char* o) { return symlink(f, o); }},
  };
  for (const Attempt& attempt : attempts) {
    errno = 0;
    const int result = attempt.call(file.c_str(), other.c_str());
    // errno is saved at once, since the string and the close on the next line may change it.
    const int error = errno;
    if (result >= 0 && std::string(attempt.what).rfind("open", 0) == 0) close(result);
    EXPECT_EQ(result, -1) << attempt.what;
    EXPECT_EQ(error, EROFS) << attempt.what << ": " << std::strerror(error);
  }
  EXPECT_EQ(ReadFile(file), "Hello, DOS!\r\n");
  // Refusing is not enough: the archive must still have the bytes of the one it was built from.
  // Comparing inside EXPECT_TRUE keeps megabytes of binary out of a failure message.
  EXPECT_TRUE(ReadFile(archive_) == ReadFile(source_ / "FILES.QOV"));
}

// qov mount -f, running until it is unmounted; its standard error is kept in a file.
class ForegroundMount {
 public:
  ForegroundMount(const std::vector<std::string>& arguments, const std::string& folder,
                  const std::string& mountpoint, const std::string& errFile)
      : mountpoint_(mountpoint) {
    // The argument and environment vectors are made before the fork, so the child has only system
    // calls left to do before execve.
    ExecVectors exec(arguments, {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG="}, QovPath());
    pid_ = fork();
    if (pid_ == 0) {
      const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      // The child leaves through _exit, so it runs none of the test program's exit handlers and
      // does not flush its copied output buffers. 126 means the folder could not be entered, 127
      // that the program could not be started.
      if (chdir(folder.c_str()) != 0) _exit(126);
      execve(exec.program.c_str(), exec.argv.data(), exec.envp.data());
      _exit(127);
    }
  }
  // A test that failed half-way leaves nothing mounted or running.
  ~ForegroundMount() {
    // pid_ is -1 once the child has been reaped or when fork failed. Going on would be wrong then:
    // kill with -1 signals every process the user may signal.
    if (pid_ <= 0) return;
    // Unmounting comes first, so that nothing stays mounted even if the program does not clean up
    // on the signal; Wait then reaps the child.
    if (IsMountPoint(mountpoint_)) RunOnPath("fusermount3", {"-uz", mountpoint_}, "/");
    kill(pid_, SIGTERM);
    Wait();
  }

  // Waits for the mount to appear; false when the program ended first or it takes too long.
  bool WaitForMount() {
    // 1000 rounds of 10 ms give the mount about ten seconds. After that the child is still running
    // and pid_ is kept, so the destructor can end it.
    for (int i = 0; i < 1000; ++i) {
      if (IsMountPoint(mountpoint_)) return true;
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // The child has been reaped here, so its number may be given to another process; -1 keeps
        // Wait and the destructor from using it.
        pid_ = -1;
        // Death by a signal is coded as a shell does it, 128 plus the number: SIGTERM, 15, gives
        // 143.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Only for a child that has not been reaped, that is after WaitForMount gave true and before
  // Wait, because pid_ is -1 otherwise.
  void Signal(int number) { kill(pid_, number); }

  // The exit status, once it has ended.
  int Wait() {
    // Only the first call waits. Later ones, and one after WaitForMount has seen the program end,
    // give the status kept then; it is -1 if no child was started.
    if (pid_ > 0) {
      int status;
      // A signal to the test program can interrupt the wait, which is then simply taken up again.
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
    }
    return exitCode_;
  }

 private:
  std::string mountpoint_;
  pid_t pid_ = -1;
  int exitCode_ = -1;
};

// A little-endian count as the hex pairs Slot() takes.
std::string Le(uint32_t value) {
  char hex[16];
  // The lowest byte goes first: 3300 is 0x0CE4 and gives "E4 0C 00 00", 1000 is 0x03E8 and gives
  // "E8 03 00 00". With the final NUL that is 12 of the 16 characters.
  std::snprintf(hex, sizeof hex, "%02X %02X %02X %02X", value & 0xFF, (value >> 8) & 0xFF,
                (value >> 16) & 0xFF, value >> 24);
  return hex;
}

TEST(QovMount, ADamagedArchiveMountsWithWhatCanBeReadAndItsProblemsToldOnce) {
  SKIP_WITHOUT_FUSE();
  struct Member {
    std::string name;
    std::string bytes;
    uint32_t claimed;
    const char* shownAs;
  };
  // A member's place in this list is its slot number in the warnings. `claimed` is the length
  // written in the slot; only CUT.BIN claims more, 1000, than the 40 bytes it has.
  const std::vector<Member> members = {
      {"..\\EVIL.TXT", "evil", 4, "EVIL.TXT"}, {"SAME", "first", 5, "SAME"},
      {"SAME", "second", 6, "SAME~1"},         {"DIR\\A", "in a folder", 11, "DIR/A"},
      {"same", "third", 5, "same~2"},          {"CUT.BIN", Pattern(40, 3), 1000, "CUT.BIN"},
  };
  std::vector<std::string> slots;
  std::string data;
  for (const Member& member : members) {
    // Members follow the 3300 bytes of directory without gaps: evil is at 3300, first at 3304,
    // second at 3309, and CUT.BIN at 3331, the last, so the archive ends at 3371, inside it.
    slots.push_back(Slot(member.name, Le(3300 + data.size()), Le(member.claimed)));
    data += member.bytes;
  }
  ScratchDir dir;
  WriteFile(dir / "BAD.QOV", Directory(slots) + data);
  MountPoint mount(dir / "mnt");
  ForegroundMount qov({"mount", "-f", "BAD.QOV", "mnt"}, dir.path(), mount.path(), dir / "err.txt");
  ASSERT_TRUE(qov.WaitForMount()) << ReadFile(dir / "err.txt");
  // The warnings must be written before the mount appears, as the file is read right after
  // WaitForMount and has to be complete by then.
  const std::string told = ReadFile(dir / "err.txt");
  EXPECT_EQ(told,
            "qov: BAD.QOV: slot 5: member cut short: the archive ends before its last byte\n"
            "qov: BAD.QOV: slot 0 (..\\EVIL.TXT): the name would leave the folder; shown as "
            "EVIL.TXT\n"
            "qov: BAD.QOV: slot 2 (SAME): an earlier member or folder has the name; shown as "
            "SAME~1\n"
            "qov: BAD.QOV: slot 4 (same): an earlier member or folder has the name; shown as "
            "same~2\n");
  for (const Member& member : members) {
    SCOPED_TRACE(member.shownAs);
    // For CUT.BIN this means the 40 bytes that are there, neither an error nor filling up to the
    // claimed 1000; the size reported must agree.
    EXPECT_TRUE(ReadFile(mount / member.shownAs) == member.bytes);
    EXPECT_EQ(FileSize(mount / member.shownAs), static_cast<long>(member.bytes.size()));
  }
  EXPECT_EQ(Entries(mount.path()),
            (std::vector<std::string>{"CUT.BIN", "DIR", "EVIL.TXT", "SAME", "SAME~1", "same~2"}));
  const RunResult unmount = RunOnPath("fusermount3", {"-u", mount.path()}, dir.path());
  EXPECT_EQ(unmount.exitCode, 0) << unmount.err;
  // Mounted, its warnings told; nothing more said while it was read.
  EXPECT_EQ(qov.Wait(), 0);
  EXPECT_EQ(ReadFile(dir / "err.txt"), told);
}

// The archive cut short while mounted and read: the bytes it lost are an error, never zeros,
// said once; the member it still holds whole reads as before.
TEST(QovMount, AnArchiveCutShortUnderItsReadersFailsTheirReads) {
  SKIP_WITHOUT_FUSE();
  // 100000 is 0x000186A0, hence the length "A0 86 01 00" in the slot. The member starts at 3300 +
  // 12 = 3312, which is "F0 0C 00 00".
  const std::string big = Pattern(100000, 5);
  ScratchDir dir;
  WriteFile(dir / "CUT.QOV", Directory({Slot("A.TXT", "E4 0C 00 00", "0C 00 00 00"),
                                        Slot("B.BIN", "F0 0C 00 00", "A0 86 01 00")}) +
                                 "first member" + big);
  MountPoint mount(dir / "mnt");
  ForegroundMount qov({"mount", "-f", "CUT.QOV", "mnt"}, dir.path(), mount.path(), dir / "err.txt");
  ASSERT_TRUE(qov.WaitForMount()) << ReadFile(dir / "err.txt");
  // One descriptor is opened before the cut and one after it, since both must fail alike. Nothing
  // is read through the early one yet, so no cached page can answer for the lost bytes.
  const int early = open((mount / "B.BIN").c_str(), O_RDONLY);
  ASSERT_GE(early, 0);
  // The directory, the 12 bytes of A.TXT and the first 1000 of B.BIN remain. The reads at 50000
  // are thus far beyond the cut, though inside the length the slot gives.
  ASSERT_EQ(truncate((dir / "CUT.QOV").c_str(), 3300 + 12 + 1000), 0);
  const int late = open((mount / "B.BIN").c_str(), O_RDONLY);
  ASSERT_GE(late, 0);
  for (const int fd : {early, late}) {
    char buffer[4096];
    errno = 0;
    EXPECT_EQ(pread(fd, buffer, sizeof buffer, 50000), -1);
    EXPECT_EQ(errno, EIO) << std::strerror(errno);
    // Both must be closed before the plain fusermount3 -u below, which refuses a mount that is in
    // use.
    close(fd);
  }
  EXPECT_EQ(ReadFile(mount / "A.TXT"), "first member");
  const RunResult unmount = RunOnPath("fusermount3", {"-u", mount.path()}, dir.path());
  EXPECT_EQ(unmount.exitCode, 0) << unmount.err;
  // The file system was up: what went wrong afterwards is told, not in the exit status.
  EXPECT_EQ(qov.Wait(), 0);
  // Two reads failed, through two descriptors, yet a single line is expected.
  EXPECT_EQ(ReadFile(dir / "err.txt"),
            "qov: CUT.QOV: cut short while mounted: reads of the bytes it lost fail\n");
}

// A signal that ends the daemon unmounts its file system first, and then ends it as the signal
// would: no mount point is left behind whose reads fail.
TEST(QovMount, ASignalUnmountsBeforeTheDaemonEnds) {
  SKIP_WITHOUT_FUSE();
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    ScratchDir dir;
    WriteFile(dir / "A.QOV", Directory({Slot("A.TXT", "E4 0C 00 00", "02 00 00 00")}) + "hi");
    MountPoint mount(dir / "mnt");
    ForegroundMount qov({"mount", "-f", "A.QOV", "mnt"}, dir.path(), mount.path(), dir / "err.txt");
    ASSERT_TRUE(qov.WaitForMount()) << ReadFile(dir / "err.txt");
    EXPECT_EQ(ReadFile(mount / "A.TXT"), "hi");
    qov.Signal(number);
    // Wait gives 130 for SIGINT, 143 for SIGTERM and 129 for SIGHUP. The test does not unmount, so
    // the next check shows that the daemon did.
    EXPECT_EQ(qov.Wait(), 128 + number);
    EXPECT_FALSE(IsMountPoint(mount.path()));
    EXPECT_EQ(ReadFile(dir / "err.txt"), "");
  }
}

// README's example goes on past the warnings about two members of one name, and unmounts.
TEST(QovMount, TheReadmeExampleRunsToItsEndOnAnArchiveWithDuplicates) {
  SKIP_WITHOUT_FUSE();
  ScratchDir dir;
  WriteFile(dir / "work.qov", Directory({Slot("SAME", "E4 0C 00 00", "05 00 00 00"),
                                         Slot("SAME", "E9 0C 00 00", "06 00 00 00")}) +
                                  "firstsecond");
  MountPoint mount(dir / "mnt");
  // The folder of the qov under test is put first in PATH, so the shell finds that one. The
  // commands are joined by &&, so a mount that returned non-zero because of its warning would stop
  // the chain before ls.
  const RunResult run = RunTool(
      "/bin/sh",
      {"-c",
       "PATH=" + QovPath().substr(0, QovPath().rfind('/')) +
           ":$PATH; qov mount work.qov mnt && ls mnt && cat mnt/SAME~1 && fusermount3 -u mnt"},
      dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "SAME\nSAME~1\nsecond");
  EXPECT_EQ(run.err,
            "qov: work.qov: slot 1 (SAME): an earlier member or folder has the name; shown as "
            "SAME~1\n");
  EXPECT_FALSE(IsMountPoint(mount.path()));
}

TEST(QovMount, AFolderOfAHundredAndFiftyMembersListsWhole) {
  SKIP_WITHOUT_FUSE();
  std::vector<std::string> slots, names;
  std::string data;
  // 150 slots of 22 bytes fill the 3300 bytes of the directory, so no empty slot marks its end.
  // The three-digit numbers make the order by name the same as the order of the slots.
  for (unsigned i = 0; i < 150; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "FILE%03u.DAT", i);
    names.push_back(name);
    slots.push_back(Slot(name, Le(3300 + i), "01 00 00 00"));
    data += static_cast<char>('A' + i % 26);
  }
  ScratchDir dir;
  WriteFile(dir / "FULL.QOV", Directory(slots) + data);
  MountPoint mount(dir / "mnt");
  const RunResult run = RunQov({"mount", "FULL.QOV", "mnt"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // More entries than one answer to the kernel's readdir holds.
  EXPECT_EQ(Entries(mount.path()), names);
  // The last slot must be there with its own byte: 149 % 26 is 19, and 'A' + 19 is 'T'.
  EXPECT_EQ(ReadFile(mount / "FILE149.DAT"), "T");
  EXPECT_EQ(RunOnPath("fusermount3", {"-u", mount.path()}, dir.path()).exitCode, 0);
}

// This one also runs without /dev/fuse, because each command line must be refused for its own
// reason, with its exact message and exit status 2.
TEST(QovMount, CommandLinesThatMountNothing) {
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {{"mount", "A.QOV"}, "qov: missing mount point operand (see 'qov help mount')\n"},
      {{"mount", "A.QOV", "mnt", "x"}, "qov: extra operand 'x' (see 'qov help mount')\n"},
      {{"mount", "NONE.QOV", "mnt"}, "qov: NONE.QOV: cannot open: No such file or directory\n"},
      {{"mount", "A.QOV", "nowhere"},
       "qov: nowhere: cannot mount here: No such file or directory\n"},
      {{"mount", "A.QOV", "A.QOV"}, "qov: A.QOV: cannot mount here: Not a directory\n"},
      {{"mount", "-o", "charset=NO-SUCH", "A.QOV", "mnt"},
       "qov: unknown code page 'NO-SUCH' (see 'iconv --list')\n"},
      // libfuse's own message, in pieces there, one line here.
      {{"mount", "-o", "nosuch,charset=CP437", "A.QOV", "mnt"},
       "qov: fuse: unknown option(s): `-o nosuch'\n"},
      {{"mount", "-o", "uid=x", "A.QOV", "mnt"},
       "qov: invalid mount option 'uid=x' (see 'qov help mount')\n"},
      {{"mount", "-o", "ro,gid=-1", "A.QOV", "mnt"},
       "qov: invalid mount option 'gid=-1' (see 'qov help mount')\n"},
      {{"mount", "-o", "umask=999", "A.QOV", "mnt"},
       "qov: invalid mount option 'umask=999' (see 'qov help mount')\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    // Every case gets a new folder holding a good archive and an empty "mnt", so only the
    // arguments can be the cause of the refusal.
    ScratchDir dir;
    WriteFile(dir / "A.QOV", Directory({Slot("A.TXT", "E4 0C 00 00", "02 00 00 00")}) + "ok");
    ASSERT_EQ(mkdir((dir / "mnt").c_str(), 0755), 0);
    const RunResult run = RunQov(c.arguments, dir.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(IsMountPoint(dir / "mnt"));
  }
}

// A name is found in any case of its Latin and Cyrillic letters, as extract finds it; a listing
// shows the names as stored, but for a later member whose name differs from an earlier one's
// only in the case of a to z, which is NAME~1 as extract writes it.
TEST(QovMount, LookupsFoldCaseAndListingsShowTheStoredNames) {
  SKIP_WITHOUT_FUSE();
  ScratchDir dir;
  WriteFile(dir / "A.QOV",
            Directory({Slot("TODO", "E4 0C 00 00", "01 00 00 00"),
                       Slot("DATA\\B.BIN", "E5 0C 00 00", "01 00 00 00"),
                       Slot(Hex("8F 90 88 82 85 92") + ".TXT", "E6 0C 00 00", "01 00 00 00"),
                       Slot("CASE", "E7 0C 00 00", "01 00 00 00"),
                       Slot("case", "E8 0C 00 00", "01 00 00 00")}) +
                "tbp12");
  MountPoint mount(dir / "mnt");
  const RunResult run = RunQov({"mount", "A.QOV", "mnt"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Entries(mount.path()),
            (std::vector<std::string>{"CASE", "DATA", "TODO", "case~1", "ПРИВЕТ.TXT"}));
  EXPECT_EQ(Entries(mount / "data"), std::vector<std::string>{"B.BIN"});
  // Each member is one byte of its own, so the byte read tells which member a name led to. Any
  // spelling of "case" leads to the earlier CASE, byte 1; the later one is reached only with its
  // ~1.
  const std::pair<const char*, const char*> lookups[] = {
      {"TODO", "t"},       {"todo", "t"},       {"ToDo", "t"},       {"data/b.bin", "b"},
      {"Data/B.Bin", "b"}, {"привет.txt", "p"}, {"Привет.TXT", "p"}, {"CASE", "1"},
      {"case", "1"},       {"Case", "1"},       {"case~1", "2"},     {"CASE~1", "2"},
  };
  for (const auto& [name, bytes] : lookups) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFile(mount / name), bytes);
  }
  EXPECT_FALSE(FileExists(mount / "todo2"));
  EXPECT_EQ(RunOnPath("fusermount3", {"-u", mount.path()}, dir.path()).exitCode, 0);
}

// -o uid=, gid= and umask= give every file and folder an owner, a group and a mode.
TEST(QovMount, OwnerGroupAndUmaskOptions) {
  SKIP_WITHOUT_FUSE();
  ScratchDir dir;
  WriteFile(dir / "A.QOV", Directory({Slot("SUB\\A.TXT", "E4 0C 00 00", "02 00 00 00")}) + "ok");
  // The mask is octal and is taken from 0444 for files and 0555 for folders: 027 leaves 0440 and
  // 0550, while 0222 takes away bits that were not set. An owner or group not given is expected to
  // be the user's own.
  const struct {
    const char* options;
    uid_t owner;
    gid_t group;
    mode_t file, folder;
  } cases[] = {
      {"uid=1234,gid=5678,umask=027", 1234, 5678, 0440, 0550},
      {"umask=0222", getuid(), getgid(), 0444, 0555},
      {"umask=7,uid=0", 0, getgid(), 0440, 0550},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    MountPoint mount(dir / "mnt");
    const RunResult run = RunQov({"mount", "-o", c.options, "A.QOV", "mnt"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct stat file, folder;
    ASSERT_EQ(stat((mount / "SUB/A.TXT").c_str(), &file), 0);
    ASSERT_EQ(stat((mount / "SUB").c_str(), &folder), 0);
    EXPECT_EQ(file.st_uid, c.owner);
    EXPECT_EQ(file.st_gid, c.group);
    EXPECT_EQ(folder.st_uid, c.owner);
    // The mask drops the file type from st_mode but keeps the set-id and sticky bits, so a stray
    // one of those would fail the comparison.
    EXPECT_EQ(file.st_mode & 07777, c.file);
    EXPECT_EQ(folder.st_mode & 07777, c.folder);
    EXPECT_EQ(RunOnPath("fusermount3", {"-u", mount.path()}, dir.path()).exitCode, 0);
  }
}

// allow_other is for root, and for the others only where /etc/fuse.conf lets them: without it
// the mount is refused before FUSE is asked.
TEST(QovMount, AllowOtherOnlyWhereFuseConfLetsUsersHaveIt) {
  std::ifstream configuration("/etc/fuse.conf");
  for (std::string line; std::getline(configuration, line);) {
    // The line must begin with the word, so one commented out with # does not count. Where the
    // option is allowed, the refusal tested here cannot happen.
    if (line.rfind("user_allow_other", 0) == 0) GTEST_SKIP() << "fuse.conf lets every user";
  }
  const passwd* nobody = getpwnam("nobody");
  // Root may use allow_other anyway, so the command has to run as another user, and only root can
  // switch to one.
  if (geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root to run as nobody";
  ScratchDir dir;
  // The other user must be able to enter the folder and find the archive; otherwise the command
  // would fail for that reason instead.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  WriteFile(dir / "A.QOV", Directory({Slot("A.TXT", "E4 0C 00 00", "02 00 00 00")}) + "ok");
  ASSERT_EQ(mkdir((dir / "mnt").c_str(), 0777), 0);
  RunOptions asNobody;
  asNobody.userId = static_cast<int>(nobody->pw_uid);
  const RunResult run =
      RunQov({"mount", "-o", "allow_other", "A.QOV", "mnt"}, dir.path(), asNobody);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "qov: allow_other needs the line user_allow_other in /etc/fuse.conf\n");
  EXPECT_FALSE(IsMountPoint(dir / "mnt"));
}

TEST(QovMount, TheCodePageOptionNamesTheFiles) {
  SKIP_WITHOUT_FUSE();
  ScratchDir dir;
  // 0x81 is ü in code page 437 and Б in 866.
  WriteFile(dir / "A.QOV", Directory({Slot("\x81.TXT", "E4 0C 00 00", "02 00 00 00")}) + "ok");
  // Without charset=, the code page that qov list guesses too: CP437 for this one name.
  for (const auto& [options, name] : {std::pair<std::vector<std::string>, std::string>{{}, "ü.TXT"},
                                      {{"-o", "charset=CP866"}, "Б.TXT"},
                                      {{"-o", "charset=CP437"}, "ü.TXT"}}) {
    MountPoint mount(dir / "mnt");
    // Options go between the command and its operands, and an empty list leaves plain "mount A.QOV
    // mnt".
    std::vector<std::string> arguments{"mount"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"A.QOV", "mnt"});
    const RunResult run = RunQov(arguments, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Entries(mount.path()), std::vector<std::string>{name});
    EXPECT_EQ(ReadFile(mount / name), "ok");
    // The next round mounts on the same folder with another code page, so this mount has to be
    // gone first.
    EXPECT_EQ(RunOnPath("fusermount3", {"-u", mount.path()}, dir.path()).exitCode, 0);
  }
}

}  // namespace
