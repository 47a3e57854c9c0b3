// qov list: the members' names, one a line; with --long their slots, sizes, offsets and
// status and a total; with --json all of that and the stored bytes as one JSON document.

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "command_line/options.h"
#include "command_line/subcommand.h"
#include "services/entry_status.h"
#include "services/escape.h"
#include "services/i18n.h"
#include "services/messages.h"
#include "services/open_archive.h"
#include "services/output_file.h"

extern const Subcommand ListSubcommand;

namespace {

enum : int { JsonOption = FirstLongOnlyOption, CharsetOption };

// The version of the JSON document's layout; it grows when fields are added.
constexpr int JsonFormat = 1;

void ListNames(const OpenArchive& archive) {
  for (const qov_entry& entry : archive.entries()) {
    std::printf("%s\n", Shown(entry.name).c_str());
  }
}

void ListLong(const OpenArchive& archive) {
  // The status column as wide as its widest entry, so that the names stand in one column.
  int width = 7;
  for (const qov_entry& entry : archive.entries()) {
    width = std::max(width, static_cast<int>(StatusColumn(entry.flags).size()));
  }
  uint64_t total = 0;
  for (const qov_entry& entry : archive.entries()) {
    std::printf("%3u %10" PRIu32 " %10" PRIu32 " %-*s %s\n", entry.slot, entry.data_size,
                entry.data_offset, width, StatusColumn(entry.flags).c_str(),
                Shown(entry.name).c_str());
    total += entry.data_size;
  }
  const auto count = static_cast<unsigned long>(archive.entries().size());
  std::printf(ngettext("%lu member, %llu bytes\n", "%lu members, %llu bytes\n", count), count,
              static_cast<unsigned long long>(total));
}

void ListJson(const OpenArchive& archive, const char* codepage) {
  std::printf("{\"format\": %d, \"archive\": %s, \"codepage\": %s, \"entries\": [", JsonFormat,
              JsonString(archive.path()).c_str(), JsonString(codepage).c_str());
  const char* separator = "\n";
  for (const qov_entry& entry : archive.entries()) {
    std::string status = "[";
    for (const std::string& word : StatusWords(entry.flags)) {
      status += (status.size() > 1 ? ", " : "") + JsonString(word);
    }
    status += "]";
    const std::string stored(reinterpret_cast<const char*>(entry.stored_name), QOV_NAME_SIZE);
    std::printf("%s  {\"slot\": %u, \"name\": %s, \"stored\": \"%s\", \"offset\": %" PRIu32
                ", \"size\": %" PRIu32 ", \"held\": %" PRIu32 ", \"status\": %s}",
                separator, entry.slot, JsonString(entry.name).c_str(), HexBytes(stored).c_str(),
                entry.data_offset, entry.data_size, entry.held, status.c_str());
    separator = ",\n";
  }
  std::printf("%s]}\n", archive.entries().empty() ? "" : "\n");
}

int RunList(int argc, char** argv) {
  const option longOptions[] = {{"long", no_argument, nullptr, 'l'},
                                {"verbose", no_argument, nullptr, 'v'},
                                {"json", no_argument, nullptr, JsonOption},
                                {"charset", required_argument, nullptr, CharsetOption},
                                ForceOptionEntry,
                                {"help", no_argument, nullptr, HelpOption},
                                {}};
  bool longForm = false, json = false, anyFile = false;
  const char* codepage = nullptr;
  for (int key; (key = NextOption(ListSubcommand, argc, argv, "lv", longOptions)) != -1;) {
    if (key == StopRun) return RunStatus();
    if (key == 'l' || key == 'v') longForm = true;
    if (key == JsonOption) json = true;
    if (key == CharsetOption) codepage = optarg;
    if (key == ForceOption) anyFile = true;
  }
  if (!RequireOperands(ListSubcommand, argc, 1, _("missing archive operand"))) return RunStatus();
  if (!ForbidExtraOperands(ListSubcommand, argc, argv, 1)) return RunStatus();
  if (!RequireStandardOutput()) return RunStatus();
  OpenArchive archive;
  archive.AcceptStreams();
  if (!archive.OpenForReading(argv[optind], codepage, anyFile)) return RunStatus();
  if (json) {
    ListJson(archive, codepage != nullptr ? codepage : "CP866");
  } else if (longForm) {
    ListLong(archive);
  } else {
    ListNames(archive);
  }
  return RunStatus();
}

}  // namespace

const Subcommand ListSubcommand = {
    "list",
    RunList,
    N_("[-l|--long|-v] [--json] [--charset CP] [--force] ARCHIVE"),
    N_("list the members"),
    N_("List the members of ARCHIVE, one name a line, in the order of its directory.\n"
       "\n"
       "  -l, --long        also show each member's slot, size, offset and status,\n"
       "                    and a line with the number of members and their size\n"
       "  -v, --verbose     the same, as tar -tv\n"
       "      --json        write one JSON document with every member's slot, name,\n"
       "                    stored bytes, offset, size, bytes held and status\n"
       "      --charset CP  the code page of the stored names (default CP866)\n"
       "      --force       read ARCHIVE even if it does not look like a QOV archive\n"
       "  -q, --quiet       do not show warnings\n"
       "  -h, --help        display this help and exit\n"
       "\n"
       "Control characters in names are shown as \\xHH.\n"
       "ARCHIVE - is standard input; a pipe is read to its end before the archive is.\n"),
};
