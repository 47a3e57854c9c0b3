#pragma once
// The call-by-call fault loop: a program built with the seam of faulty_system_calls.cpp runs
// again and again with the 1st, 2nd, 3rd ... call of its seam failing with EIO, until a run meets
// no planned failure; after each run a check looks at what the run did and left. And the small
// archive that the loops of deqov, libqov and qov share.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/archive_bytes.h"
#include "support/run_program.h"
#include "support/scratch.h"

// A.TXT ("abc"), B.TXT (2600 bytes, a block and a tail) and the empty C.TXT; 5903 bytes.
inline const std::string MemberB = Pattern(2600, 5);
inline const std::string Fixture = Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                                              Slot("B.TXT", "E7 0C 00 00", "28 0A 00 00"),
                                              Slot("C.TXT", "0F 17 00 00", "00 00 00 00")}) +
                                   "abc" + MemberB;
// M.BIN, the file to add; the archive it makes alone, and the slot it gets in Fixture (slot 3,
// at byte 66, its bytes at the end).
inline const std::string Member = Pattern(5000, 3);
inline const std::string NewArchive =
    Directory({Slot("M.BIN", "E4 0C 00 00", "88 13 00 00")}) + Member;
inline const std::string AppendedSlot = Slot("M.BIN", "0F 17 00 00", "88 13 00 00");
// Fixture with M.BIN added.
inline const std::string Appended =
    Fixture.substr(0, 66) + AppendedSlot + Fixture.substr(88) + Member;
// L.BIN, 40000 bytes: copied in several blocks, so that a failure can come after some of them.
inline const std::string LargeMember = Pattern(40000, 7);
inline const std::string LargeNewArchive =
    Directory({Slot("L.BIN", "E4 0C 00 00", "40 9C 00 00")}) + LargeMember;
inline const std::string LargeAppended = Fixture.substr(0, 66) +
                                         Slot("L.BIN", "0F 17 00 00", "40 9C 00 00") +
                                         Fixture.substr(88) + LargeMember;

using Prepare = std::function<void(const ScratchDir& dir)>;
// Looks at a run and at what it left in `dir`.
using CheckRun = std::function<void(const ScratchDir& dir, const RunResult& run)>;

// Runs `program` with `arguments` in a new folder for each failing call, `prepare` filling the
// folder first, `environment` added to the run's. Stops at the first run that fails a check,
// and after the run that met no planned failure, which must succeed.
void EveryCallFails(const std::string& program, const std::vector<std::string>& arguments,
                    const Prepare& prepare, const CheckRun& check,
                    const std::vector<std::string>& environment = {});

bool IsPrefixOf(const std::string& part, const std::string& whole);
// A file that a run may have left: absent, or a prefix of `bytes`, and all of them when the run
// succeeded.
void ExpectNoneOrPrefix(const std::string& path, const std::string& bytes, bool succeeded);
// A file that a run may have left: absent, or all of `bytes`; there when the run succeeded.
void ExpectNoneOrWhole(const std::string& path, const std::string& bytes, bool succeeded);
// No entry of `folder` but these: nothing temporary was left behind.
void ExpectEntriesAmong(const std::string& folder, const std::set<std::string>& allowed);
