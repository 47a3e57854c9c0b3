#pragma once
// A progress line on standard error for members big enough to wait for, extracted or added, and
// only when standard error is a terminal: "qov: ARCHIVE: NAME: 42%", redrawn in place as the
// percentage grows and erased when the member is done.

#include <cstdint>
#include <string>

// Members of at least this many bytes get a progress line.
inline constexpr uint64_t ProgressThreshold = 4 * 1024 * 1024;

class Progress {
 public:
  Progress(const std::string& archive, const std::string& name, uint64_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Advance(uint64_t done);
  // Whether the line is on the screen: standard error is a terminal, and the member big.
  bool OnScreen() const { return active_; }

 private:
  std::string label_;
  uint64_t total_;
  int shownPercent_ = -1;
  bool active_;
};

// Erases a progress line that is on the screen, so that a message can take its place.
void ClearProgress();
