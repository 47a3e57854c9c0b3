// qov repair: a sound archive, laid out as deqov lays one out, from what a damaged one holds,
// which stays as it is. A line per change on standard output (standard error when the archive
// goes there), or with --json one document; the exit status says whether anything was lost.

#include <cstdio>
#include <string>
#include <vector>

#include "command_line/options.h"
#include "command_line/subcommand.h"
#include "services/escape.h"
#include "services/i18n.h"
#include "services/messages.h"
#include "services/open_archive.h"
#include "services/output_file.h"

extern const Subcommand RepairSubcommand;

namespace {

enum : int { JsonOption = FirstLongOnlyOption, KeepEmptyOption };

// The version of the JSON document's layout; it grows when fields are added.
constexpr int JsonFormat = 1;

struct Settings {
  const char* output = nullptr;
  const char* codepage = GuessedCodePage;
  bool anyFile = false;
  bool json = false;
  bool keepEmpty = false;
};

bool Lost(const qov_repair_item& item) {
  return item.new_slot < 0 || (item.changes & QOV_REPAIR_LOSSES) != 0;
}

// Why a member was renamed, in words.
std::string RenameReason(const qov_repair_item& item) {
  if ((item.name_flags & QOV_ENTRY_UNSAFE_NAME) != 0) {
    return _("the name would leave the folder when extracted");
  }
  if ((item.name_flags & QOV_ENTRY_BAD_NAME) != 0) return _("no DOS file could have the name");
  if ((item.name_flags & QOV_ENTRY_FOLDER_NAME) != 0) return _("the name is that of a folder");
  char text[128];
  std::snprintf(text, sizeof text, _("the member in slot %d has the name"), item.other);
  return text;
}

// Each change of the item in words, one a line.
std::vector<std::string> ChangeTexts(const qov_repair_item& item) {
  std::vector<std::string> texts;
  char text[256];
  if ((item.changes & QOV_REPAIR_HIDDEN) != 0) {
    texts.push_back(_("recovered: a used slot after a free one, which no reader saw"));
  }
  if ((item.changes & QOV_REPAIR_UNREADABLE) != 0) {
    texts.push_back(_("left out: offset or size of 2 GiB or more"));
  }
  if ((item.changes & QOV_REPAIR_INTERRUPTED) != 0) {
    texts.push_back(item.new_slot < 0 ? _("left out: an empty member that an interrupted add left")
                                      : _("kept empty: an interrupted add left it"));
  }
  if ((item.changes & QOV_REPAIR_NO_ROOM) != 0) {
    texts.push_back(_("left out: no room for it in the repaired archive"));
  }
  if ((item.changes & QOV_REPAIR_CUT_SHORT) != 0) {
    std::snprintf(
        text, sizeof text, _("cut short: %lu of its %lu bytes kept, as many as the archive holds"),
        static_cast<unsigned long>(item.data_size), static_cast<unsigned long>(item.old_size));
    texts.push_back(text);
  }
  if ((item.changes & QOV_REPAIR_MOVED) != 0) {
    texts.push_back(
        _("copied as it reads: its bytes started inside the directory or "
          "overlapped another member's"));
  }
  if ((item.changes & QOV_REPAIR_RENAMED) != 0) {
    std::snprintf(text, sizeof text, _("renamed %s: %s"), Shown(item.name).c_str(),
                  RenameReason(item).c_str());
    texts.push_back(text);
  }
  return texts;
}

// Words of the changes that stay when the texts are translated.
std::string ChangeWords(unsigned changes) {
  static const struct {
    unsigned bit;
    const char* word;
  } Words[] = {{QOV_REPAIR_HIDDEN, "hidden"},           {QOV_REPAIR_UNREADABLE, "unreadable"},
               {QOV_REPAIR_INTERRUPTED, "interrupted"}, {QOV_REPAIR_NO_ROOM, "no-room"},
               {QOV_REPAIR_CUT_SHORT, "cut-short"},     {QOV_REPAIR_MOVED, "moved"},
               {QOV_REPAIR_RENAMED, "renamed"}};
  std::string list = "[";
  for (const auto& word : Words) {
    if ((changes & word.bit) == 0) continue;
    list += std::string(list.size() > 1 ? ", " : "") + "\"" + word.word + "\"";
  }
  return list + "]";
}

void ReportText(FILE* to, const OpenArchive& archive, const std::string& output,
                const std::vector<qov_repair_item>& items) {
  const std::string shownArchive = Shown(archive.path());
  unsigned long members = 0;
  bool lost = false;
  for (const qov_repair_item& item : items) {
    if (item.new_slot >= 0) ++members;
    lost = lost || Lost(item);
    qov_entry entry;
    std::string name;
    if (qov_get_slot(archive.handle(), item.slot, &entry) == QOV_OK) name = Shown(entry.name);
    for (const std::string& text : ChangeTexts(item)) {
      std::fprintf(to, _("%s: slot %u: %s%s%s\n"), shownArchive.c_str(), item.slot, name.c_str(),
                   name.empty() ? "" : ": ", text.c_str());
    }
  }
  std::fprintf(to, ngettext("%s: %lu member written", "%s: %lu members written", members),
               Shown(output).c_str(), members);
  std::fprintf(to, "%s", lost ? _(", something was lost\n") : _(", nothing lost\n"));
}

void ReportJson(FILE* to, const OpenArchive& archive, const std::string& output,
                const std::vector<qov_repair_item>& items) {
  bool lost = false;
  unsigned long members = 0;
  for (const qov_repair_item& item : items) {
    lost = lost || Lost(item);
    if (item.new_slot >= 0) ++members;
  }
  std::fprintf(to,
               "{\"format\": %d, \"archive\": %s, \"output\": %s, \"codepage\": %s, "
               "\"members\": %lu, \"lost\": %s, \"items\": [",
               JsonFormat, JsonString(archive.path()).c_str(), JsonString(output).c_str(),
               JsonString(archive.codepage()).c_str(), members, lost ? "true" : "false");
  const char* separator = "\n";
  for (const qov_repair_item& item : items) {
    qov_entry entry;
    const std::string oldName =
        qov_get_slot(archive.handle(), item.slot, &entry) == QOV_OK ? entry.name : "";
    std::string texts = "[";
    for (const std::string& text : ChangeTexts(item)) {
      texts += (texts.size() > 1 ? ", " : "") + JsonString(text);
    }
    texts += "]";
    std::fprintf(to,
                 "%s  {\"slot\": %u, \"name\": %s, \"new_slot\": %d, \"new_name\": %s, "
                 "\"size\": %lu, \"kept\": %lu, \"offset\": %lu, \"other\": %d, "
                 "\"changes\": %s, \"texts\": %s}",
                 separator, item.slot, JsonString(oldName).c_str(), item.new_slot,
                 item.new_slot < 0 ? "null" : JsonString(item.name).c_str(),
                 static_cast<unsigned long>(item.old_size),
                 static_cast<unsigned long>(item.data_size),
                 static_cast<unsigned long>(item.data_offset), item.other,
                 ChangeWords(item.changes).c_str(), texts.c_str());
    separator = ",\n";
  }
  std::fprintf(to, "%s]}\n", items.empty() ? "" : "\n");
}

// Gives the plan, or false when it cannot be made, which is said.
bool PlanOf(const OpenArchive& archive, bool keepEmpty, std::vector<qov_repair_item>& items) {
  const unsigned flags = keepEmpty ? QOV_REPAIR_KEEP_EMPTY : 0;
  items.resize(QOV_SLOT_COUNT);
  size_t count = 0;
  int status = qov_repair_plan(archive.handle(), flags, items.data(), items.size(), &count);
  if (status == QOV_OK && count > items.size()) {
    items.resize(count);
    status = qov_repair_plan(archive.handle(), flags, items.data(), items.size(), &count);
  }
  if (status != QOV_OK) {
    Error(archive.path(), "%s", archive.FailureText(status).c_str());
    return false;
  }
  items.resize(count);
  return true;
}

struct Sink {
  OutputFile* file;
  int error = 0;
};

int WriteToOutput(void* context, const void* bytes, size_t count) {
  Sink& sink = *static_cast<Sink*>(context);
  sink.error = sink.file->Write(bytes, count);
  return sink.error;
}

int RunRepair(int argc, char** argv) {
  const option longOptions[] = {{"output", required_argument, nullptr, 'o'},
                                {"json", no_argument, nullptr, JsonOption},
                                {"keep-empty", no_argument, nullptr, KeepEmptyOption},
                                CharsetOptionEntry,
                                ForceOptionEntry,
                                HelpOptionEntry,
                                {}};
  Settings settings;
  for (int key; (key = NextOption(RepairSubcommand, argc, argv, "o:", longOptions)) != -1;) {
    if (key == StopRun) return RunStatus();
    if (key == 'o') settings.output = optarg;
    if (key == JsonOption) settings.json = true;
    if (key == KeepEmptyOption) settings.keepEmpty = true;
    if (key == CharsetOption) settings.codepage = optarg;
    if (key == ForceOption) settings.anyFile = true;
  }
  if (!RequireOperands(RepairSubcommand, argc, 1, N_("missing archive operand")))
    return RunStatus();
  if (!ForbidExtraOperands(RepairSubcommand, argc, argv, 1)) return RunStatus();
  if (settings.output == nullptr) {
    CommandLineError(RepairSubcommand, "%s",
                     _("missing -o NEW: where to write the repaired archive"));
    return RunStatus();
  }
  OpenArchive archive;
  archive.AcceptStreams();
  if (!archive.OpenForReading(argv[optind], settings.codepage, settings.anyFile)) {
    return RunStatus();
  }
  std::vector<qov_repair_item> items;
  if (!PlanOf(archive, settings.keepEmpty, items)) return RunStatus();

  OutputFile file;
  if (!file.Open(settings.output, archive, _("cannot write: it is the archive being repaired"))) {
    return RunStatus();
  }
  Sink sink{&file};
  const int status =
      qov_repair_write(archive.handle(), items.data(), items.size(), WriteToOutput, &sink);
  if (sink.error != 0) {
    file.ReportWriteFailure(sink.error);
    return RunStatus();
  }
  if (status != QOV_OK) {
    Error(archive.path(), "%s", archive.FailureText(status).c_str());
    return RunStatus();
  }
  if (!file.Finish()) return RunStatus();

  FILE* report = file.SharesStandardOutput() ? stderr : stdout;
  if (settings.json) {
    ReportJson(report, archive, settings.output, items);
  } else {
    ReportText(report, archive, settings.output, items);
  }
  bool lost = false;
  for (const qov_repair_item& item : items) lost = lost || Lost(item);
  const int verdict = lost ? ExitWarnings : ExitDone;
  return verdict > RunStatus() ? verdict : RunStatus();
}

}  // namespace

