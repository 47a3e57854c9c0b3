// One judgement of names: whatever the code page, qov list's status, qov test's warnings and
// qov extract's refusals say the same of every name, for the names of the fuzz corpus and for
// names picked by hand.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "qov_run.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

// What keeps a member's name from being extracted, by its first name word in qov list's status.
enum class Refusal { None, Unsafe, Bad, Folder };

const char* const CodePages[] = {"CP866", "CP437", "ISO-8859-1", "IBM037", "UTF-7"};

// The first 12 bytes of each whole slot of the first 3300 bytes, to the first NUL.
void AddNamesOf(const std::string& file, std::set<std::string>& names) {
  const std::string bytes = ReadRange(file, 0, 3300);
  for (size_t at = 0; at + 22 <= bytes.size(); at += 22) {
    const std::string name = bytes.substr(at, 12);
    names.insert(name.substr(0, name.find('\0')));
  }
}

std::set<std::string> CorpusNames() {
  std::set<std::string> names;
  const std::string corpus = QOV_FUZZ_CORPUS;
  for (const std::string& harness : Entries(corpus)) {
    for (const std::string& input : Entries(corpus + "/" + harness)) {
      AddNamesOf(corpus + "/" + harness + "/" + input, names);
    }
  }
  return names;
}

// An archive of the names, each member one byte of its own.
std::string ArchiveOf(const std::vector<std::string>& names) {
  std::vector<std::string> slots;
  std::string bytes;
  for (size_t i = 0; i < names.size(); ++i) {
    slots.push_back(Slot(names[i], static_cast<uint32_t>(3300 + i), 1));
    bytes += static_cast<char>('a' + i % 26);
  }
  return Directory(slots) + bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// A member's status in qov list --json: the name words among its words, and all of them as qov
// list --long shows them.
struct ListedStatus {
  std::set<Refusal> nameWords;
  std::string column;
};

std::vector<ListedStatus> JsonStatuses(const std::string& json) {
  const std::pair<const char*, Refusal> nameWords[] = {{"unsafe-name", Refusal::Unsafe},
                                                       {"bad-name", Refusal::Bad},
                                                       {"folder-name", Refusal::Folder}};
  std::vector<ListedStatus> statuses;
  const std::regex entry(R"(^  \{"slot": (\d+), .*"status": \[([^\]]*)\]\},?$)");
  const std::regex word(R"xx("([a-z-]+)")xx");
  for (const std::string& line : Lines(json)) {
    std::smatch match;
    if (!std::regex_match(line, match, entry)) continue;
    EXPECT_EQ(std::stoul(match[1]), statuses.size()) << line;
    ListedStatus status;
    const std::string words = match[2];
    for (auto w = std::sregex_iterator(words.begin(), words.end(), word);
         w != std::sregex_iterator(); ++w) {
      const std::string found = (*w)[1];
      status.column += (status.column.empty() ? "" : ",") + found;
      for (const auto& [name, refusal] : nameWords) {
        if (found == name) status.nameWords.insert(refusal);
      }
    }
    if (status.column.empty()) status.column = "ok";
    statuses.push_back(status);
  }
  return statuses;
}

// The status column of qov list --long, slot by slot.
std::vector<std::string> LongStatuses(const std::string& out) {
  std::vector<std::string> columns;
  const std::regex row(R"(^ *(\d+) +\d+ +\d+ (\S+) .*)");
  for (const std::string& line : Lines(out)) {
    std::smatch match;
    if (std::regex_match(line, match, row)) columns.push_back(match[2]);
  }
  return columns;
}

// The name warnings of qov test, slot by slot: one for each of the three name words.
std::map<unsigned, std::set<Refusal>> TestWarnings(const std::string& out) {
  const std::pair<const char*, Refusal> texts[] = {
      {": name would leave the folder when extracted", Refusal::Unsafe},
      {": name that no DOS file could have", Refusal::Bad},
      {": name of a folder, not of a file: it cannot be extracted", Refusal::Folder},
  };
  std::map<unsigned, std::set<Refusal>> warnings;
  const std::regex slotLine(R"(^ARC\.QOV: slot (\d+): .*)");
  for (const std::string& line : Lines(out)) {
    std::smatch match;
    if (!std::regex_match(line, match, slotLine)) continue;
    for (const auto& [text, refusal] : texts) {
      const std::string tail = text;
      if (line.size() >= tail.size() &&
          line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
        warnings[static_cast<unsigned>(std::stoul(match[1]))].insert(refusal);
      }
    }
  }
  return warnings;
}

// The refusals of qov extract, by the name shown and the reason.
std::multiset<std::pair<std::string, Refusal>> ExtractRefusals(const std::string& err) {
  const std::pair<const char*, Refusal> reasons[] = {
      {"the name would leave the folder", Refusal::Unsafe},
      {"empty name", Refusal::Bad},
      {"name holds control characters or invalid UTF-8", Refusal::Bad},
      {"name holds * or ?", Refusal::Bad},
      {"name of a folder, not of a file", Refusal::Folder},
  };
  std::multiset<std::pair<std::string, Refusal>> refusals;
  const std::string prefix = "qov: ARC.QOV: ", marker = ": not extracted: ";
  for (const std::string& line : Lines(err)) {
    const size_t at = line.rfind(marker);
    if (line.compare(0, prefix.size(), prefix) != 0 || at == std::string::npos) continue;
    const std::string shown = line.substr(prefix.size(), at - prefix.size());
    const std::string reason = line.substr(at + marker.size());
    for (const auto& [text, refusal] : reasons) {
      if (reason == text) refusals.insert({shown, refusal});
    }
  }
  return refusals;
}

// Runs the three on the archive in `dir`, checks that they agree, and gives each member's
// refusal; qov extract writes below dir/out.
std::vector<Refusal> AgreedRefusals(const ScratchDir& dir, const std::string& codepage) {
  SCOPED_TRACE(codepage);
  const std::string charset = "--charset=" + codepage;
  // Names with control bytes make an archive look like another file.
  const RunResult json = RunQov({"list", "--json", charset, "--force", "ARC.QOV"}, dir.path());
  const RunResult names = RunQov({"list", charset, "--force", "ARC.QOV"}, dir.path());
  const RunResult long_ = RunQov({"list", "-l", charset, "--force", "ARC.QOV"}, dir.path());
  const RunResult test = RunQov({"test", charset, "--force", "ARC.QOV"}, dir.path());
  const RunResult extract =
      RunQov({"extract", charset, "--force", "-C", "out", "ARC.QOV"}, dir.path());
  EXPECT_EQ(json.exitCode, 0);
  EXPECT_EQ(names.exitCode, 0);

  const std::vector<ListedStatus> statuses = JsonStatuses(json.out);
  const std::vector<std::string> shown = Lines(names.out);
  EXPECT_EQ(shown.size(), statuses.size());
  std::vector<std::string> columns;
  for (const ListedStatus& status : statuses) columns.push_back(status.column);
  EXPECT_EQ(LongStatuses(long_.out), columns);
  std::map<unsigned, std::set<Refusal>> warnings = TestWarnings(test.out);
  std::vector<Refusal> refusals;
  std::multiset<std::pair<std::string, Refusal>> refusedByList;
  for (unsigned slot = 0; slot < statuses.size() && slot < shown.size(); ++slot) {
    const std::set<Refusal>& words = statuses[slot].nameWords;
    // qov test warns of each name word; qov extract gives the first as its reason.
    EXPECT_EQ(warnings[slot], words) << "slot " << slot << ": " << shown[slot];
    refusals.push_back(words.empty() ? Refusal::None : *words.begin());
    if (!words.empty()) refusedByList.insert({shown[slot], *words.begin()});
  }
  EXPECT_EQ(ExtractRefusals(extract.err), refusedByList);
  return refusals;
}

TEST(QovNames, EveryCorpusNameIsJudgedAlikeByListTestAndExtract) {
  const std::set<std::string> corpus = CorpusNames();
  ASSERT_GT(corpus.size(), 100u);
  // The empty name last: an archive whose first member has no name is taken for another file.
  std::vector<std::string> all(corpus.begin(), corpus.end());
  std::rotate(all.begin(), all.begin() + 1, all.end());
  ASSERT_EQ(all.back(), "");
  for (size_t first = 0; first < all.size(); first += 150) {
    const std::vector<std::string> names(all.begin() + first,
                                         all.begin() + std::min(all.size(), first + 150));
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", ArchiveOf(names));
    for (const char* codepage : CodePages) {
      ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
      // A member without a name ends the walk.
      EXPECT_EQ(AgreedRefusals(dir, codepage).size(),
                names.size() - (names.back().empty() ? 1 : 0));
      ASSERT_EQ(RunOnPath("rm", {"-rf", "out"}, dir.path()).exitCode, 0);
    }
  }
}

struct PickedName {
  std::string stored;
  const char* codepage;
  Refusal refusal;
  std::string extractedAs;  // UTF-8, when extracted
};

const PickedName Picked[] = {
    // A digit is no drive letter.
    {"1:A", "CP866", Refusal::None, "1:A"},
    {"1:A", "ISO-8859-1", Refusal::None, "1:A"},
    {"C:X", "CP866", Refusal::Unsafe, ""},
    {"..\\X", "CP866", Refusal::Unsafe, ""},
    {"../X", "CP437", Refusal::Unsafe, ""},
    {"A\x01"
     "B",
     "CP866", Refusal::Bad, ""},
    {"A*B", "CP866", Refusal::Bad, ""},
    {"X\\", "CP866", Refusal::Folder, ""},
    {"X/.", "ISO-8859-1", Refusal::Folder, ""},
    // 85 is a letter in CP866, a C1 control character in ISO-8859-1.
    {"A\x85"
     "B",
     "CP866", Refusal::None,
     "A\xD0\x95"
     "B"},
    {"A\x85"
     "B",
     "ISO-8859-1", Refusal::Bad, ""},
    {"A\x7F"
     "B",
     "ISO-8859-1", Refusal::None,
     "A\x7F"
     "B"},
    // In IBM037 4B is ".", 61 "/", E7 "X" and C1 "A".
    {"\x4B\x4B\x61\xE7", "IBM037", Refusal::Unsafe, ""},
    {"\x4B\x4B\x61\xE7", "CP866", Refusal::None, "KKa\xD1\x87"},
    {"\x61\xC1", "IBM037", Refusal::Unsafe, ""},
    {"\x4B\x4B", "IBM037", Refusal::Unsafe, ""},
    {"\xC1\x61", "IBM037", Refusal::Folder, ""},
    {"../X", "IBM037", Refusal::Bad, ""},
    // UTF-7 read byte by byte: "/" and "." stand for themselves, "\" and "+" have no character.
    {"../X", "UTF-7", Refusal::Unsafe, ""},
    {"..", "UTF-7", Refusal::Unsafe, ""},
    {"..\\X", "UTF-7", Refusal::None, "..\xEF\xBF\xBDX"},
    {"A+AC8-B", "UTF-7", Refusal::None,
     "A\xEF\xBF\xBD"
     "AC8-B"},
};

TEST(QovNames, HandPickedNamesAreJudgedInTheCodePage) {
  for (const PickedName& picked : Picked) {
    SCOPED_TRACE(ToHex(picked.stored) + " in " + picked.codepage);
    ScratchDir dir;
    WriteFile(dir / "ARC.QOV", ArchiveOf({picked.stored}));
    ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
    const std::vector<Refusal> refusals = AgreedRefusals(dir, picked.codepage);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0], picked.refusal);
    std::map<std::string, std::string> tree;
    if (!picked.extractedAs.empty()) tree["/" + picked.extractedAs] = "file 1 a";
    EXPECT_EQ(FolderTree(dir / "out"), tree);
  }
}

}  // namespace
