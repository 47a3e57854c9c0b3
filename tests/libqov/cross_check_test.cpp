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

// Makes names and archives from one seeded random stream. Each draw moves the stream on, so an
// added, removed or reordered call of Below changes all later archives of a test and may shift its
// counts at the end.
class Maker {
 public:
  explicit Maker(unsigned seed) : rng_(seed) {}

  // Gives 0 to n - 1. An n of 0 gives 0 instead of a division by zero, and draws nothing.
  unsigned Below(unsigned n) { return n == 0 ? 0 : rng_() % n; }

  std::string Name() {
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static const char Rest[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._";
    std::string name(1, Letters[Below(26)]);
    // Lengths are 1 to 14. A name of 14 fills its field in the slot and leaves no zero byte to end
    // it, a case worth having.
    const unsigned length = 1 + Below(14);
    while (name.size() < length) name += Rest[Below(sizeof Rest - 1)];
    return name;
  }

  // A sound archive of up to 8 members, then up to three kinds of damage.
  std::string Archive() {
    // About one archive in twelve is plain noise of at most 399 bytes, far short of a Directory. A
    // quarter of its bytes are zero, so that names end and free slots turn up.
    if (Below(12) == 0) {
      std::string noise(Below(400), '\0');
      for (char& c : noise) c = static_cast<char>(Below(4) == 0 ? 0 : 1 + Below(255));
      return noise;
    }
    const unsigned members = Below(9);
    std::vector<std::string> slots;
    std::string data;
    for (unsigned i = 0; i < members; ++i) {
      const std::string name = Name();
      // At least a quarter of the members are empty; the others stay below 3000 bytes.
      const std::string bytes = Pattern(Below(4) == 0 ? 0 : Below(3000), Below(1000));
      // Members lie end to end after the Directory: if the first has 100 bytes, the second starts
      // at 3300 + 100 = 3400.
      slots.push_back(Slot(name.substr(0, 14), 3300 + static_cast<uint32_t>(data.size()),
                           static_cast<uint32_t>(bytes.size())));
      data += bytes;
    }
    std::string archive = Directory(slots) + data;
    // The count of 0 to 3 is drawn once, before the loop, and about a quarter of these archives
    // stay sound. One kind of damage may come twice or undo another.
    for (unsigned damage = Below(4); damage > 0; --damage) Damage(archive, members);
    return archive;
  }

 private:
  void Damage(std::string& archive, unsigned members) {
    const unsigned slot = Below(members == 0 ? 1 : members);
    // A slot is 14 bytes of name, 4 of DataOffset and 4 of DataSize. Slot 3 starts at 66, its
    // DataOffset at 80 and its DataSize at 84. With no members, slot 0 is the one damaged.
    const size_t at = 22 * slot;
    switch (Below(8)) {
      case 0:
        // The + 1 lets the length stay as it was; any shorter length, 0 included, is possible too.
        archive.resize(Below(static_cast<unsigned>(archive.size()) + 1));
        break;
      case 1:  // a DataSize beyond what is there
        archive.replace(at + 18, 4, Le32(Below(200000)));
        break;
      case 2:  // a DataOffset anywhere
        // The offset may fall in the Directory, in another member's bytes or up to 4999 bytes past
        // the end.
        archive.replace(at + 14, 4, Le32(Below(static_cast<unsigned>(archive.size()) + 5000)));
        break;
      case 3:  // a free slot among the members
        // Both bytes are cleared because a slot whose name begins with a single zero byte can
        // still count as used.
        archive.replace(at, 2, std::string(2, '\0'));
        break;
      case 4:  // a strange DirectoryEnd
        // Byte 14 starts slot 0's DataOffset, which doubles as the Directory's end. A value of 44,
        // for instance, leaves a Directory of 2 slots.
        archive.replace(14, 4, Le32(Below(200)));
        break;
      case 5:  // a count with its top bit
        // Bytes 17 and 21 are the high bytes of the little-endian DataOffset and DataSize, so the
        // bit makes either number 2^31 or more.
        archive[at + (Below(2) == 0 ? 17 : 21)] |= '\x80';
        break;
      case 6:  // the name of slot 0 again
        // Twelve of the 14 bytes are copied: a name of up to 11 becomes a true namesake, while a
        // longer one may still differ in its last two.
        if (slot > 0) archive.replace(at, 12, archive.substr(0, 12));
        break;
      case 7:  // a name that leaves the folder
        // The second text is given its length so that its zero byte is kept and ends the name
        // there; after the first, the rest of the old name remains.
        archive.replace(at, 4, Below(2) == 0 ? std::string("..\\X") : std::string("C:X\0", 4));
        break;
    }
  }

  std::mt19937 rng_;
};

std::string OutputName(const qov_entry& entry) {
  // The stored bytes are taken by length, since a name of 14 has no zero after it, and without any
  // code page.
  return std::string(reinterpret_cast<const char*>(entry.stored_name), entry.name_length);
}

// Names the program creates as they are, so that its files can be found by them.
bool PlainName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (char c : name) {
    // Lower case is left out because the program changes it: asked for list.txt below, it writes
    // LIST.TXT.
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
    // 66 bytes are the first three slots, enough to see in a failure what was damaged.
    const std::string what =
        std::string("round ") + std::to_string(round) + ": " + ToHex(archive.substr(0, 66));

    const RunResult list = RunDeqov({"-l", "ARC", "list.txt"}, dir.path());
    // Exit code 215 is the program's counterpart of QOV_ECOUNT; there is then no list to compare.
    if (walk == QOV_ECOUNT) {
      EXPECT_EQ(list.exitCode, 215) << what;
    } else {
      ASSERT_EQ(walk, QOV_OK) << what;
      ASSERT_EQ(list.exitCode, 0) << what << list.out;
      std::string expected;
      for (const qov_entry& entry : EntriesOf(handle.get())) expected += StoredName(entry) + "\r\n";
      // Compared as hex, so that control bytes in damaged names stay readable when the test fails.
      EXPECT_EQ(ToHex(ReadFile(dir / "LIST.TXT")), ToHex(expected)) << what;
      ++listed;
    }

    // What -e *.* must do, member by member: restore it, or stop at it.
    const std::vector<qov_entry> entries =
        walk == QOV_OK ? EntriesOf(handle.get()) : std::vector<qov_entry>{};
    // Keyed by name: of two members with the same name the later one's bytes remain, just as its
    // file replaces the earlier one on disk.
    std::map<std::string, std::string> files;
    // The exit codes that are accepted: 0 unless some member stops the run.
    std::set<int> codes = {0};
    std::string failing;
    bool comparable = true;
    // The walk failed, so there are no entries either: the run must end with 215 and leave no
    // file.
    if (walk == QOV_ECOUNT) codes = {215};
    for (const qov_entry& entry : entries) {
      const std::string name = OutputName(entry);
      const bool unsafe = (entry.flags & QOV_ENTRY_UNSAFE_NAME) != 0;
      const bool huge = (entry.flags & QOV_ENTRY_HUGE_COUNT) != 0;
      if (unsafe || huge) {
        // A member that is both unsafe and huge may end the run with either code, so both are
        // accepted.
        codes.clear();
        if (unsafe) codes.insert(5);
        if (huge) codes.insert(215);
        // Its output may be made before the run stops: under the name's UTF-8 form.
        failing = entry.name;
        // A huge member whose name has a separator may leave its output in a subfolder, where the
        // check of made files could not tell it apart.
        comparable = unsafe || failing.find_first_of("/\\") == std::string::npos;
        // The run ends at this member, so nothing after it is expected on disk.
        break;
      }
      if (!PlainName(name)) {
        comparable = false;
        break;
      }
      files[name] = MemberBytes(handle.get(), entry.slot);
    }
    if (!comparable) continue;
    // Run inside the empty folder out, so that whatever is found there was made by this run.
    const RunResult extract = RunDeqov({"-e", "../ARC", "*.*"}, dir / "out");
    EXPECT_EQ(codes.count(extract.exitCode), 1u) << what << " exit " << extract.exitCode;
    std::set<std::string> made;
    for (const std::string& name : Entries(dir / "out")) made.insert(name);
    for (const auto& [name, bytes] : files) {
      EXPECT_EQ(made.count(name), 1u) << what << " " << name;
      made.erase(name);
      // An earlier member shares its name with the one that stopped the run, which may have
      // overwritten the file; its content says nothing.
      if (name == failing) continue;
      const std::string got = ReadFile(dir / ("out/" + name));
      EXPECT_EQ(got.size(), bytes.size()) << what << " " << name;
      EXPECT_TRUE(got == bytes) << what << " " << name;
    }
    // The failing member's output may or may not exist, so it is dropped; anything still left is a
    // file that no member accounts for.
    made.erase(failing);
    EXPECT_TRUE(made.empty()) << what << " made " << (made.empty() ? "" : *made.begin());
    ++restored;
  }
  // The random archives reach both checks often enough to mean something.
  EXPECT_GT(listed, 150);
  // Without such minimums the test could pass with nearly every round skipped.
  EXPECT_GT(restored, 120);
}

}  // namespace

