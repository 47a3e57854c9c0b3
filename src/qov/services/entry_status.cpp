/*
 * Turns an entry's flag bits into fixed words by going through one table, either as a list or as a
 * single column.
 */
#include "services/entry_status.h"

#include <qov.h>

namespace {

struct FlagWord {
  unsigned flag;
  const char* word;
};

// The order here is the order of the words in both outputs: overlap and duplicate set together
// give "overlap,duplicate". A bit without a row yields no word.
const FlagWord FlagWords[] = {
    {QOV_ENTRY_PAST_END, "cut"},
    {QOV_ENTRY_OVERLAP, "overlap"},
    {QOV_ENTRY_IN_DIRECTORY, "in-directory"},
    {QOV_ENTRY_UNSAFE_NAME, "unsafe-name"},
    {QOV_ENTRY_BAD_NAME, "bad-name"},
    {QOV_ENTRY_DUPLICATE, "duplicate"},
    {QOV_ENTRY_HUGE_COUNT, "huge-count"},
    {QOV_ENTRY_NAME_LOSSY, "lossy-name"},
    {QOV_ENTRY_FOLDER_NAME, "folder-name"},
    {QOV_ENTRY_INTERRUPTED, "interrupted-add"},
};

}  // namespace

std::vector<std::string> StatusWords(unsigned flags) {
  std::vector<std::string> words;
  for (const FlagWord& f : FlagWords) {
    if ((flags & f.flag) != 0) words.emplace_back(f.word);
  }
  return words;
}

std::string StatusColumn(unsigned flags) {
  std::string column;
  for (const FlagWord& f : FlagWords) {
    if ((flags & f.flag) == 0) continue;
    if (!column.empty()) column += ',';
    column += f.word;
  }
  return column.empty() ? "ok" : column;
}
