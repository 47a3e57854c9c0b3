// What the page's worker calls: one archive at a time, read through the worker's File, told as
// JSON in the words of qov list and qov test.
#include <emscripten.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "qov.h"
#include "services/entry_status.h"
#include "services/escape.h"
#include "services/member_paths.h"
#include "services/problem_wording.h"

// Reads `count` bytes at `offset` of the File into `buffer`: how many, or -1 when it cannot.
EM_JS(double, ReadFromFile, (double offset, void* buffer, double count),
      { return Module.readFromFile(offset, buffer, count); });

namespace {

// The one open archive, shared by the functions below; null when none is open.
qov_archive* Archive = nullptr;
// Owns the text that page_listing returns, so the pointer stays good after the function ends.
std::string Answer;

// The read callback given to qov_open_callbacks. Offsets and counts cross to JavaScript as
// doubles, which hold whole numbers exactly up to 2^53. A negative answer becomes EIO and leaves
// `got` untouched.
int ReadAt(void*, uint64_t offset, void* buffer, size_t count, size_t* got) {
  const double read = ReadFromFile(static_cast<double>(offset), buffer, static_cast<double>(count));
  if (read < 0) return EIO;
  *got = static_cast<size_t>(read);
  return 0;
}

std::string Number(uint64_t value) {
  return std::to_string(value);
}

std::string Words(unsigned flags) {
  std::string list = "[";
  for (const std::string& word : StatusWords(flags)) {
    // The list begins as "[", so a size above 1 means that a word is already in it and a comma is
    // due.
    list += (list.size() > 1 ? ", " : "") + JsonString(word);
  }
  return list + "]";
}

// Lists only the folders that no earlier member has brought up: `made` is shared across the
// listing, so of two members in one folder the first names it and the second gives "[]".
std::string Folders(const std::string& path, std::set<std::string>& made) {
  std::string list = "[";
  for (const std::string& folder : EnclosingFolders(path)) {
    if (!made.insert(folder).second) continue;
    list += (list.size() > 1 ? ", " : "") + JsonString(folder);
  }
  return list + "]";
}

std::string NameOfSlot(int slot) {
  qov_entry entry;
  // The sign is tested before the cast, which would turn -1 into a huge slot number. A slot that
  // cannot be had gives an empty name.
  if (slot < 0 || qov_get_slot(Archive, static_cast<unsigned>(slot), &entry) < 0) return {};
  return entry.name;
}

// {"status": 0, "archive": true, "entries": [...], "problems": [...]}, or {"status": N,
// "error": "..."}.
std::string Listing() {
  std::vector<qov_entry> entries;
  unsigned count = 0;
  int status = qov_entry_count(Archive, &count);
  // The first failure ends the loop. The entry pushed with it is never shown, since a bad status
  // returns the error object below.
  for (unsigned i = 0; status == QOV_OK && i < count; ++i) {
    qov_entry entry;
    status = qov_get_entry(Archive, i, &entry);
    entries.push_back(entry);
  }
  std::vector<qov_problem> problems(QOV_SLOT_COUNT * 4);
  size_t found = 0;
  if (status == QOV_OK) status = qov_check(Archive, problems.data(), problems.size(), &found);
  // The first buffer has room for four problems per slot. If `found` says there are more, the
  // buffer grows to that count and the check runs again to fill it.
  if (status == QOV_OK && found > problems.size()) {
    problems.resize(found);
    status = qov_check(Archive, problems.data(), problems.size(), &found);
  }
  if (status != QOV_OK) {
    return "{\"status\": " + std::to_string(status) +
           ", \"error\": " + JsonString(qov_strerror(status)) + "}";
  }
  // Drops the unused tail, which would otherwise be listed as blank problems.
  problems.resize(found);

  // paths[i] belongs to entries[i]; the loop below relies on the same order and length.
  const std::vector<MemberPath> paths = MemberPaths(entries);
  // Only sets the "archive" flag: a file that qov_identify turns down still has its entries and
  // problems listed.
  const bool archive = qov_identify(Archive) == QOV_OK;
  std::set<std::string> folders;
  std::string json = std::string("{\"status\": 0, \"archive\": ") + (archive ? "true" : "false") +
                     ", \"entries\": [";
  for (size_t i = 0; i < entries.size(); ++i) {
    const qov_entry& entry = entries[i];
    // Names, paths and wording pass through JsonString, since quotes or control characters in them
    // would break the JSON. A member flagged QOV_ENTRY_HUGE_COUNT is told as not readable.
    json += std::string(i > 0 ? ", " : "") + "{\"slot\": " + Number(entry.slot) +
            ", \"name\": " + JsonString(entry.name) + ", \"offset\": " + Number(entry.data_offset) +
            ", \"size\": " + Number(entry.data_size) + ", \"held\": " + Number(entry.held) +
            ", \"readable\": " + ((entry.flags & QOV_ENTRY_HUGE_COUNT) != 0 ? "false" : "true") +
            ", \"status\": " + Words(entry.flags) + ", \"path\": " + JsonString(paths[i].path) +
            ", \"folders\": " + Folders(paths[i].path, folders) + "}";
  }
  json += "], \"problems\": [";
  for (size_t i = 0; i < problems.size(); ++i) {
    const qov_problem& problem = problems[i];
    json += std::string(i > 0 ? ", " : "") + "{\"slot\": " + std::to_string(problem.slot) +
            ", \"name\": " + JsonString(NameOfSlot(problem.slot)) +
            ", \"other\": " + std::to_string(problem.other) +
            ", \"kind\": " + std::to_string(problem.kind) +
            ", \"text\": " + JsonString(ProblemWording(problem)) +
            ", \"warning\": " + (IsWarningOnly(problem.kind) ? "true" : "false") + "}";
  }
  return json + "]}";
}

}  // namespace

