#include "command_line/subcommand.h"

#include <algorithm>
#include <vector>

// A new subcommand is its own file defining one of these, declared and listed here.
extern const Subcommand ListSubcommand;
extern const Subcommand TestSubcommand;
extern const Subcommand RepairSubcommand;
extern const Subcommand ExtractSubcommand;
extern const Subcommand AddSubcommand;
extern const Subcommand ExportSubcommand;
extern const Subcommand MountSubcommand;
extern const Subcommand HelpSubcommand;

namespace {

const Subcommand* const Table[] = {
    &ListSubcommand, &TestSubcommand,   &RepairSubcommand, &ExtractSubcommand,
    &AddSubcommand,  &ExportSubcommand, &MountSubcommand,  &HelpSubcommand,
};

// Edits from `a` to `b`: letters added, dropped or changed, and two neighbours swapped.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

const Subcommand* NearestSubcommand(std::string_view name) {
  const Subcommand* nearest = nullptr;
  size_t best = 3;
  for (const Subcommand* command : Table) {
    const std::string_view full = command->name;
    const size_t distance = !name.empty() && full.starts_with(name) ? 0 : EditDistance(name, full);
    // A short word is within two edits of too much: "ls" is not "list".
    if (distance >= best || (distance > 0 && distance * 2 > full.size())) continue;
    best = distance;
    nearest = command;
  }
  return nearest;
}

std::span<const Subcommand* const> AllSubcommands() {
  return Table;
}

const Subcommand* FindSubcommand(std::string_view name) {
  for (const Subcommand* command : Table) {
    if (name == command->name) return command;
  }
  return nullptr;
}
