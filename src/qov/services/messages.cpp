/*
 * Writes each warning or error as one line on standard error and keeps the worst status so far as
 * the run's exit status. Warning, Error and PlainError share Say for the text and Raise for the
 * status. FinishRun belongs at the end of the run, since flushing standard output can still raise
 * the status.
 */
#include "services/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/files.h"
#include "services/escape.h"
#include "services/host_services.h"
#include "services/i18n.h"
#include "services/progress.h"

namespace {

int Status = ExitDone;
bool QuietWarnings = false;

void Raise(int status) {
  // The status only climbs: a warning after an error compares 1 with 2 and leaves 2.
  if (status > Status) Status = status;
}

void Say(std::string_view subject, const char* format, va_list arguments) {
  ClearProgress();
  std::string line = "qov: ";
  if (!subject.empty()) line += Shown(subject) + ": ";
  // A message is cut at 1023 bytes; the subject goes straight into the string and has no such
  // limit.
  char text[1024];
  std::vsnprintf(text, sizeof text, format, arguments);
  line += text;
  line += '\n';
  host::WriteFull(StandardError, line.data(), line.size());
}

}  // namespace

int RunStatus() {
  return Status;
}

void VerboseLine(std::string_view name, bool onStandardError) {
  const std::string line = Shown(name) + "\n";
  if (onStandardError) {
    ClearProgress();
    host::WriteFull(StandardError, line.data(), line.size());
  } else {
    std::fputs(line.c_str(), stdout);
  }
}

void KeepWarningsQuiet() {
  QuietWarnings = true;
}

bool WarningsKeptQuiet() {
  return QuietWarnings;
}

void Warning(std::string_view subject, const char* format, ...) {
  // Raised before the quiet check, so that -q hides the text but not the status.
  Raise(ExitWarnings);
  if (QuietWarnings) return;
  va_list arguments;
  va_start(arguments, format);
  Say(subject, format, arguments);
  va_end(arguments);
}

void Error(std::string_view subject, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Say(subject, format, arguments);
  va_end(arguments);
  Raise(ExitErrors);
}

std::string Formatted(const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

void PlainError(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Say({}, format, arguments);
  va_end(arguments);
  Raise(ExitErrors);
}

int FinishRun() {
  // ferror remembers a write that failed earlier, as in VerboseLine, even when this flush
  // succeeds.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    // Taken first, because translating and formatting the message may change errno.
    const int error = TakeErrno();
    PlainError(_("write error on standard output: %s"), ErrorText(error));
  }
  return Status;
}
