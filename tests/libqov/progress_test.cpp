// The progress function: what an add and an extraction report, a cancel at any point of an add
// undoing it, and a signal that interrupts an add's waits asking whether to go on.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "libqov/libqov_support.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

using Reports = std::vector<std::pair<uint64_t, uint64_t>>;

// What the progress function was told; the call with index `cancelAt` cancels, and so does
// every call once `cancel` is set.
struct Calls {
  // The (done, total) pair of each call, in order. The thread that runs the add appends without a
  // lock, so another thread may look only after joining it.
  Reports seen;
  // SIZE_MAX is an index that no call reaches, so by default no single call cancels.
  size_t cancelAt = SIZE_MAX;
  // Atomic because a test may set it while the add runs in another thread.
  std::atomic<bool> cancel{false};
  // Repeats the size of `seen` as an atomic, for a thread that follows the calls while the vector
  // still grows.
  std::atomic<size_t> count{0};
};

// Handed to qov_set_progress with a Calls as the context; a return other than 0 asks the library
// to cancel.
int Record(void* context, uint64_t done, uint64_t total) {
  auto* calls = static_cast<Calls*>(context);
  calls->seen.emplace_back(done, total);
  ++calls->count;
  // This call is already in `seen`, so its index is the size less one: with cancelAt 1, the second
  // call makes the size 2 and returns 1.
  return calls->seen.size() - 1 == calls->cancelAt || calls->cancel ? 1 : 0;
}

// A.TXT "a".
const std::string OneMember = Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00")}) + "a";

// A regular file of 300000 bytes goes in blocks of 262144.
const Reports ThreeHundredThousand = {{0, 300000}, {262144, 300000}, {300000, 300000}};

TEST(Progress, AnAddReportsBeforeItWritesAndAfterEachBlock) {
  // In the second round A.QOV does not exist, and QOV_CREATE lets the add make it.
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "an existing archive" : "a new archive");
    ScratchDir dir;
    if (existing) WriteFile(dir / "A.QOV", OneMember);
    WriteFile(dir / "SRC", Pattern(300000, 1));
    Handle handle(dir / "A.QOV", QOV_UPDATE | QOV_CREATE);
    Calls calls;
    ASSERT_EQ(qov_set_progress(handle.get(), Record, &calls), QOV_OK);
    ASSERT_EQ(qov_add_path(handle.get(), (dir / "SRC").c_str(), "B", 0, nullptr), QOV_OK);
    // Three calls: 0 before the first byte, 262144 after a full block, 300000 after the remaining
    // 37856 bytes.
    EXPECT_EQ(calls.seen, ThreeHundredThousand);
  }
}

TEST(Progress, ACancelAtAnyPointUndoesTheAdd) {
  for (const bool existing : {true, false}) {
    // The last round cancels at the report of 300000 out of 300000, so an add is undone even when
    // no bytes remain to be copied.
    for (size_t cancelAt = 0; cancelAt < ThreeHundredThousand.size(); ++cancelAt) {
      SCOPED_TRACE((existing ? "an existing archive, call " : "a new archive, call ") +
                   std::to_string(cancelAt));
      ScratchDir dir;
      if (existing) WriteFile(dir / "A.QOV", OneMember);
      WriteFile(dir / "SRC", Pattern(300000, 1));
      Handle handle(dir / "A.QOV", QOV_UPDATE | QOV_CREATE);
      Calls calls;
      calls.cancelAt = cancelAt;
      ASSERT_EQ(qov_set_progress(handle.get(), Record, &calls), QOV_OK);
      EXPECT_EQ(qov_add_path(handle.get(), (dir / "SRC").c_str(), "B", 0, nullptr), QOV_ECANCELED);
      // The cancelling call is the last one: no report follows it.
      EXPECT_EQ(calls.seen.size(), cancelAt + 1);
      if (existing) {
        // Comparing inside EXPECT_TRUE keeps GoogleTest from printing both files when they differ.
        EXPECT_TRUE(ReadFile(dir / "A.QOV") == OneMember) << "the archive changed";
      } else {
        // Only the source remains, so neither the new archive nor a temporary file is left in the
        // folder.
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"SRC"});
      }
      // The handle goes on as if the cancelled add had never been.
      ASSERT_EQ(qov_set_progress(handle.get(), nullptr, nullptr), QOV_OK);
      WriteFile(dir / "C", "cc");
      ASSERT_EQ(qov_add_path(handle.get(), (dir / "C").c_str(), "C", 0, nullptr), QOV_OK);
      // C takes the slot and the offset that B would have had: slot 1 at 3301 (0x0CE5), right
      // behind the "a", or slot 0 at 3300 in a new archive. A slot or bytes left by the cancelled
      // add would shift it.
      const std::string after = existing
                                    ? Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                                                 Slot("C", "E5 0C 00 00", "02 00 00 00")}) +
                                          "acc"
                                    : Directory({Slot("C", "E4 0C 00 00", "02 00 00 00")}) + "cc";
      EXPECT_TRUE(ReadFile(dir / "A.QOV") == after) << "the next add";
    }
  }
}

