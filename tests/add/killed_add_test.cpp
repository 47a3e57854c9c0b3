// Appends cut short, by deqov and by qov add. kill -9 in the middle: the new slot claims nothing
// until all of the member's bytes are in, so the member comes back whole or empty, never as the
// bytes that came followed by zero bytes, and every other member stays whole. A file size limit:
// the append is undone, the archive left byte for byte as it was.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/archive_bytes.h"
#include "support/expectations.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

const std::string FirstSlot = Slot("A.TXT", "E4 0C 00 00", "03 00 00 00");
const std::string Start = Directory({FirstSlot}) + "abc";  // 3303 bytes
constexpr size_t Chunk = 65536;
const std::string Bytes = Pattern(40 * Chunk, 8);
const std::string N = Pattern(1000, 9);

// Waits until the archive holds the slot PIPE and `length` bytes, for a generous while at most.
bool AwaitArchive(const std::string& path, long length) {
  for (int i = 0; i < 60000; ++i) {
    if (FileSize(path) >= length && ReadRange(path, 22, 4) == "PIPE") return true;
    usleep(1000);
  }
  return false;
}

// qov test tells of the bytes that a killed add left behind its empty member.
void ExpectInterruptedAddTold(const ScratchDir& dir, bool left) {
  RunOptions options;
  options.program = QOV_BINARY;
  options.environment = {"LANGUAGE=", "LC_ALL=C"};
  const RunResult test = RunDeqov({"test", "ARC.QOV"}, dir.path(), options);
  EXPECT_EQ(test.exitCode, left ? 1 : 0) << test.out;
  EXPECT_EQ(test.out.find("an add was interrupted") != std::string::npos, left) << test.out;
}

struct KillCase {
  const char* what;
  size_t chunks;  // sent and stored before the kill
  bool allSent;   // every byte sent and the FIFO closed: the add may complete before the kill
};

