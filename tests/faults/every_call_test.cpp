// Each command runs again and again with the 1st, 2nd, 3rd ... call of its seam failing with
// EIO, until a run meets no such call. Whichever call fails, the run ends with a well-formed
// FailureReport whose code is its exit code, or succeeds where the program goes on without that
// call, and leaves only what a user may rely on: a listing or an extraction never changes the
// archive, what it writes is a prefix of the right bytes, a failed first add leaves no partial
// archive, a failed append leaves the archive as it was, and after it a further add and an
// extraction give every earlier member back whole.

#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "every_call.h"
#include "support/expectations.h"

namespace {

const std::string Further = Pattern(700, 9);  // N.BIN, added after a failed append

// What deqov leaves a user may rely on, and how it ends: a run that fails ends with a
// well-formed FailureReport whose code is its exit code, and says nothing on standard error.
void EveryDeqovCallFails(const std::vector<std::string>& arguments, const Prepare& prepare,
                         const std::function<void(const ScratchDir&, bool)>& check) {
  EveryCallFails(
      DEQOV_FAULTY, arguments, prepare, [&](const ScratchDir& dir, const RunResult& run) {
        FailureReport report;
        if (run.exitCode == 0) {
          EXPECT_EQ(run.out, "");
        } else if (ParseFailureReport(run.out, report)) {
          EXPECT_EQ(std::stoi(report.code), run.exitCode);
        } else {
          ADD_FAILURE() << "exit code " << run.exitCode << " without a report: " << ToHex(run.out);
        }
        EXPECT_EQ(run.err, "");
        check(dir, run.exitCode == 0);
      });
}

void PutFixture(const ScratchDir& dir) {
  WriteFile(dir / "A.QOV", Fixture);
}

TEST(EveryCallFails, NewArchive) {
  EveryDeqovCallFails(
      {"-a", "a.qov", "m.bin"}, [](const ScratchDir& dir) { WriteFile(dir / "M.BIN", Member); },
      [](const ScratchDir& dir, bool succeeded) {
        EXPECT_TRUE(ReadFile(dir / "M.BIN") == Member);
        ExpectEntriesAmong(dir.path(), {"A.QOV", "M.BIN"});
        // The archive is there whole once it has its name, even when closing it then fails.
        if (FileExists(dir / "A.QOV") || succeeded) {
          EXPECT_TRUE(FileExists(dir / "A.QOV") && ReadFile(dir / "A.QOV") == NewArchive)
              << "a partial archive";
        }
      });
}

TEST(EveryCallFails, Append) {
  EveryDeqovCallFails(
      {"-a", "a.qov", "m.bin"},
      [](const ScratchDir& dir) {
        PutFixture(dir);
        WriteFile(dir / "M.BIN", Member);
        WriteFile(dir / "N.BIN", Further);
      },
      [](const ScratchDir& dir, bool succeeded) {
        EXPECT_TRUE(ReadFile(dir / "M.BIN") == Member);
        ExpectEntriesAmong(dir.path(), {"A.QOV", "M.BIN", "N.BIN"});
        // A failed append is undone: the archive is as it was, or (when only closing failed)
        // complete.
        const std::string archive = ReadFile(dir / "A.QOV");
        std::string complete = Fixture + Member;
        complete.replace(66, 22, AppendedSlot);
        EXPECT_TRUE(archive == complete || (!succeeded && archive == Fixture))
            << archive.size() << " bytes, slot 3 " << ToHex(archive.substr(66, 22));

        // A further add and an extraction of all give every member that was there before
        // whole; the one whose add failed holds its own bytes and zero bytes, no other's.
        ExpectSilentSuccess(RunDeqov({"-a", "a.qov", "n.bin"}, dir.path()));
        ASSERT_EQ(mkdir((dir / "OUT").c_str(), 0755), 0);
        ExpectSilentSuccess(RunDeqov({"-e", "..\\a.qov", "*.*"}, dir / "OUT"));
        EXPECT_EQ(ReadFile(dir / "OUT/A.TXT"), "abc");
        EXPECT_TRUE(ReadFile(dir / "OUT/B.TXT") == MemberB);
        EXPECT_EQ(ReadFile(dir / "OUT/C.TXT"), "");
        EXPECT_TRUE(ReadFile(dir / "OUT/N.BIN") == Further);
        if (FileExists(dir / "OUT/M.BIN")) {
          const std::string restored = ReadFile(dir / "OUT/M.BIN");
          EXPECT_EQ(restored.size(), Member.size());
          size_t same = 0;
          while (same < restored.size() && restored[same] == Member[same]) ++same;
          EXPECT_TRUE(restored.substr(same) == Zeros(restored.size() - same))
              << "M.BIN holds another member's bytes from byte " << same;
        }
        ExpectEntriesAmong(dir / "OUT", {"A.TXT", "B.TXT", "C.TXT", "M.BIN", "N.BIN"});
      });
}

TEST(EveryCallFails, List) {
  const std::string listing = std::string("A.TXT\0\0\0\0\0\0\0\r\n", 14) +
                              std::string("B.TXT\0\0\0\0\0\0\0\r\n", 14) +
                              std::string("C.TXT\0\0\0\0\0\0\0\r\n", 14);
  EveryDeqovCallFails({"-l", "a.qov", "l.txt"}, PutFixture,
                      [&](const ScratchDir& dir, bool succeeded) {
                        EXPECT_TRUE(ReadFile(dir / "A.QOV") == Fixture) << "the archive changed";
                        ExpectNoneOrPrefix(dir / "L.TXT", listing, succeeded);
                        ExpectEntriesAmong(dir.path(), {"A.QOV", "L.TXT"});
                      });
}

TEST(EveryCallFails, ExtractAll) {
  EveryDeqovCallFails({"-e", "a.qov", "*.*"}, PutFixture,
                      [](const ScratchDir& dir, bool succeeded) {
                        EXPECT_TRUE(ReadFile(dir / "A.QOV") == Fixture) << "the archive changed";
                        ExpectNoneOrPrefix(dir / "A.TXT", "abc", succeeded);
                        ExpectNoneOrPrefix(dir / "B.TXT", MemberB, succeeded);
                        ExpectNoneOrPrefix(dir / "C.TXT", "", succeeded);
                        ExpectEntriesAmong(dir.path(), {"A.QOV", "A.TXT", "B.TXT", "C.TXT"});
                      });
}

TEST(EveryCallFails, ExtractOne) {
  EveryDeqovCallFails({"-e", "a.qov", "b"}, PutFixture, [](const ScratchDir& dir, bool succeeded) {
    EXPECT_TRUE(ReadFile(dir / "A.QOV") == Fixture) << "the archive changed";
    ExpectNoneOrPrefix(dir / "B.TXT", MemberB, succeeded);
    ExpectEntriesAmong(dir.path(), {"A.QOV", "B.TXT"});
  });
}

}  // namespace