TEST(Progress, FromAPipeTheTotalIsUnknown) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", OneMember);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const std::string bytes = Pattern(20000, 2);
  ASSERT_EQ(write(pipeFds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // With the write end closed, the add meets the end of the input after 20000 bytes instead of
  // waiting for more.
  close(pipeFds[1]);
  Handle handle(dir / "A.QOV", QOV_UPDATE);
  Calls calls;
  ASSERT_EQ(qov_set_progress(handle.get(), Record, &calls), QOV_OK);
  EXPECT_EQ(qov_add_fd(handle.get(), pipeFds[0], "P", 0, nullptr), QOV_OK);
  close(pipeFds[0]);
  // A total of 0 stands for unknown. The blocks are smaller than those of a regular file: 16384
  // bytes, then the remaining 3616.
  EXPECT_EQ(calls.seen, (Reports{{0, 0}, {16384, 0}, {20000, 0}}));
}

TEST(Progress, AnExtractionReportsEachBlockAndCanBeCancelled) {
  ScratchDir dir;
  const std::string member = Pattern(40000, 3);
  WriteFile(dir / "A.QOV", Directory({Slot("M", "E4 0C 00 00", "40 9C 00 00")}) + member);
  Handle handle(dir / "A.QOV", QOV_READ);
  for (const size_t cancelAt : {SIZE_MAX, size_t{1}}) {
    SCOPED_TRACE(cancelAt == 1 ? "cancelled at the second block" : "to its end");
    Calls calls;
    calls.cancelAt = cancelAt;
    // The handle outlives the Calls of a round, so each round must hand over its own before it
    // extracts.
    ASSERT_EQ(qov_set_progress(handle.get(), Record, &calls), QOV_OK);
    // O_TRUNC matters in the second round: without it, bytes of the first round's 40000 would
    // remain behind the 32768 written.
    const int fd = open((dir / "OUT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(qov_extract_fd(handle.get(), 0, fd), cancelAt == 1 ? QOV_ECANCELED : QOV_OK);
    close(fd);
    // Unlike an add, an extraction makes no call with 0 done; its first report follows the first
    // block.
    const Reports all = {{16384, 40000}, {32768, 40000}, {40000, 40000}};
    EXPECT_EQ(calls.seen, cancelAt == 1 ? Reports(all.begin(), all.begin() + 2) : all);
    // A cancelled extraction keeps what it has written: the two blocks reported, 32768 bytes, stay
    // in the output.
    EXPECT_TRUE(ReadFile(dir / "OUT") == member.substr(0, cancelAt == 1 ? 32768 : 40000));
  }
}

// SIGUSR1 interrupts the calls of the thread it is sent to, while this lives.
class InterruptingSignal {
 public:
  // The handler does nothing but has to exist: by default SIGUSR1 ends the process, and an ignored
  // signal interrupts no call. The zeroed flags leave out SA_RESTART, so a blocked call returns
  // with EINTR instead of resuming.
  InterruptingSignal() {
    struct sigaction action = {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &previous_);
  }
  // Runs after the thread is joined, so no signal sent to it can still arrive under the restored
  // action.
  ~InterruptingSignal() { sigaction(SIGUSR1, &previous_, nullptr); }

  // Sends the signal to `thread` until `done`: a signal that comes before the thread waits
  // interrupts nothing, the next one does.
  static void SendUntil(std::thread& thread, const std::atomic<bool>& done) {
    // The thread must not be joined before this returns, since pthread_kill needs a valid handle.
    while (!done) {
      pthread_kill(thread.native_handle(), SIGUSR1);
      usleep(1000);
    }
  }

 private:
  struct sigaction previous_ = {};
};

TEST(Progress, ASignalDuringTheWaitForTheLockAsksIt) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", OneMember);
  WriteFile(dir / "SRC", "bbbbb");
  Handle handle(dir / "A.QOV", QOV_UPDATE);
  // Another open file, so another lock: the add waits for it.
  const int holder = open((dir / "A.QOV").c_str(), O_RDONLY);
  // Held until `holder` is closed, which happens only after the join, so the add never gets the
  // lock.
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  Calls calls;
  // Set from the start, so the first question, whenever the signal brings it, is answered with a
  // cancel.
  calls.cancel = true;
  ASSERT_EQ(qov_set_progress(handle.get(), Record, &calls), QOV_OK);
  InterruptingSignal signal;
  std::atomic<bool> done{false};
  int status = QOV_OK;
  std::thread adder([&] {
    status = qov_add_path(handle.get(), (dir / "SRC").c_str(), "B", 0, nullptr);
    // Set last, as it stops the signals; `status` is a plain int because it is read only after the
    // join.
    done = true;
  });
  InterruptingSignal::SendUntil(adder, done);
  adder.join();
  close(holder);
  EXPECT_EQ(status, QOV_ECANCELED);
  EXPECT_EQ(calls.seen, (Reports{{0, 5}}));
  EXPECT_TRUE(ReadFile(dir / "A.QOV") == OneMember) << "the archive changed";
}

TEST(Progress, ASignalDuringTheWaitForBytesAsksIt) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", OneMember);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // The write end stays open until after the join, so the add waits for more bytes rather than
  // meeting the end of the input.
  ASSERT_EQ(write(pipeFds[1], "0123456789", 10), 10);
  Handle handle(dir / "A.QOV", QOV_UPDATE);
  Calls calls;
  ASSERT_EQ(qov_set_progress(handle.get(), Record, &calls), QOV_OK);
  InterruptingSignal signal;
  std::atomic<bool> done{false};
  int status = QOV_OK;
  std::thread adder([&] {
    status = qov_add_fd(handle.get(), pipeFds[0], "P", 0, nullptr);
    done = true;
  });
  // Once the ten bytes are in, the add waits for more, which never come.
  while (calls.count < 2 && !done) usleep(1000);
  calls.cancel = true;
  InterruptingSignal::SendUntil(adder, done);
  adder.join();
  close(pipeFds[0]);
  close(pipeFds[1]);
  EXPECT_EQ(status, QOV_ECANCELED);
  // The third pair repeats the second: it comes from the interrupted wait, with no new bytes
  // since.
  EXPECT_EQ(calls.seen, (Reports{{0, 0}, {10, 0}, {10, 0}}));
  EXPECT_TRUE(ReadFile(dir / "A.QOV") == OneMember) << "the archive changed";
}

// A null function, by contrast, is accepted and takes the progress function off the handle.
TEST(Progress, RefusesNoHandle) {
  EXPECT_EQ(qov_set_progress(nullptr, Record, nullptr), QOV_EINVAL);
}

}  // namespace