const Subcommand RepairSubcommand = {
    "repair",
    RunRepair,
    N_("-o NEW [--json] [--keep-empty] [--charset CP] [--force] ARCHIVE"),
    N_("write a sound archive from what a damaged one holds"),
    N_("Write NEW, a sound archive laid out as deqov lays one out, from every member\n"
       "of ARCHIVE that can be read, in the order of its directory; ARCHIVE stays as\n"
       "it is. A member cut short keeps the bytes the archive holds; members whose\n"
       "bytes overlap or start inside the directory are copied as they read; used\n"
       "slots after a free one are recovered; a name that cannot be extracted, or\n"
       "that an earlier member has, gets another. One line per change.\n"
       "\n"
       "  -o, --output NEW   write the repaired archive to NEW as the shell's > would,\n"
       "                     but a regular file takes the name only once complete\n"
       "      --json         write the report as one JSON document\n"
       "      --keep-empty   keep the empty members that interrupted adds left\n"
       "      --charset CP   the code page of the stored names (default auto: the\n"
       "                     one guessed from them)\n"
       "      --force        read ARCHIVE even if it does not look like a QOV archive\n"
       "  -q, --quiet        do not show warnings\n"
       "  -h, --help         display this help and exit\n"
       "\n"
       "Exit status: 0 when nothing was lost; 1 when something was (a member cut\n"
       "short or left out, a name changed); 2 on errors.\n"
       "\n"
       "ARCHIVE - is standard input; a pipe is read to its end before the archive is.\n"),
};
