// The location in a FailureReport belongs to the check site: the same site prints the same
// location in every run, two sites print two locations.

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "fault_run.h"
#include "support/scratch.h"

namespace {

// Adds a 5000-byte M.BIN to a new archive with `fault` planned; gives the location
// ("0000:XXXX") its FailureReport prints.
std::string LocationOf(const Fault& fault) {
  ScratchDir dir;
  WriteFile(dir / "M.BIN", std::string(5000, 'm'));
  const RunResult run = RunWithFaults({"-a", "a.qov", "m.bin"}, dir.path(), fault);
  EXPECT_EQ(run.out.size(), 33u) << run.out;
  return run.out.size() == 33 ? run.out.substr(21, 9) : run.out;
}

TEST(ReportLocation, SameSiteSameLocationOtherSiteOther) {
  // The slot write, the write of the free slots and a block write of the copy.
  const std::string slot = LocationOf({"write", 1, 1, ENOSPC, nullptr, nullptr});
  const std::string freeSlots = LocationOf({"write", 2, 1, ENOSPC, nullptr, nullptr});
  const std::string block = LocationOf({"write", 3, 1, ENOSPC, nullptr, nullptr});
  // The same block write fails for another reason and at another block.
  const std::string laterBlock = LocationOf({"write", 4, 1, EIO, nullptr, nullptr});
  EXPECT_NE(slot, freeSlots);
  EXPECT_NE(slot, block);
  EXPECT_NE(freeSlots, block);
  EXPECT_EQ(block, laterBlock);
  // Creating the archive and opening the file to add.
  const std::string create = LocationOf({"tmpfile", 1, 0, EACCES, nullptr, nullptr});
  const std::string open = LocationOf({"open", 1, 0, EACCES, nullptr, "M.BIN"});
  EXPECT_NE(create, open);
  EXPECT_EQ(create, LocationOf({"tmpfile", 1, 0, EMFILE, nullptr, nullptr}));
  // Naming the complete archive is a site of its own.
  const std::string name = LocationOf({"link", 1, 0, EIO, nullptr, nullptr});
  EXPECT_NE(name, create);
  EXPECT_NE(name, block);
}

}  // namespace
