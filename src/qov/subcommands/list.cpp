// qov list: the members' names, one a line; with --long their slots, sizes, offsets and
// status and a total; with --json all of that and the stored bytes as one JSON document per
// archive; with --sum the checksum of each member's bytes, in the lines of sha256sum.

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "command_line/options.h"
#include "command_line/subcommand.h"
#include "services/checksum.h"
#include "services/entry_status.h"
#include "services/escape.h"
#include "services/i18n.h"
#include "services/member_paths.h"
#include "services/member_stream.h"
#include "services/messages.h"
#include "services/name_refusal.h"
#include "services/open_archive.h"
#include "services/output_file.h"

extern const Subcommand ListSubcommand;

namespace {

enum : int { JsonOption = FirstLongOnlyOption, SumOption };

// The version of the JSON document's layout; it grows when fields are added.
constexpr int JsonFormat = 2;

struct Settings {
  bool longForm = false;
  bool json = false;
  bool anyFile = false;
  bool sum = false;
  ChecksumKind sumKind = ChecksumKind::Sha256;
  const char* codepage = GuessedCodePage;
};

// The checksum of the member's bytes as extract writes them; empty when they cannot be read,
// which is reported.
std::string MemberChecksum(const OpenArchive& archive, const qov_entry& entry, ChecksumKind kind) {
  if ((entry.flags & QOV_ENTRY_HUGE_COUNT) != 0) return {};
  Checksum checksum(kind);
  const Failure failure =
      StreamMember(archive, entry, [&checksum](const void* bytes, size_t count) {
        checksum.Add(bytes, count);
        return true;
      });
  if (failure) {
    Error(archive.path(), "%s: %s", Shown(entry.name).c_str(), FailureText(failure).c_str());
    return {};
  }
  return checksum.Hex();
}

// Whether extract writes the member whole; when it does not, a warning says why. A file that
// extract leaves out or writes cut short has no line, so that sha256sum -c passes only on
// whole members.
bool ExtractWritesWhole(const OpenArchive& archive, const qov_entry& entry) {
  const std::string name = Shown(entry.name);
  const char* reason = (entry.flags & QOV_ENTRY_HUGE_COUNT) != 0
                           ? _("offset or size of 2 GiB or more")
                           : NameRefusal(archive, entry);
  if (reason != nullptr) {
    Warning(archive.path(), _("%s: left out of the sums: not extracted: %s"), name.c_str(), reason);
    return false;
  }
  if ((entry.flags & QOV_ENTRY_PAST_END) != 0) {
    Warning(archive.path(),
            _("%s: left out of the sums: cut short, the archive holds %lu of its %lu bytes"),
            name.c_str(), static_cast<unsigned long>(entry.held),
            static_cast<unsigned long>(entry.data_size));
    return false;
  }
  return true;
}

// "HASH  PATH" for each member extract writes whole, PATH the one it writes it to; a path with a
// backslash or a line break is escaped, and its line begins with a backslash, as sha256sum
// writes it.
void ListChecksums(const OpenArchive& archive, ChecksumKind kind) {
  const std::vector<MemberPath> paths = MemberPaths(archive.entries());
  for (size_t i = 0; i < archive.entries().size(); ++i) {
    if (!ExtractWritesWhole(archive, archive.entries()[i])) continue;
    const std::string sum = MemberChecksum(archive, archive.entries()[i], kind);
    if (sum.empty()) continue;
    std::string path;
    bool escaped = false;
    for (char c : paths[i].path) {
      if (c == '\\' || c == '\n') {
        path += c == '\\' ? "\\\\" : "\\n";
        escaped = true;
      } else {
        path += c;
      }
    }
    std::printf("%s%s  %s\n", escaped ? "\\" : "", sum.c_str(), path.c_str());
  }
}

void ListNames(const OpenArchive& archive) {
  // The lines in one piece: stdio would take them a call and a copy at a time.
  std::string lines;
  lines.reserve(archive.entries().size() * 16);
  for (const qov_entry& entry : archive.entries()) {
    AppendShown(lines, entry.name);
    lines += '\n';
  }
  std::fwrite(lines.data(), 1, lines.size(), stdout);
}

// `value` right-aligned in `width` columns, as printf's %*u writes it.
void AppendNumber(std::string& out, uint64_t value, size_t width) {
  char digits[20];
  const size_t length =
      static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  if (length < width) out.append(width - length, ' ');
  out.append(digits, length);
}

void ListLong(const OpenArchive& archive) {
  // The status column as wide as its widest entry, so that the names stand in one column.
  std::vector<std::string> columns;
  columns.reserve(archive.entries().size());
  size_t width = 7;
  for (const qov_entry& entry : archive.entries()) {
    columns.push_back(StatusColumn(entry.flags));
    width = std::max(width, columns.back().size());
  }
  // The lines of "%3u %10u %10u %-*s %s", made in one piece: printf would parse the format and
  // pad through stdio for every member.
  std::string lines;
  lines.reserve(archive.entries().size() * (40 + width));
  uint64_t total = 0;
  for (size_t i = 0; i < archive.entries().size(); ++i) {
    const qov_entry& entry = archive.entries()[i];
    AppendNumber(lines, entry.slot, 3);
    lines += ' ';
    AppendNumber(lines, entry.data_size, 10);
    lines += ' ';
    AppendNumber(lines, entry.data_offset, 10);
    lines += ' ';
    lines += columns[i];
    lines.append(width - columns[i].size(), ' ');
    lines += ' ';
    AppendShown(lines, entry.name);
    lines += '\n';
    total += entry.data_size;
  }
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  const auto count = static_cast<unsigned long>(archive.entries().size());
  std::printf(ngettext("%lu member, %llu bytes\n", "%lu members, %llu bytes\n", count), count,
              static_cast<unsigned long long>(total));
}

void ListJson(const OpenArchive& archive, const Settings& settings) {
  std::printf(
      "{\"format\": %d, \"archive\": %s, \"codepage\": %s, \"confidence\": %u.%02u, "
      "\"entries\": [",
      JsonFormat, JsonString(archive.path()).c_str(), JsonString(archive.codepage()).c_str(),
      archive.confidence() / 100, archive.confidence() % 100);
  const char* separator = "\n";
  for (const qov_entry& entry : archive.entries()) {
    std::string status = "[";
    for (const std::string& word : StatusWords(entry.flags)) {
      status += (status.size() > 1 ? ", " : "") + JsonString(word);
    }
    status += "]";
    const std::string stored(reinterpret_cast<const char*>(entry.stored_name), QOV_NAME_SIZE);
    std::string sum;
    if (settings.sum) {
      const std::string hex = MemberChecksum(archive, entry, settings.sumKind);
      sum = std::string(", \"") + ChecksumName(settings.sumKind) +
            "\": " + (hex.empty() ? "null" : "\"" + hex + "\"");
    }
    std::printf("%s  {\"slot\": %u, \"name\": %s, \"stored\": \"%s\", \"offset\": %" PRIu32
                ", \"size\": %" PRIu32 ", \"held\": %" PRIu32 ", \"status\": %s%s}",
                separator, entry.slot, JsonString(entry.name).c_str(), HexBytes(stored).c_str(),
                entry.data_offset, entry.data_size, entry.held, status.c_str(), sum.c_str());
    separator = ",\n";
  }
  std::printf("%s]}\n", archive.entries().empty() ? "" : "\n");
}

void ListOne(const std::string& path, const Settings& settings, bool heading) {
  OpenArchive archive;
  archive.AcceptStreams();
  if (!archive.OpenForReading(path, settings.codepage, settings.anyFile)) return;
  if (settings.json) {
    ListJson(archive, settings);
    return;
  }
  if (heading) std::printf("%s:\n", Shown(path).c_str());
  if (settings.sum) {
    ListChecksums(archive, settings.sumKind);
  } else if (settings.longForm) {
    ListLong(archive);
  } else {
    ListNames(archive);
  }
}

int RunList(int argc, char** argv) {
  const option longOptions[] = {{"long", no_argument, nullptr, 'l'},
                                {"verbose", no_argument, nullptr, 'v'},
                                {"json", no_argument, nullptr, JsonOption},
                                CharsetOptionEntry,
                                {"sum", required_argument, nullptr, SumOption},
                                ForceOptionEntry,
                                HelpOptionEntry,
                                {}};
  Settings settings;
  for (int key; (key = NextOption(ListSubcommand, argc, argv, "lv", longOptions)) != -1;) {
    if (key == StopRun) return RunStatus();
    if (key == 'l' || key == 'v') settings.longForm = true;
    if (key == JsonOption) settings.json = true;
    if (key == CharsetOption) settings.codepage = optarg;
    if (key == ForceOption) settings.anyFile = true;
    if (key == SumOption) {
      if (!ChecksumKindNamed(optarg, settings.sumKind)) {
        CommandLineError(ListSubcommand, _("unknown checksum '%s' (sha256, md5 or crc32)"), optarg);
        return RunStatus();
      }
      settings.sum = true;
    }
  }
  if (!RequireOperands(ListSubcommand, argc, 1, N_("missing archive operand"))) return RunStatus();
  if (!RequireStandardOutput()) return RunStatus();
  // Several archives are listed one after the other, each under its name and a blank line
  // apart, as ls lists folders; in JSON, one document after the other.
  const bool several = argc - optind > 1;
  for (int i = optind; i < argc; ++i) {
    if (several && !settings.json && i > optind) std::printf("\n");
    ListOne(argv[i], settings, several);
  }
  return RunStatus();
}

}  // namespace

