#include "platform/run_end.h"

#include <atomic>

#include "platform/console.h"
#include "platform/system_calls.h"

namespace {

void PutHex4(char* out, unsigned value) {
  static const char Digits[] = "0123456789ABCDEF";
  for (int i = 3; i >= 0; --i) {
    out[i] = Digits[value & 0xF];
    value >>= 4;
  }
}

// Set only while SIGINT is blocked, so that the handler never sees it half changed.
const char* volatile EarlyEndRemoval = nullptr;
const AppendUndo* volatile EarlyEndUndo = nullptr;

// Failures here are not reported: the run is ending with its own report already.
void UndoAppend() {
  const AppendUndo* undo = EarlyEndUndo;
  if (undo == nullptr) return;
  EarlyEndUndo = nullptr;
  if (SysSeek(undo->handle, undo->slotPosition) == undo->slotPosition) {
    size_t put = 0;
    while (put < sizeof undo->slot) {
      const ssize_t moved = SysWrite(undo->handle, undo->slot + put, sizeof undo->slot - put);
      if (moved <= 0) break;
      put += static_cast<size_t>(moved);
    }
  }
  SysTruncate(undo->handle, undo->length);
}

void RemoveLeftovers() {
  UndoAppend();
  if (const char* path = EarlyEndRemoval) {
    EarlyEndRemoval = nullptr;
    SysUnlink(path);
  }
}

extern "C" void OnInterrupt(int) {
  RemoveLeftovers();
  SysExit(InterruptedExit);
}

void Ignore(int signal) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  SysSignalAction(signal, &ignore, nullptr);
}

}  // namespace

void RemoveOnEarlyEnd(const char* path) {
  EarlyEndRemoval = path;
}

void UndoOnEarlyEnd(const AppendUndo* undo) {
  // The handler sees the record whole or not at all.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  EarlyEndUndo = undo;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void EndRun(int code) {
  RemoveLeftovers();
  SysExit(code);
}

void FailRun(ErrorCode code, CheckSite site) {
  char report[] = "Runtime error 000 at 0000:0000.\r\n";
  report[14] = static_cast<char>('0' + code / 100);
  report[15] = static_cast<char>('0' + code / 10 % 10);
  report[16] = static_cast<char>('0' + code % 10);
  PutHex4(report + 26, LocationOf(site));
  RemoveLeftovers();
  WriteAsMuchAsTaken(STDOUT_FILENO, report, sizeof report - 1);
  SysExit(code);
}

void InstallSignalHandling() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // A run started with SIGINT ignored (nohup, a background job) keeps it ignored.
  struct sigaction previous = {};
  if (SysSignalAction(SIGINT, nullptr, &previous) != 0 || previous.sa_handler != SIG_IGN) {
    SysSignalAction(SIGINT, &action, nullptr);
  }
  Ignore(SIGPIPE);
  // A file size limit then fails the write with EFBIG, which ends the run with 101.
  Ignore(SIGXFSZ);
}
