#pragma once
// Small archives made by hand, for the runs of the command-line tests.

#include <string>

#include "support/archive_bytes.h"
#include "support/scratch.h"

// An archive of one member FILE.TXT holding "abc": slot 0, 149 free slots, the data.
inline std::string OneMemberArchive() {
  return Directory({Slot("FILE.TXT", "E4 0C 00 00", "03 00 00 00")}) + "abc";
}

// The listing of that archive: the 12 bytes of the MemberName, then CR LF.
inline std::string OneMemberListing() {
  return Hex("46 49 4C 45 2E 54 58 54 00 00 00 00 0D 0A");
}

// The archive that adding DATA.TXT holding "hi" creates.
inline std::string DataTxtArchive() {
  return Directory({Slot("DATA.TXT", "E4 0C 00 00", "02 00 00 00")}) + "hi";
}
