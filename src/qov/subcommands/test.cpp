// qov test: every problem libqov's check finds, one a line on standard output, as
// "ARCHIVE: slot N: what is wrong", then a line that sums up, or with --json one document per
// archive on one line. Duplicates, hidden slots, names
// and the leftovers of an interrupted add are warnings (1); damage, and a file that is no
// archive at all, are errors (2).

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
#include "services/problem_wording.h"

extern const Subcommand TestSubcommand;

namespace {

enum : int { JsonOption = FirstLongOnlyOption };

// The version of the JSON document's layout; it grows when fields are added.
constexpr int JsonFormat = 1;

// A word for each kind of problem that stays when the texts are translated or reworded.
std::string ProblemCode(int kind) {
  switch (kind) {
    case QOV_PROBLEM_NOT_ARCHIVE:
      return "not-archive";
    case QOV_PROBLEM_DIRECTORY_CUT:
      return "directory-cut";
    case QOV_PROBLEM_MEMBER_CUT:
      return "member-cut";
    case QOV_PROBLEM_OVERLAP:
      return "overlap";
    case QOV_PROBLEM_IN_DIRECTORY:
      return "in-directory";
    case QOV_PROBLEM_HIDDEN_SLOT:
      return "hidden-slot";
    case QOV_PROBLEM_UNSAFE_NAME:
      return "unsafe-name";
    case QOV_PROBLEM_BAD_NAME:
      return "bad-name";
    case QOV_PROBLEM_DUPLICATE:
      return "duplicate";
    case QOV_PROBLEM_HUGE_COUNT:
      return "huge-count";
    case QOV_PROBLEM_FOLDER_NAME:
      return "folder-name";
    case QOV_PROBLEM_INTERRUPTED_ADD:
      return "interrupted-add";
    default:
      return "kind-" + std::to_string(kind);
  }
}

struct Settings {
  const char* codepage = GuessedCodePage;
  bool anyFile = false;
  bool json = false;
};

// The member's name for a problem line, when the slot holds a member.
std::string NameOfSlot(const OpenArchive& archive, int slot) {
  qov_entry entry;
  if (slot < 0 || qov_get_slot(archive.handle(), static_cast<unsigned>(slot), &entry) < 0) {
    return {};
  }
  return entry.name;
}

// Every problem of the archive, in slot order; false when the check failed, which is reported.
bool AllProblems(OpenArchive& archive, std::vector<qov_problem>& problems) {
  problems.resize(QOV_SLOT_COUNT * 4);
  size_t count = 0;
  int status = qov_check(archive.handle(), problems.data(), problems.size(), &count);
  if (status >= 0 && count > problems.size()) {
    problems.resize(count);
    status = qov_check(archive.handle(), problems.data(), problems.size(), &count);
  }
  if (status < 0) {
    archive.FailReading(archive.FailureText(status));
    return false;
  }
  problems.resize(count);
  return true;
}

int VerdictOf(const std::vector<qov_problem>& problems) {
  int verdict = ExitDone;
  for (const qov_problem& problem : problems) {
    const int weight = IsWarningOnly(problem.kind) ? ExitWarnings : ExitErrors;
    if (weight > verdict) verdict = weight;
  }
  return verdict;
}

void WriteText(const OpenArchive& archive, const std::vector<qov_problem>& problems, int verdict) {
  const std::string shownArchive = Shown(archive.path());
  // -q leaves the line that sums up, as unzip -tq does.
  const bool quiet = WarningsKeptQuiet();
  for (size_t i = 0; !quiet && i < problems.size(); ++i) {
    const qov_problem& problem = problems[i];
    const std::string name = NameOfSlot(archive, problem.slot);
    std::printf(_("%s: slot %d: %s%s%s\n"), shownArchive.c_str(), problem.slot,
                name.empty() ? "" : Shown(name).c_str(), name.empty() ? "" : ": ",
                ProblemWording(problem).c_str());
  }
  if (!quiet && archive.guessed() && archive.codepage() != "CP866") {
    std::printf(_("%s: names read as %s (guessed, %u%% sure)\n"), shownArchive.c_str(),
                archive.codepage().c_str(), archive.confidence());
  }
  const auto members = static_cast<unsigned long>(archive.memberCount());
  if (verdict == ExitDone) {
    std::printf(
        ngettext("%s: %lu member, no problems\n", "%s: %lu members, no problems\n", members),
        shownArchive.c_str(), members);
  } else {
    const auto found = static_cast<unsigned long>(problems.size());
    std::printf(verdict == ExitErrors
                    ? ngettext("%s: damaged: %lu problem\n", "%s: damaged: %lu problems\n", found)
                    : ngettext("%s: %lu warning\n", "%s: %lu warnings\n", found),
                shownArchive.c_str(), found);
  }
}

const char* VerdictWord(int verdict) {
  return verdict == ExitDone ? "sound" : verdict == ExitWarnings ? "warnings" : "damaged";
}

// For an archive that could not be checked, the verdict "unreadable" and why, as said on
// standard error: a code that stays and the text.
void WriteUnreadableJson(const OpenArchive& archive) {
  std::printf(
      "{\"format\": %d, \"archive\": %s, \"verdict\": \"unreadable\", \"code\": \"%s\", "
      "\"text\": %s}\n",
      JsonFormat, JsonString(archive.path()).c_str(), archive.failureCode().c_str(),
      JsonString(archive.failureText()).c_str());
}

// One line: the archive, its verdict, its code page and each problem with its slot, code and
// text.
void WriteJson(const OpenArchive& archive, const std::vector<qov_problem>& problems, int verdict) {
  std::printf(
      "{\"format\": %d, \"archive\": %s, \"verdict\": \"%s\", \"members\": %zu, "
      "\"codepage\": %s, \"confidence\": %u.%02u, \"problems\": [",
      JsonFormat, JsonString(archive.path()).c_str(), VerdictWord(verdict), archive.memberCount(),
      JsonString(archive.codepage()).c_str(), archive.confidence() / 100,
      archive.confidence() % 100);
  const char* separator = "";
  for (const qov_problem& problem : problems) {
    const std::string name = NameOfSlot(archive, problem.slot);
    std::printf(
        "%s{\"slot\": %d, \"name\": %s, \"kind\": %d, \"code\": \"%s\", \"severity\": "
        "\"%s\", \"other\": %d, \"text\": %s}",
        separator, problem.slot, name.empty() ? "null" : JsonString(name).c_str(), problem.kind,
        ProblemCode(problem.kind).c_str(), IsWarningOnly(problem.kind) ? "warning" : "error",
        problem.other, JsonString(ProblemWording(problem)).c_str());
    separator = ", ";
  }
  std::printf("]}\n");
}

// Checks one archive and gives its verdict; ExitErrors when it cannot be checked.
int TestOne(const std::string& path, const Settings& settings) {
  OpenArchive archive;
  archive.AcceptStreams();
  // The check reads every member itself.
  archive.CountMembersOnly();
  std::vector<qov_problem> problems;
  if (!archive.OpenForReading(path, settings.codepage, settings.anyFile) ||
      !AllProblems(archive, problems)) {
    if (settings.json) WriteUnreadableJson(archive);
    return ExitErrors;
  }
  const int verdict = VerdictOf(problems);
  if (settings.json) {
    WriteJson(archive, problems, verdict);
  } else {
    WriteText(archive, problems, verdict);
  }
  return verdict;
}

int RunTest(int argc, char** argv) {
  const option longOptions[] = {CharsetOptionEntry,
                                {"json", no_argument, nullptr, JsonOption},
                                ForceOptionEntry,
                                HelpOptionEntry,
                                {}};
  Settings settings;
  for (int key; (key = NextOption(TestSubcommand, argc, argv, "", longOptions)) != -1;) {
    if (key == StopRun) return RunStatus();
    if (key == CharsetOption) settings.codepage = optarg;
    if (key == JsonOption) settings.json = true;
    if (key == ForceOption) settings.anyFile = true;
  }
  if (!RequireOperands(TestSubcommand, argc, 1, N_("missing archive operand"))) return RunStatus();
  if (!RequireStandardOutput()) return RunStatus();
  int worst = ExitDone;
  for (int i = optind; i < argc; ++i) {
    const int verdict = TestOne(argv[i], settings);
    if (verdict > worst) worst = verdict;
  }
  return worst > RunStatus() ? worst : RunStatus();
}

}  // namespace

const Subcommand TestSubcommand = {
    "test",
    RunTest,
    N_("[--json] [--charset CP] [--force] ARCHIVE..."),
    N_("check the archive for damage"),
    N_("Check the whole of each ARCHIVE and write every problem found, one a line,\n"
       "with the slot it concerns, then a line that sums up; the code page of the\n"
       "names too when it was guessed and is not CP866.\n"
       "\n"
       "      --json        write one JSON document per archive, on one line: its\n"
       "                    verdict, code page and every problem with its slot,\n"
       "                    code and text\n"
       "      --charset CP  the code page of the stored names (default auto: the\n"
       "                    one guessed from them)\n"
       "      --force       check ARCHIVE even if it does not look like a QOV archive\n"
       "  -q, --quiet       show only the line that sums up each archive\n"
       "  -h, --help        display this help and exit\n"
       "\n"
       "Exit status, the worst of all archives: 0 when sound; 1 when there are only\n"
       "warnings (members of the same name, slots no reader sees, names that cannot\n"
       "be extracted safely, the leftovers of an interrupted add); 2 when damaged,\n"
       "not an archive at all, or unreadable.\n"
       "\n"
       "ARCHIVE - is standard input; a pipe is read to its end before the archive is.\n"),
};
