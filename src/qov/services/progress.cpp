#include "services/progress.h"

#include <algorithm>

#include "host/files.h"
#include "services/escape.h"
#include "services/host_services.h"

namespace {

bool LineShown = false;

// Standard error stays what it was for the whole run: asked once, not for every member.
bool ErrorIsTerminal() {
  static const bool terminal = host::IsTerminal(StandardError);
  return terminal;
}

}  // namespace

void ClearProgress() {
  if (!LineShown) return;
  static const char Erase[] = "\r\x1B[K";
  host::WriteFull(StandardError, Erase, sizeof Erase - 1);
  LineShown = false;
}

Progress::Progress(const std::string& archive, const std::string& name, uint64_t total)
    : total_(total), active_(total >= ProgressThreshold && ErrorIsTerminal()) {
  // Most members are too small for a line: only a shown one needs its label.
  if (!active_) return;
  label_ = "\rqov: " + Shown(archive) + ": " + Shown(name) + ": ";
  Advance(0);
}

Progress::~Progress() {
  if (active_) ClearProgress();
}

void Progress::Advance(uint64_t done) {
  if (!active_) return;
  const int percent = static_cast<int>(std::min(done, total_) * 100 / total_);
  if (percent == shownPercent_) return;
  shownPercent_ = percent;
  const std::string line = label_ + std::to_string(percent) + "%";
  host::WriteFull(StandardError, line.data(), line.size());
  LineShown = true;
}