namespace {

TEST(CrossCheck, FindWithTheProgramsRuleIsWhatItRestoresForOneName) {
  Maker maker(4242);
  int compared = 0;
  for (int round = 0; round < 200; ++round) {
    ScratchDir dir;
    const std::string archive = maker.Archive();
    WriteFile(dir / "ARC", archive);
    Handle handle(dir / "ARC", QOV_READ);
    ASSERT_EQ(handle.status, QOV_OK);
    // A beginning of a member's name, or a name made up.
    std::string requested = maker.Name();
    unsigned count = 0;
    // In about two of three rounds with members, the request is the beginning of a real name, so
    // that matches are common.
    if (qov_entry_count(handle.get(), &count) == QOV_OK && count > 0 && maker.Below(3) != 0) {
      qov_entry entry;
      ASSERT_EQ(qov_get_entry(handle.get(), maker.Below(count), &entry), QOV_OK);
      requested = OutputName(entry).substr(0, 1 + maker.Below(QOV_NAME_SIZE));
    }
    // This also rules out a zero byte, so c_str() below passes the whole request, and lower case,
    // which the program would change.
    if (!PlainName(requested) || requested == "*.*") continue;
    const std::string what = std::string("round ") + std::to_string(round) + ": " + requested +
                             " in " + ToHex(archive.substr(0, 66));

    qov_entry found;
    const int status =
        qov_find(handle.get(), requested.c_str(), QOV_FIND_PREFIX | QOV_NAME_RAW, &found);
    const RunResult run = RunDeqov({"-e", "ARC", requested}, dir.path());
    std::vector<std::string> made = Entries(dir.path());
    // ARC lies in the folder where the program restores, so it is taken out before the new files
    // are counted.
    made.erase(std::find(made.begin(), made.end(), "ARC"));
    if (status == QOV_ENOTFOUND) {
      EXPECT_EQ(run.exitCode, 2) << what;
      EXPECT_TRUE(made.empty()) << what;
    } else if (status == QOV_ECOUNT) {
      EXPECT_EQ(run.exitCode, 215) << what;
    } else {
      ASSERT_EQ(status, QOV_OK) << what;
      const std::string name = OutputName(found);
      // Tested before the huge count: for a member with both flags, exit code 5 is expected here,
      // not 215.
      if ((found.flags & QOV_ENTRY_UNSAFE_NAME) != 0) {
        EXPECT_EQ(run.exitCode, 5) << what;
      } else if ((found.flags & QOV_ENTRY_HUGE_COUNT) != 0) {
        EXPECT_EQ(run.exitCode, 215) << what;
      } else if (PlainName(name)) {
        EXPECT_EQ(run.exitCode, 0) << what;
        // Exactly one file, even when several names begin with the request: both sides stop at the
        // first match.
        EXPECT_EQ(made, std::vector<std::string>{name}) << what;
        EXPECT_TRUE(ReadFile(dir / name) == MemberBytes(handle.get(), found.slot)) << what;
      }
    }
    ++compared;
  }
  EXPECT_GT(compared, 150);
}

TEST(CrossCheck, AnAddUsesTheSlotTheProgramUses) {
  Maker maker(777);
  int compared = 0;
  for (int round = 0; round < 200; ++round) {
    ScratchDir dir;
    const std::string archive = maker.Archive();
    WriteFile(dir / "ARC", archive);
    // The program changes ARC and the library LIB, so both adds start from the same bytes.
    WriteFile(dir / "LIB", archive);
    WriteFile(dir / "new.txt", "new member");
    Handle handle(dir / "LIB", QOV_UPDATE);
    ASSERT_EQ(handle.status, QOV_OK);
    qov_entry added;
    // The name is given in upper case because the program makes NEW.TXT out of new.txt.
    const int status = qov_add_path(handle.get(), (dir / "new.txt").c_str(), "NEW.TXT", 0, &added);
    // The program places a new member's bytes at the archive's end, the library beyond any
    // range claimed; where these differ past 2^31 the two need not agree.
    if (status == QOV_ETOOBIG) continue;
    const std::string what =
        std::string("round ") + std::to_string(round) + ": " + ToHex(archive.substr(0, 66));
    const RunResult run = RunDeqov({"-a", "ARC", "new.txt"}, dir.path());
    const std::string after = ReadFile(dir / "ARC");
    if (status == QOV_EFULL) {
      EXPECT_EQ(run.exitCode, 1) << what;
      // A full Directory must leave the archive byte for byte as it was.
      EXPECT_TRUE(after == archive) << what;
    } else if (status == QOV_ECOUNT) {
      EXPECT_EQ(run.exitCode, 215) << what;
    } else {
      ASSERT_EQ(status, QOV_OK) << what;
      ASSERT_EQ(run.exitCode, 0) << what << run.out;
      // The slot that changed, and how: its name and DataSize.
      size_t slot = 0;
      // Finds the first 22-byte slot that differs from the original. If none of the original's
      // whole slots changed, it stops at the first one beyond them, which is where a shorter
      // archive grew.
      while (slot * 22 + 22 <= archive.size() &&
             archive.compare(slot * 22, 22, after, slot * 22, 22) == 0) {
        ++slot;
      }
      EXPECT_EQ(slot, added.slot) << what;
      // The name's 7 letters are padded with zeros to the field's 14 bytes. DataOffset, bytes 14
      // to 17, is left out, since the two may place the data differently; DataSize below is 10,
      // the length of "new member".
      EXPECT_EQ(ToHex(after.substr(slot * 22, 14)), ToHex(std::string("NEW.TXT\0\0\0\0\0\0\0", 14)))
          << what;
      EXPECT_EQ(ToHex(after.substr(slot * 22 + 18, 4)), "0A 00 00 00") << what;
    }
    ++compared;
  }
  EXPECT_GT(compared, 150);
}

}  // namespace
