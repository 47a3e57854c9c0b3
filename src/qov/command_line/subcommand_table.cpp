#include "command_line/subcommand.h"

// A new subcommand is its own file defining one of these, declared and listed here.
extern const Subcommand ListSubcommand;
extern const Subcommand TestSubcommand;
extern const Subcommand ExtractSubcommand;
extern const Subcommand AddSubcommand;
extern const Subcommand ExportSubcommand;
extern const Subcommand MountSubcommand;
extern const Subcommand HelpSubcommand;

namespace {

const Subcommand* const Table[] = {
    &ListSubcommand,   &TestSubcommand,  &ExtractSubcommand, &AddSubcommand,
    &ExportSubcommand, &MountSubcommand, &HelpSubcommand,
};

}  // namespace

std::span<const Subcommand* const> AllSubcommands() {
  return Table;
}

const Subcommand* FindSubcommand(std::string_view name) {
  for (const Subcommand* command : Table) {
    if (name == command->name) return command;
  }
  return nullptr;
}
