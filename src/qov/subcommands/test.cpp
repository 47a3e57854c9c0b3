// qov test: every problem libqov's check finds, one a line on standard output, as
// "ARCHIVE: slot N: what is wrong", then a line that sums up. Duplicates, hidden slots, names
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

enum : int { CharsetOption = FirstLongOnlyOption };

// The member's name for a problem line, when the slot holds a member.
std::string NameOfSlot(const OpenArchive& archive, int slot) {
  qov_entry entry;
  if (slot < 0 || qov_get_slot(archive.handle(), static_cast<unsigned>(slot), &entry) < 0) {
    return {};
  }
  return entry.name;
}

int RunTest(int argc, char** argv) {
  const option longOptions[] = {{"charset", required_argument, nullptr, CharsetOption},
                                ForceOptionEntry,
                                {"help", no_argument, nullptr, HelpOption},
                                {}};
  const char* codepage = nullptr;
  bool anyFile = false;
  for (int key; (key = NextOption(TestSubcommand, argc, argv, "", longOptions)) != -1;) {
    if (key == StopRun) return RunStatus();
    if (key == CharsetOption) codepage = optarg;
    if (key == ForceOption) anyFile = true;
  }
  if (!RequireOperands(TestSubcommand, argc, 1, _("missing archive operand"))) return RunStatus();
  if (!ForbidExtraOperands(TestSubcommand, argc, argv, 1)) return RunStatus();
  if (!RequireStandardOutput()) return RunStatus();
  OpenArchive archive;
  archive.AcceptStreams();
  if (!archive.OpenForReading(argv[optind], codepage, anyFile)) return RunStatus();

  std::vector<qov_problem> problems(QOV_SLOT_COUNT * 4);
  size_t count = 0;
  int status = qov_check(archive.handle(), problems.data(), problems.size(), &count);
  if (status >= 0 && count > problems.size()) {
    problems.resize(count);
    status = qov_check(archive.handle(), problems.data(), problems.size(), &count);
  }
  if (status < 0) {
    Error(archive.path(), "%s", archive.FailureText(status).c_str());
    return RunStatus();
  }
  problems.resize(count);

  const std::string shownArchive = Shown(archive.path());
  int verdict = ExitDone;
  for (const qov_problem& problem : problems) {
    const std::string name = NameOfSlot(archive, problem.slot);
    std::printf(_("%s: slot %d: %s%s%s\n"), shownArchive.c_str(), problem.slot,
                name.empty() ? "" : Shown(name).c_str(), name.empty() ? "" : ": ",
                ProblemWording(problem).c_str());
    const int weight = IsWarningOnly(problem.kind) ? ExitWarnings : ExitErrors;
    if (weight > verdict) verdict = weight;
  }
  const auto members = static_cast<unsigned long>(archive.entries().size());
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
  return verdict > RunStatus() ? verdict : RunStatus();
}

}  // namespace

const Subcommand TestSubcommand = {
    "test",
    RunTest,
    N_("[--charset CP] [--force] ARCHIVE"),
    N_("check the archive for damage"),
    N_("Check the whole of ARCHIVE and write every problem found, one a line, with\n"
       "the slot it concerns, then a line that sums up.\n"
       "\n"
       "      --charset CP  the code page of the stored names (default CP866)\n"
       "      --force       check ARCHIVE even if it does not look like a QOV archive\n"
       "  -q, --quiet       do not show warnings\n"
       "  -h, --help        display this help and exit\n"
       "\n"
       "Exit status: 0 when the archive is sound; 1 when there are only warnings\n"
       "(members of the same name, slots no reader sees, names that cannot be\n"
       "extracted safely); 2 when it is damaged or not an archive at all.\n"
       "\n"
       "ARCHIVE - is standard input; a pipe is read to its end before the archive is.\n"),
};
