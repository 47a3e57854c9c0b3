#pragma once
// What a folder holds, to show that a run touched nothing, and a small archive made by hand.

#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "support/archive_bytes.h"
#include "support/scratch.h"

// Every entry of `folder` (not recursive): a file by its bytes, a directory as "<dir>".
inline std::map<std::string, std::string> FolderState(const std::string& folder) {
  std::map<std::string, std::string> state;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return state;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    const std::string path = folder + "/" + name;
    if (lstat(path.c_str(), &info) != 0) continue;
    state[name] = S_ISREG(info.st_mode) ? ReadFile(path) : "<dir>";
  }
  closedir(dir);
  return state;
}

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
