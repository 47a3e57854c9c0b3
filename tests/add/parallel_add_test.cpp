// Many adds at once on one archive, new or existing, and extractions running beside them: every
// member is there once and whole, and an extraction only ever restores complete members.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/archive_bytes.h"
#include "support/expectations.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

constexpr int Adders = 50;

std::string NameOf(int k) {
  char name[16];
  std::snprintf(name, sizeof name, "F%02d.BIN", k);
  return name;
}

// F00.BIN to F49.BIN, of 1 to 74 blocks and a tail each, all different.
std::map<std::string, std::string> WriteMembers(const ScratchDir& dir) {
  std::map<std::string, std::string> members;
  for (int k = 0; k < Adders; ++k) {
    members[NameOf(k)] = Pattern(static_cast<size_t>(2000 + k * 3001), static_cast<unsigned>(k));
    WriteFile(dir / NameOf(k), members[NameOf(k)]);
  }
  return members;
}

// Runs the 50 adds at once; gives their exit codes.
std::vector<int> AddAllAtOnce(const ScratchDir& dir) {
  std::vector<int> codes(Adders, -1);
  std::vector<std::thread> threads;
  for (int k = 0; k < Adders; ++k) {
    threads.emplace_back([&, k] {
      codes[k] = RunDeqov({"-a", "arc.qov", NameOf(k)}, dir.path()).exitCode;
    });
  }
  for (std::thread& t : threads) t.join();
  return codes;
}

// Extracts everything into a fresh folder below `dir`; checks each file restored against the
// member of its name; gives the names restored.
std::vector<std::string> ExtractAndCheck(const ScratchDir& dir, const std::string& folder,
                                         const std::map<std::string, std::string>& members,
                                         bool archiveMayBeMissing) {
  mkdir((dir / folder).c_str(), 0755);
  const RunResult run = RunDeqov({"-e", "..\\arc.qov", "*.*"}, dir / folder);
  if (archiveMayBeMissing && run.exitCode == 2 && IsFailureReport(run.out, "002")) return {};
  EXPECT_EQ(run.exitCode, 0) << run.out;
  std::vector<std::string> restored = Entries(dir / folder);
  for (const std::string& name : restored) {
    const auto member = members.find(name);
    if (member == members.end()) {
      ADD_FAILURE() << "restored " << name << ", no member of that name";
    } else if (ReadFile(dir / folder + "/" + name) != member->second) {
      ADD_FAILURE() << name << " restored in " << folder << " is not the whole member";
    }
  }
  return restored;
}

// The archive is `before` (a new Directory when empty) followed by each of `added` once; an
// extraction gives `all` members.
void ExpectEveryMemberOnce(const ScratchDir& dir, const std::map<std::string, std::string>& added,
                           const std::string& before,
                           const std::map<std::string, std::string>& all) {
  const std::string archive = ReadFile(dir / "ARC.QOV");
  size_t total = before.empty() ? 3300 : before.size();
  for (const auto& [name, bytes] : added) total += bytes.size();
  EXPECT_EQ(archive.size(), total) << "the archive holds more or less than every member once";
  if (!before.empty()) {
    EXPECT_TRUE(archive.substr(3300, before.size() - 3300) == before.substr(3300));
  }
  std::vector<std::string> expected;
  for (const auto& [name, bytes] : all) expected.push_back(name);
  EXPECT_EQ(ExtractAndCheck(dir, "ALL", all, false), expected);
}

TEST(ParallelAdds, FiftyIntoANewArchive) {
  ScratchDir dir;
  const auto members = WriteMembers(dir);
  for (int code : AddAllAtOnce(dir)) EXPECT_EQ(code, 0);
  ExpectEveryMemberOnce(dir, members, "", members);
}

TEST(ParallelAdds, FiftyIntoAnExistingArchive) {
  ScratchDir dir;
  const auto members = WriteMembers(dir);
  const std::string before = Directory({Slot("OLD1", "E4 0C 00 00", "03 00 00 00"),
                                        Slot("OLD2", "E7 0C 00 00", "02 00 00 00")}) +
                             "abcde";
  WriteFile(dir / "ARC.QOV", before);
  for (int code : AddAllAtOnce(dir)) EXPECT_EQ(code, 0);
  auto all = members;
  all["OLD1"] = "abc";
  all["OLD2"] = "de";
  ExpectEveryMemberOnce(dir, members, before, all);
}

TEST(ParallelAdds, ExtractionsDuringAddsRestoreOnlyCompleteMembers) {
  ScratchDir dir;
  const auto members = WriteMembers(dir);
  std::atomic<bool> addsDone{false};
  size_t extractions = 0;
  std::thread extractor([&] {
    for (int round = 0; !addsDone || round == 0; ++round) {
      ExtractAndCheck(dir, "X" + std::to_string(round), members, true);
      ++extractions;
    }
  });
  for (int code : AddAllAtOnce(dir)) EXPECT_EQ(code, 0);
  addsDone = true;
  extractor.join();
  EXPECT_GT(extractions, 0u);
  ExpectEveryMemberOnce(dir, members, "", members);
}

}  // namespace