const Subcommand ListSubcommand = {
    "list",
    RunList,
    N_("[-l|--long|-v] [--json] [--sum ALGORITHM] [--charset CP] [--force] ARCHIVE..."),
    N_("list the members"),
    N_("List the members of each ARCHIVE, one name a line, in the order of its\n"
       "directory; several archives one after the other, each under its name.\n"
       "\n"
       "  -l, --long           also show each member's slot, size, offset and status,\n"
       "                       and a line with the number of members and their size\n"
       "  -v, --verbose        the same, as tar -tv\n"
       "      --json           write one JSON document per archive with its code page\n"
       "                       and every member's slot, name, stored bytes, offset,\n"
       "                       size, bytes held and status\n"
       "      --sum ALGORITHM  the checksum of each member's bytes: sha256, md5 or\n"
       "                       crc32; in JSON a field of each member, else lines of\n"
       "                       the checksum and the path extract writes the member to,\n"
       "                       which sha256sum -c and md5sum -c check\n"
       "      --charset CP     the code page of the stored names (default auto: the\n"
       "                       one guessed from them)\n"
       "      --force          read ARCHIVE even if it does not look like a QOV archive\n"
       "  -q, --quiet          do not show warnings\n"
       "  -h, --help           display this help and exit\n"
       "\n"
       "Control characters in names are shown as \\xHH.\n"
       "ARCHIVE - is standard input; a pipe is read to its end before the archive is.\n"),
};
