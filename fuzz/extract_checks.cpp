/*
 * Judges the aftermath of one fuzzed run by comparing its Outcome and the files in the folder with
 * what the archive's slots call for. CheckEnd covers runs that should restore nothing, so the exit
 * code, console text and folder must match exactly. CheckRestoration covers extractions: it works
 * out from the slots where the run had to stop, groups the members before that point by output
 * file, and then holds a successful run to exact results and a failed one to looser bounds. Both
 * read the folder as the run left it, so they must be called before it is prepared again.
 */
#include <algorithm>
#include <set>

#include "harness.h"
#include "plain_walk.h"

namespace {

const std::set<std::string> Fixtures = {"ARC", "OLD.TXT", "RO.TXT", "SUB"};

// Slot names are arbitrary bytes, so they are reported in hex: all 12 bytes give 24 digits, with a
// leading 'A' shown as 41.
std::string Printable(const uint8_t* slot) {
  std::string name;
  for (int i = 0; i < 12; ++i) {
    char hex[4];
    snprintf(hex, sizeof hex, "%02X", slot[i]);
    name += hex;
  }
  return name;
}

}  // namespace

// `made` is the key of one extra file the caller put there or expects, or null when there is none.
void CheckEnd(const Bytes& archive, const Outcome& outcome, int code, bool failed,
              const std::string& console, const char* made) {
  if (outcome.code != code || outcome.failed != failed) {
    Finding("the run ended with %d%s, not %d%s", outcome.code, outcome.failed ? " (report)" : "",
            code, failed ? " (report)" : "");
  }
  if (outcome.stdoutBytes != 0)
    Finding("%llu bytes on standard output", static_cast<unsigned long long>(outcome.stdoutBytes));
  if (outcome.stderrText != console) Finding("unexpected console text");
  const auto contents = FolderContents();
  for (const auto& [key, found] : contents) {
    if (Fixtures.count(key) == 0 && LinkFixtures.count(key) == 0 &&
        (made == nullptr || key != made)) {
      Finding("the run made %s", key.c_str());
    }
  }
  CheckFixtures(archive, contents, {});
}

void CheckRestoration(const Bytes& archive, const Outcome& outcome,
                      const std::vector<const uint8_t*>& slots) {
  // The run stops at the first slot whose name is refused or whose counts are damaged, before
  // it creates anything for that slot.
  size_t tried = 0;
  // `tried` ends as the index of the stopping slot, or slots.size() if none stops the run. With
  // three slots and the second refused it is 1, and only slots[0] counts as restored.
  while (tried < slots.size()) {
    const uint8_t* slot = slots[tried];
    const size_t length = OutputNameLengthOf(slot);
    if (RefusedName(slot, length) || plain::HugeCounts(slot) || RefusedOnCreating(slot, length))
      break;
    ++tried;
  }
  // A refused name takes precedence: a slot with both a refused name and huge counts does not
  // count as damaged, so 215 is not accepted for it.
  const bool damaged = tried < slots.size() &&
                       !RefusedName(slots[tried], OutputNameLengthOf(slots[tried])) &&
                       plain::HugeCounts(slots[tried]);
  std::map<std::string, std::vector<const uint8_t*>> byKey;  // in Directory order
  uint64_t toStdout = 0;
  for (size_t i = 0; i < tried; ++i) {
    const size_t length = OutputNameLengthOf(slots[i]);
    if (length == 0) {
      // A member with an empty output name goes to standard output, so its size is added here
      // instead of claiming a file.
      toStdout += plain::SizeOf(slots[i]);
    } else {
      byKey[OutputKey(slots[i], length)].push_back(slots[i]);
    }
  }
  const auto contents = FolderContents();
  if (outcome.failed) {
    if (outcome.code != 3 && outcome.code != 5 && outcome.code != 215) {
      Finding("the run failed with %d", outcome.code);
    }
    // A failed run may stop partway, so the total is only an upper bound: nameless members of 10
    // and 20 bytes allow 0 to 30 here, but exactly 30 on success.
    if (outcome.stdoutBytes > toStdout) {
      Finding("%llu bytes on standard output, more than the %llu of its members",
              static_cast<unsigned long long>(outcome.stdoutBytes),
              static_cast<unsigned long long>(toStdout));
    }
  } else {
    if (outcome.code != 0) Finding("the run ended with %d", outcome.code);
    if (tried < slots.size()) {
      Finding("the run restored past the refused member %s", Printable(slots[tried]).c_str());
    }
    if (outcome.stdoutBytes != toStdout) {
      Finding("%llu bytes on standard output, not the %llu of its members",
              static_cast<unsigned long long>(outcome.stdoutBytes),
              static_cast<unsigned long long>(toStdout));
    }
    for (const auto& [key, from] : byKey) {
      // OLD.TXT is missing from this list because a member may overwrite it.
      if (key == "ARC" || key == "RO.TXT" || key == "SUB") {
        Finding("member %s restored over a file that may not be written", key.c_str());
      }
      if (contents.count(key) == 0) Finding("member %s was not restored", key.c_str());
    }
  }
  // A 215 on a member's counts comes before its file is made: every member before it is whole,
  // and its own name keeps what it held.
  const bool countsFailure = outcome.failed && outcome.code == 215;
  if (countsFailure && !damaged) Finding("215 without a damaged count where the run stopped");
  std::string keptKey;
  if (countsFailure) {
    const size_t length = OutputNameLengthOf(slots[tried]);
    if (length > 0) keptKey = OutputKey(slots[tried], length);
  }
  if (!outcome.stderrText.empty()) Finding("console text during an extraction");
  for (const auto& [key, found] : contents) {
    const auto named = byKey.find(key);
    if (named == byKey.end()) {
      if (Fixtures.count(key) == 0 && LinkFixtures.count(key) == 0) {
        Finding("the run made %s, which no member names", key.c_str());
      }
      continue;
    }
    if (key == "ARC" || key == "RO.TXT" || key == "SUB") continue;
    if (!outcome.failed || countsFailure) {
      // The later member of a name wins.
      const std::string problem = RestoredProblem(key, found, named->second.back(), archive, true);
      if (!problem.empty()) Finding("%s", problem.c_str());
      continue;
    }
    // A failed run may have stopped in any of the members of this name, or before them (only
    // the fixtures existed before the run).
    if (LinkFixtures.count(key) != 0 && LinkFixtureIntact(key)) continue;
    // One matching member is enough: the loop stops with `problem` empty, and otherwise the last
    // mismatch is reported.
    std::string problem;
    for (const uint8_t* slot : named->second) {
      problem = RestoredProblem(key, found, slot, archive, false);
      if (problem.empty()) break;
    }
    // OLD.TXT with its old text is accepted, since the run may have failed before reaching it.
    if (!problem.empty() && !(key == "OLD.TXT" && ReadWhole("OLD.TXT") == OldText)) {
      Finding("%s", problem.c_str());
    }
  }
  std::set<std::string> named;
  for (const auto& [key, from] : byKey) named.insert(key);
  // An earlier member with the same key may rightly have made this file, so only a key no restored
  // member shares is checked.
  if (!keptKey.empty() && byKey.count(keptKey) == 0) {
    const bool fixture = Fixtures.count(keptKey) != 0 || LinkFixtures.count(keptKey) != 0;
    if (!fixture && contents.count(keptKey) != 0) {
      Finding("the damaged member %s got a file", keptKey.c_str());
    }
  }
  CheckFixtures(archive, contents, named);
}
