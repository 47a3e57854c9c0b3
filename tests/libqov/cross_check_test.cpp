// For many random and damaged archives, the library's members are exactly what the program
// lists with -l and restores with -e ARCHIVE *.*.
#include <sys/stat.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "libqov/libqov_support.h"
#include "support/archive_bytes.h"
#include "support/run_program.h"
#include "support/scratch.h"

namespace {

std::string Le32Bytes(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

class Maker {
 public:
  explicit Maker(unsigned seed) : rng_(seed) {}

  unsigned Below(unsigned n) { return n == 0 ? 0 : rng_() % n; }

  std::string Name() {
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static const char Rest[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._";
    std::string name(1, Letters[Below(26)]);
    const unsigned length = 1 + Below(14);
    while (name.size() < length) name += Rest[Below(sizeof Rest - 1)];
    return name;
  }

  // A sound archive of up to 8 members, then up to three kinds of damage.
  std::string Archive() {
    if (Below(12) == 0) {
      std::string noise(Below(400), '\0');
      for (char& c : noise) c = static_cast<char>(Below(4) == 0 ? 0 : 1 + Below(255));
      return noise;
    }
    const unsigned members = Below(9);
    std::vector<std::string> slots;
    std::string data;
    for (unsigned i = 0; i < members; ++i) {
      std::string slot = Name();
      slot.resize(14, '\0');
      const std::string bytes = Pattern(Below(4) == 0 ? 0 : Below(3000), Below(1000));
      slot += Le32Bytes(3300 + static_cast<uint32_t>(data.size()));
      slot += Le32Bytes(static_cast<uint32_t>(bytes.size()));
      slots.push_back(slot);
      data += bytes;
    }
    std::string archive = Directory(slots) + data;
    for (unsigned damage = Below(4); damage > 0; --damage) Damage(archive, members);
    return archive;
  }

 private:
  void Damage(std::string& archive, unsigned members) {
    const unsigned slot = Below(members == 0 ? 1 : members);
    const size_t at = 22 * slot;
    switch (Below(8)) {
      case 0:
        archive.resize(Below(static_cast<unsigned>(archive.size()) + 1));
        break;
      case 1:  // a DataSize beyond what is there
        archive.replace(at + 18, 4, Le32Bytes(Below(200000)));
        break;
      case 2:  // a DataOffset anywhere
        archive.replace(at + 14, 4, Le32Bytes(Below(static_cast<unsigned>(archive.size()) + 5000)));
        break;
      case 3:  // a free slot among the members
        archive.replace(at, 2, std::string(2, '\0'));
        break;
      case 4:  // a strange DirectoryEnd
        archive.replace(14, 4, Le32Bytes(Below(200)));
        break;
      case 5:  // a count with its top bit
        archive[at + (Below(2) == 0 ? 17 : 21)] |= '\x80';
        break;
      case 6:  // the name of slot 0 again
        if (slot > 0) archive.replace(at, 12, archive.substr(0, 12));
        break;
      case 7:  // a name that leaves the folder
        archive.replace(at, 4, Below(2) == 0 ? std::string("..\\X") : std::string("C:X\0", 4));
        break;
    }
  }

  std::mt19937 rng_;
};

std::string OutputName(const qov_entry& entry) {
  return std::string(reinterpret_cast<const char*>(entry.stored_name), entry.name_length);
}

// Names the program creates as they are, so that its files can be found by them.
bool PlainName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_')) return false;
  }
  return true;
}

TEST(CrossCheck, EntriesAreWhatTheProgramListsAndRestores) {
  Maker maker(20261222);
  int listed = 0, restored = 0;
  for (int round = 0; round < 200; ++round) {
    ScratchDir dir;
    const std::string archive = maker.Archive();
    WriteFile(dir / "ARC", archive);
    mkdir((dir / "out").c_str(), 0755);
    Handle handle(dir / "ARC", QOV_READ);
    ASSERT_EQ(handle.status, QOV_OK);
    unsigned count = 0;
    const int walk = qov_entry_count(handle.get(), &count);
    const std::string what =
        std::string("round ") + std::to_string(round) + ": " + ToHex(archive.substr(0, 66));

    const RunResult list = RunDeqov({"-l", "ARC", "list.txt"}, dir.path());
    if (walk == QOV_ECOUNT) {
      EXPECT_EQ(list.exitCode, 215) << what;
    } else {
      ASSERT_EQ(walk, QOV_OK) << what;
      ASSERT_EQ(list.exitCode, 0) << what << list.out;
      std::string expected;
      for (const qov_entry& entry : EntriesOf(handle.get())) expected += StoredName(entry) + "\r\n";
      EXPECT_EQ(ToHex(ReadFile(dir / "LIST.TXT")), ToHex(expected)) << what;
      ++listed;
    }

    // What -e *.* must do, member by member: restore it, or stop at it.
    const std::vector<qov_entry> entries =
        walk == QOV_OK ? EntriesOf(handle.get()) : std::vector<qov_entry>{};
    std::map<std::string, std::string> files;
    std::set<int> codes = {0};
    std::string failing;
    bool comparable = true;
    if (walk == QOV_ECOUNT) codes = {215};
    for (const qov_entry& entry : entries) {
      const std::string name = OutputName(entry);
      const bool unsafe = (entry.flags & QOV_ENTRY_UNSAFE_NAME) != 0;
      const bool huge = (entry.flags & QOV_ENTRY_HUGE_COUNT) != 0;
      if (unsafe || huge) {
        codes.clear();
        if (unsafe) codes.insert(5);
        if (huge) codes.insert(215);
        // Its output may be made before the run stops: under the name's UTF-8 form.
        failing = entry.name;
        comparable = unsafe || failing.find_first_of("/\\") == std::string::npos;
        break;
      }
      if (!PlainName(name)) {
        comparable = false;
        break;
      }
      files[name] = MemberBytes(handle.get(), entry.slot);
    }
    if (!comparable) continue;
    const RunResult extract = RunDeqov({"-e", "../ARC", "*.*"}, dir / "out");
    EXPECT_EQ(codes.count(extract.exitCode), 1u) << what << " exit " << extract.exitCode;
    std::set<std::string> made;
    for (const std::string& name : Entries(dir / "out")) made.insert(name);
    for (const auto& [name, bytes] : files) {
      EXPECT_EQ(made.count(name), 1u) << what << " " << name;
      made.erase(name);
      if (name == failing) continue;
      const std::string got = ReadFile(dir / ("out/" + name));
      EXPECT_EQ(got.size(), bytes.size()) << what << " " << name;
      EXPECT_TRUE(got == bytes) << what << " " << name;
    }
    made.erase(failing);
    EXPECT_TRUE(made.empty()) << what << " made " << (made.empty() ? "" : *made.begin());
    ++restored;
  }
  // The random archives reach both checks often enough to mean something.
  EXPECT_GT(listed, 150);
  EXPECT_GT(restored, 120);
}

}  // namespace
