// Handles in different threads at once: readers with different code pages, and adders that the
// archive's lock keeps in turn.
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "libqov/libqov_support.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

TEST(Threads, ReadersWithTheirOwnCodePagesDoNotDisturbEachOther) {
  ScratchDir dir;
  std::vector<std::string> slots;
  std::string data;
  for (int i = 0; i < 40; ++i) {
    // Length and pattern both depend on i, so bytes taken from another member cannot pass for this
    // one's.
    const std::string member = Pattern(1000 + i, i);
    // Members lie end to end behind the Directory: the first at 3300, the next at 4300, the third
    // at 5301. Byte 0x80 in the name is what the code pages read differently.
    slots.push_back(Slot(std::string("\x80") + std::to_string(i),
                         3300 + static_cast<uint32_t>(data.size()),
                         static_cast<uint32_t>(member.size())));
    data += member;
  }
  WriteFile(dir / "A.QOV", Directory(slots) + data);
  // Opens a new handle in each of 20 rounds and stops at the first mismatch. The result goes to a
  // flag of the thread's own, checked after the join.
  auto reader = [&](const char* codePage, const char* firstChar, bool& ok) {
    ok = true;
    for (int round = 0; round < 20 && ok; ++round) {
      Handle handle(dir / "A.QOV", QOV_READ);
      ok = ok && handle.status == QOV_OK && qov_set_codepage(handle.get(), codePage) == QOV_OK;
      const std::vector<qov_entry> entries = EntriesOf(handle.get());
      ok = ok && entries.size() == 40;
      for (size_t i = 0; ok && i < entries.size(); ++i) {
        ok = std::string(entries[i].name) == firstChar + std::to_string(i) &&
             MemberBytes(handle.get(), static_cast<unsigned>(i), 333) ==
                 Pattern(1000 + i, static_cast<unsigned>(i));
      }
      // Starts at 1 so that a check that leaves it unset fails. The null list of length 0 asks for
      // the count alone.
      size_t problems = 1;
      ok = ok && qov_check(handle.get(), nullptr, 0, &problems) == QOV_OK && problems == 0;
    }
  };
  // 0x80 is U+0410 in CP866 but U+00C7 in CP437 and CP850, hence the different UTF-8 bytes below.
  // A code page shared between handles would show as the wrong first character.
  bool ok866 = false, ok437 = false, ok850 = false;
  // std::thread copies its arguments, so the flag needs std::ref to reach the lambda's reference.
  std::thread a(reader, "CP866", "\xD0\x90", std::ref(ok866));
  std::thread b(reader, "CP437", "\xC3\x87", std::ref(ok437));
  std::thread c(reader, "CP850", "\xC3\x87", std::ref(ok850));
  a.join();
  b.join();
  c.join();
  EXPECT_TRUE(ok866);
  EXPECT_TRUE(ok437);
  EXPECT_TRUE(ok850);
}

TEST(Threads, AddersOfOneArchiveEachWithAHandleLoseNothing) {
  ScratchDir dir;
  constexpr int Threads = 8, PerThread = 6;
  for (int t = 0; t < Threads; ++t)
    WriteFile(dir / (std::string("SRC") + std::to_string(t)), Pattern(3000 + t, t));
  std::vector<std::thread> adders;
  std::vector<int> failures(Threads, 0);
  for (int t = 0; t < Threads; ++t) {
    // `t` is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the joins.
    adders.emplace_back([&, t] {
      for (int i = 0; i < PerThread; ++i) {
        // A new handle for every add, so the threads also compete to create the archive: whoever
        // comes second must add to it and not replace it.
        Handle handle(dir / "SHARED.QOV", QOV_UPDATE | QOV_CREATE);
        std::string name = "T";
        name += std::to_string(t);
        name += "N";
        name += std::to_string(i);
        if (handle.status != QOV_OK ||
            qov_add_path(handle.get(), (dir / (std::string("SRC") + std::to_string(t))).c_str(),
                         name.c_str(), 0, nullptr) != QOV_OK) {
          // Each thread counts in its own element, so the vector needs no lock and is read after
          // the joins.
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& adder : adders) adder.join();
  EXPECT_EQ(failures, std::vector<int>(Threads, 0));
  Handle handle(dir / "SHARED.QOV", QOV_READ);
  const std::vector<qov_entry> entries = EntriesOf(handle.get());
  ASSERT_EQ(entries.size(), static_cast<size_t>(Threads * PerThread));
  std::set<std::string> names;
  for (const qov_entry& entry : entries) {
    names.insert(entry.name);
    // "T3N5" gives 3, the source whose pattern is expected. One digit is read, so this holds for
    // up to 10 threads.
    const int t = entry.name[1] - '0';
    EXPECT_EQ(MemberBytes(handle.get(), entry.slot), Pattern(3000 + t, t)) << entry.name;
    EXPECT_EQ(entry.flags, 0u) << entry.name;
  }
  // Equal sizes mean that no name occurs twice; with the 48 entries counted above, every add is
  // there once.
  EXPECT_EQ(names.size(), entries.size());
  // Eight sources and the archive make 9.
  EXPECT_EQ(Entries(dir.path()).size(), static_cast<size_t>(Threads + 1));  // no temporary left
}

}  // namespace
