#include "platform/run_end.h"

#include "host/files.h"
#include "host/process.h"
#include "platform/console.h"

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
  host::WriteFullAt(undo->handle, undo->slot, sizeof undo->slot, undo->slotPosition);
  host::Truncate(undo->handle, undo->length);
}

void RemoveLeftovers() {
  UndoAppend();
  if (const char* path = EarlyEndRemoval) {
    EarlyEndRemoval = nullptr;
    host::Unlink(path);
  }
}

extern "C" void OnInterrupt(int) {
  RemoveLeftovers();
  host::Exit(InterruptedExit);
}

}  // namespace

void RemoveOnEarlyEnd(const char* path) {
  EarlyEndRemoval = path;
}

void UndoOnEarlyEnd(const AppendUndo* undo) {
  // The handler sees the record whole or not at all.
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
  EarlyEndUndo = undo;
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
}

void EndRun(int code) {
  RemoveLeftovers();
  host::Exit(code);
}

void FailRun(ErrorCode code, CheckSite site) {
  char report[] = "Runtime error 000 at 0000:0000.\r\n";
  report[14] = static_cast<char>('0' + code / 100);
  report[15] = static_cast<char>('0' + code / 10 % 10);
  report[16] = static_cast<char>('0' + code % 10);
  PutHex4(report + 26, LocationOf(site));
  RemoveLeftovers();
  WriteAsMuchAsTaken(STDOUT_FILENO, report, sizeof report - 1);
  host::Exit(code);
}

void FailSystemCall(int error, Operation operation, CheckSite site) {
  FailRun(ErrorCodeOf(error, operation), site);
}

void InstallSignalHandling() {
  host::HandleUnlessIgnored(SIGINT, OnInterrupt);
  host::Ignore(SIGPIPE);
  // A file size limit then fails the write with EFBIG, which ends the run with 101.
  host::Ignore(SIGXFSZ);
}
