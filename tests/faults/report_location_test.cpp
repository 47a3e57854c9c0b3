// The location in a FailureReport belongs to the check site: the same site prints the same
// location in every run, two sites print two locations.

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "fault_run.h"
#include "support/expectations.h"
#include "support/scratch.h"

namespace {

// Adds a 5000-byte M.BIN to a new archive with `fault` planned; gives the location
// ("0000:XXXX") its FailureReport prints.
std::string LocationOf(const Fault& fault) {
  ScratchDir dir;
  WriteFile(dir / "M.BIN", std::string(5000, 'm'));
  const RunResult run = RunWithFaults({"-a", "a.qov", "m.bin"}, dir.path(), fault);
  EXPECT_NE(ReportLocation(run.out), "") << run.out;
  return ReportLocation(run.out);
}

TEST(ReportLocation, SameSiteSameLocationOtherSiteOther) {
  // The slot write, the write of the free slots and a block write of the copy.
  const std::string slot = LocationOf(Covering("write", nullptr, 0, ENOSPC));
  const std::string freeSlots = LocationOf(Covering("write", nullptr, 22, ENOSPC));
  const std::string block = LocationOf(Covering("write", nullptr, 3300, ENOSPC));
  // The same block write fails for another reason and at another block.
  const std::string laterBlock = LocationOf(Covering("write", nullptr, 5348, EIO));
  EXPECT_NE(slot, freeSlots);
  EXPECT_NE(slot, block);
  EXPECT_NE(freeSlots, block);
  EXPECT_EQ(block, laterBlock);
  // Creating the archive and opening the file to add.
  const std::string create = LocationOf(First("tmpfile", EACCES));
  const std::string open = LocationOf(EveryOpen("M.BIN", EACCES));
  EXPECT_NE(create, open);
  EXPECT_EQ(create, LocationOf(First("tmpfile", EMFILE)));
  // Naming the complete archive is a site of its own.
  const std::string name = LocationOf(First("link", EIO));
  EXPECT_NE(name, create);
  EXPECT_NE(name, block);
}

}  // namespace