void KilledAppend(const std::string& program, const KillCase& c) {
  // An add that ends early makes the writes below fail instead of ending the test.
  signal(SIGPIPE, SIG_IGN);
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", Start);
  WriteFile(dir / "N.BIN", N);
  // The file to add is a FIFO that the test writes, so that the add waits for each piece. The
  // test's own reader, which never reads, keeps the writes from failing until the add opens it.
  ASSERT_EQ(mkfifo((dir / "PIPE").c_str(), 0644), 0);
  const int reader = open((dir / "PIPE").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int writer = open((dir / "PIPE").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  RunOptions options;
  options.program = program;
  Spawned child = Spawn(program.empty() ? std::vector<std::string>{"-a", "arc.qov", "pipe"}
                                        : std::vector<std::string>{"add", "ARC.QOV", "PIPE"},
                        dir.path(), options);
  const size_t sent = c.allSent ? Bytes.size() : c.chunks * Chunk;
  for (size_t done = 0; done < sent;) {
    const ssize_t put = write(writer, Bytes.data() + done, std::min(Chunk, sent - done));
    ASSERT_GT(put, 0);
    done += static_cast<size_t>(put);
  }
  if (c.allSent) close(writer);
  const bool reached = c.allSent || AwaitArchive(dir / "ARC.QOV", 3303 + static_cast<long>(sent));
  kill(child.pid, SIGKILL);
  const RunResult run = Finish(child);
  if (!c.allSent) close(writer);
  close(reader);
  ASSERT_TRUE(reached) << "the add never stored the bytes sent";

  const std::string archive = ReadFile(dir / "ARC.QOV");
  const std::string slot = archive.substr(22, 22);
  const bool complete = slot == Slot("PIPE", 3303, static_cast<uint32_t>(sent));
  if (!c.allSent || !complete) {
    EXPECT_EQ(run.exitCode, 128 + SIGKILL);
    EXPECT_EQ(ToHex(slot), ToHex(Slot("PIPE", "E7 0C 00 00", "00 00 00 00")));
  }
  EXPECT_TRUE(archive.substr(0, 22) == FirstSlot && archive.substr(44, 3256) == Zeros(3256));
  EXPECT_TRUE(archive.substr(3300) == "abc" + Bytes.substr(0, archive.size() - 3303))
      << "the bytes behind the old end are not those sent";
  ExpectInterruptedAddTold(dir, !complete && archive.size() > 3303);

  // A further add goes behind everything; then every member comes back whole or empty.
  ExpectSilentSuccess(RunDeqov({"-a", "arc.qov", "n.bin"}, dir.path()));
  ASSERT_EQ(mkdir((dir / "OUT").c_str(), 0755), 0);
  ExpectSilentSuccess(RunDeqov({"-e", "..\\arc.qov", "*.*"}, dir / "OUT"));
  EXPECT_EQ(ReadFile(dir / "OUT/A.TXT"), "abc");
  EXPECT_TRUE(ReadFile(dir / "OUT/N.BIN") == N);
  const std::string restored = ReadFile(dir / "OUT/PIPE");
  EXPECT_TRUE(complete ? restored == Bytes.substr(0, sent) : restored.empty())
      << "PIPE came back as " << restored.size() << " bytes";
}

const KillCase Cases[] = {
    {"before any byte came", 0, false}, {"after one piece", 1, false}, {"after 8 pieces", 8, false},
    {"after 40 pieces", 40, false},     {"as the add ends", 0, true},
};

TEST(KilledAdd, Deqov) {
  for (const KillCase& c : Cases) {
    SCOPED_TRACE(c.what);
    KilledAppend("", c);
  }
}

TEST(KilledAdd, QovAdd) {
  for (const KillCase& c : Cases) {
    SCOPED_TRACE(c.what);
    KilledAppend(QOV_BINARY, c);
  }
}

// qov add of a regular file, killed at the write at each point: its slot, a block of its bytes,
// the DataSize that completes it. With no progress line to show, the library copies in pieces
// of 256 KiB.
TEST(KilledAdd, QovAddOfARegularFile) {
  const std::string big = Bytes.substr(0, 32 * Chunk);  // 8 pieces of 256 KiB
  const std::string bigSlot = Slot("BIG.DAT", "E7 0C 00 00", "00 00 00 00");
  struct Case {
    const char* what;
    long offset;    // of the write the kill comes at
    bool slot;      // BIG.DAT's slot is written
    size_t stored;  // of its bytes
  } const cases[] = {
      {"at the slot", 22, false, 0},
      {"at the first piece", 3303, true, 0},
      {"in the middle", 3303 + 4 * 262144, true, 4 * 262144},
      {"at the last piece", 3303 + 7 * 262144, true, 7 * 262144},
      {"at the DataSize, every byte in", 40, true, big.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", Start);
    WriteFile(dir / "BIG.DAT", big);
    WriteFile(dir / "N.BIN", N);
    RunOptions options;
    options.program = KILLED_AT_WRITE;
    const RunResult run = RunDeqov(
        {std::to_string(c.offset), QOV_BINARY, "add", "ARC.QOV", "BIG.DAT"}, dir.path(), options);
    EXPECT_EQ(run.exitCode, 128 + SIGSYS);
    std::string expected = Start;
    if (c.slot) expected.replace(22, 22, bigSlot);
    expected += big.substr(0, c.stored);
    const std::string archive = ReadFile(dir / "ARC.QOV");
    EXPECT_EQ(ToHex(archive.substr(0, 44)), ToHex(expected.substr(0, 44)));
    EXPECT_TRUE(archive == expected) << archive.size() << " bytes";
    ExpectInterruptedAddTold(dir, c.stored > 0);

    ExpectSilentSuccess(RunDeqov({"-a", "arc.qov", "n.bin"}, dir.path()));
    ASSERT_EQ(mkdir((dir / "OUT").c_str(), 0755), 0);
    ExpectSilentSuccess(RunDeqov({"-e", "..\\arc.qov", "*.*"}, dir / "OUT"));
    EXPECT_EQ(ReadFile(dir / "OUT/A.TXT"), "abc");
    EXPECT_TRUE(ReadFile(dir / "OUT/N.BIN") == N);
    EXPECT_EQ(FileExists(dir / "OUT/BIG.DAT"), c.slot);
    if (c.slot) {
      EXPECT_EQ(FileSize(dir / "OUT/BIG.DAT"), 0) << "a member of bytes that were never stored";
    }
  }
}

TEST(CutShortAdd, AFileSizeLimitLeavesTheArchiveAsItWas) {
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> arguments;
    int exitCode;
  } const cases[] = {
      {"deqov", "", {"-a", "arc.qov", "big.dat"}, 101},
      {"qov add", QOV_BINARY, {"add", "ARC.QOV", "BIG.DAT"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", Start);
    WriteFile(dir / "BIG.DAT", Bytes.substr(0, 100000));
    RunOptions options;
    options.program = c.program;
    options.fileSizeLimit = 20000;
    const RunResult run = RunDeqov(c.arguments, dir.path(), options);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_EQ(ToHex(ReadFile(dir / "ARC.QOV")), ToHex(Start));
  }
}

}  // namespace