extern "C" {

// Opens the worker's File of `length` bytes; a status.
EMSCRIPTEN_KEEPALIVE int page_open(double length) {
  // One archive at a time: the previous one is closed first, and the pointer is cleared so that a
  // failed open does not leave the closed handle in use.
  qov_close(Archive);
  Archive = nullptr;
  return qov_open_callbacks(&Archive, ReadAt, static_cast<uint64_t>(length), nullptr, QOV_READ);
}

EMSCRIPTEN_KEEPALIVE const char* page_error_text(int status) {
  return qov_strerror(status);
}

EMSCRIPTEN_KEEPALIVE void page_close() {
  qov_close(Archive);
  // Cleared so that a later page_listing answers "no archive" instead of using the closed handle.
  Archive = nullptr;
}

// The members and problems of the open archive, as JSON; valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* page_listing() {
  // Without an archive the answer has the same shape as a failed listing, so the caller reads both
  // alike.
  Answer = Archive == nullptr ? "{\"status\": -1, \"error\": \"no archive\"}" : Listing();
  return Answer.c_str();
}

EMSCRIPTEN_KEEPALIVE int page_set_codepage(const char* codepage) {
  // The code page belongs to the open archive, so it is set after page_open; before that the
  // answer is QOV_EINVAL.
  return Archive == nullptr ? QOV_EINVAL : qov_set_codepage(Archive, codepage);
}

// Whether this build's iconv knows `codepage`.
EMSCRIPTEN_KEEPALIVE int page_knows_codepage(const char* codepage) {
  const iconv_t converter = iconv_open("UTF-8", codepage);
  // iconv_open reports an unknown conversion as -1 cast to its handle type, not as null. A
  // converter that did open is closed at once, since only the answer matters.
  if (converter == reinterpret_cast<iconv_t>(-1)) return 0;
  iconv_close(converter);
  return 1;
}

// Reads member bytes as qov_read does: how many, or a negative status.
EMSCRIPTEN_KEEPALIVE double page_read(unsigned slot, double offset, void* buffer, double length) {
  size_t got = 0;
  const int status = qov_read(Archive, slot, static_cast<uint64_t>(offset), buffer,
                              static_cast<size_t>(length), &got);
  // One double carries both results: zero or more is a byte count, below zero a status.
  return status != QOV_OK ? status : static_cast<double>(got);
}

}  // extern "C"
