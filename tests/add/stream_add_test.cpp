// Files to add that say nothing of their length: a pipe, a FIFO, a file of /proc whose length
// reads 0. Each is read to its end, and its member holds what came.

#include <fcntl.h>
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

enum class Source { StandardInput, Fifo, Proc };

struct StreamCase {
  const char* what;
  Source source;
  const char* argument;
  const char* storedName;
};

// 5000 bytes: more than a block, so that the copy takes several reads.
const std::string Sent = Pattern(5000, 6);

// Runs the add of `c` in `dir`; gives the run and the bytes the source delivered.
RunResult AddFrom(const StreamCase& c, const ScratchDir& dir, std::string& delivered) {
  const std::vector<std::string> add = {"-a", "arc.qov", c.argument};
  RunOptions options;
  switch (c.source) {
    case Source::StandardInput:
      delivered = Sent;
      options.input = Sent;
      return RunDeqov(add, dir.path(), options);
    case Source::Proc:
      delivered = ReadFile(c.argument);
      return RunDeqov(add, dir.path());
    case Source::Fifo: {
      // The bytes wait in the FIFO, held open by a reader of the test's own, with no writer
      // left: the add reads them and then its end.
      delivered = Sent;
      EXPECT_EQ(mkfifo((dir / "FIFO").c_str(), 0644), 0);
      const int reader = open((dir / "FIFO").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      const int writer = open((dir / "FIFO").c_str(), O_WRONLY);
      EXPECT_EQ(write(writer, Sent.data(), Sent.size()), static_cast<ssize_t>(Sent.size()));
      close(writer);
      const RunResult run = RunDeqov(add, dir.path());
      close(reader);
      return run;
    }
  }
  return {};
}

TEST(StreamAdd, AFileWithoutALengthIsReadToItsEnd) {
  const StreamCase cases[] = {
      {"a pipe on standard input", Source::StandardInput, "/dev/stdin", "/DEV/STDIN"},
      {"a FIFO", Source::Fifo, "fifo", "FIFO"},
      {"a file of /proc", Source::Proc, "/proc/version", "/PROC/VERSION"},
  };
  for (const StreamCase& c : cases) {
    for (const bool append : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (append ? ", append" : ", new archive"));
      ScratchDir dir;
      if (append) WriteFile(dir / "ARC.QOV", Start);
      std::string delivered;
      ExpectSilentSuccess(AddFrom(c, dir, delivered));
      ASSERT_GT(delivered.size(), 0u);
      const uint32_t size = static_cast<uint32_t>(delivered.size());
      const std::string expected =
          append ? Directory({FirstSlot, Slot(c.storedName, 3303, size)}) + "abc" + delivered
                 : Directory({Slot(c.storedName, 3300, size)}) + delivered;
      const std::string archive = ReadFile(dir / "ARC.QOV");
      EXPECT_EQ(ToHex(archive.substr(0, 44)), ToHex(expected.substr(0, 44)));
      EXPECT_TRUE(archive == expected) << "the member's bytes differ";
    }
  }
}

// B.TXT claims up to 2^31 - 12 bytes, so a new member there has room for 11.
const std::string NearTheLimit = Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                                            Slot("B.TXT", "E4 0C 00 00", "10 F3 FF 7F")}) +
                                 "a";

TEST(StreamAdd, APipeThatHoldsMoreThanTheLimitLeavesTheArchiveAsItWas) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", NearTheLimit);
  RunOptions options;
  options.input = "0123456789AB";  // 12 bytes
  const RunResult run = RunDeqov({"-a", "arc.qov", "/dev/stdin"}, dir.path(), options);
  ExpectFailure(run, "215");
  EXPECT_EQ(ReportLocation(run.out), "0000:10E0");
  EXPECT_EQ(ToHex(ReadFile(dir / "ARC.QOV")), ToHex(NearTheLimit));
}

TEST(StreamAdd, APipeThatFillsTheRoomToTheLimitIsStored) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", NearTheLimit);
  RunOptions options;
  options.input = "0123456789A";  // 11 bytes
  ExpectSilentSuccess(RunDeqov({"-a", "arc.qov", "/dev/stdin"}, dir.path(), options));
  EXPECT_EQ(ToHex(ReadRange(dir / "ARC.QOV", 44, 22)),
            ToHex(Slot("/DEV/STDIN", "F4 FF FF 7F", "0B 00 00 00")));
  EXPECT_EQ(FileSize(dir / "ARC.QOV"), 0x7FFFFFFFL);
  EXPECT_EQ(ReadRange(dir / "ARC.QOV", 0x7FFFFFF4L, 11), "0123456789A");
}

}  // namespace
