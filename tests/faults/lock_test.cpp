// Runs on one archive take turns through flock(2): an add waits for every other run on it, a
// listing or an extraction waits for an add. SIGINT while waiting ends the run with 255.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_run.h"
#include "support/archive_bytes.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

// A lock on a file held by the test, as another run would hold it.
class HeldLock {
 public:
  HeldLock(const std::string& path, int operation) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_EQ(flock(fd_, operation), 0) << path;
  }
  ~HeldLock() { Release(); }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

const std::string OneMember = Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00")}) + "abc";
const std::string WithX = Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                                     Slot("X.TXT", "E7 0C 00 00", "02 00 00 00")}) +
                          "abcxy";
const std::string ListingOfOne = "A.TXT" + Zeros(7) + "\r\n";

struct WaitCase {
  const char* what;
  int held;  // LOCK_SH or LOCK_EX
  std::vector<std::string> arguments;
  const char* made;  // the file the run writes
  std::string made_bytes;
};

const WaitCase WaitCases[] = {
    {"add waits for a reader", LOCK_SH, {"-a", "arc.qov", "x.txt"}, "ARC.QOV", WithX},
    {"add waits for an add", LOCK_EX, {"-a", "arc.qov", "x.txt"}, "ARC.QOV", WithX},
    {"listing waits for an add", LOCK_EX, {"-l", "arc.qov", "l.txt"}, "L.TXT", ListingOfOne},
    {"extraction waits for an add", LOCK_EX, {"-e", "arc.qov", "*.*"}, "A.TXT", "abc"},
};

void Prepare(const ScratchDir& dir) {
  WriteFile(dir / "ARC.QOV", OneMember);
  WriteFile(dir / "X.TXT", "xy");
}

// The run of a case, started while the test holds the lock that it needs.
struct Waiting {
  explicit Waiting(const WaitCase& c)
      : lock((Prepare(dir), dir / "ARC.QOV"), c.held),
        child(Spawn(c.arguments, dir.path())),
        waited(AwaitLockWait(child.pid)) {}

  ScratchDir dir;
  HeldLock lock;
  Spawned child;
  bool waited;  // it came to wait for the lock
};

TEST(Lock, RunWaitsUntilTheHolderLetsGo) {
  for (const WaitCase& c : WaitCases) {
    SCOPED_TRACE(c.what);
    Waiting w(c);
    const ScratchDir& dir = w.dir;
    // While it waits, the run has written nothing.
    const std::string during = ReadFile(dir / "ARC.QOV");
    const bool outputMade = std::string(c.made) != "ARC.QOV" && FileExists(dir / c.made);
    w.lock.Release();
    const RunResult run = Finish(w.child);
    ASSERT_TRUE(w.waited) << "the run never waited for the lock";
    EXPECT_TRUE(during == OneMember) << "the archive changed while the run waited";
    EXPECT_FALSE(outputMade) << c.made << " was made while the run waited";
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(ReadFile(dir / c.made) == c.made_bytes) << ToHex(ReadFile(dir / c.made));
  }
}

TEST(Lock, ReadersShareTheArchive) {
  ScratchDir dir;
  Prepare(dir);
  HeldLock lock(dir / "ARC.QOV", LOCK_SH);
  const RunResult list = RunDeqov({"-l", "arc.qov", "l.txt"}, dir.path());
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_TRUE(ReadFile(dir / "L.TXT") == ListingOfOne);
  const RunResult extract = RunDeqov({"-e", "arc.qov", "a.txt"}, dir.path());
  EXPECT_EQ(extract.exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "A.TXT"), "abc");
}

TEST(Lock, InterruptWhileWaitingEndsWith255) {
  for (const WaitCase& c : WaitCases) {
    SCOPED_TRACE(c.what);
    Waiting w(c);
    const ScratchDir& dir = w.dir;
    kill(w.child.pid, SIGINT);
    const RunResult run = Finish(w.child);
    ASSERT_TRUE(w.waited) << "the run never waited for the lock";
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(ReadFile(dir / "ARC.QOV") == OneMember) << "the archive changed";
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"ARC.QOV", "X.TXT"}));
  }
}

}  // namespace
