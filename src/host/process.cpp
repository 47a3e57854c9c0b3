#include "host/process.h"

#include "host/system_calls.h"

namespace host {

int ProcessId() {
  return static_cast<int>(SysProcessId());
}

void Exit(int code) {
  SysExit(code);
}

void HandleUnlessIgnored(int signal, void (*handler)(int)) {
  struct sigaction previous = {};
  if (SysSignalAction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  SysSignalAction(signal, &action, nullptr);
}

void Ignore(int signal) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  SysSignalAction(signal, &ignore, nullptr);
}

void EndBySignal(int signal) {
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  SysSignalAction(signal, &fallback, nullptr);
  raise(signal);
}

SignalHeld::SignalHeld(int signal) {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, signal);
  SysSignalMask(SIG_BLOCK, &held, &previous_);
}

SignalHeld::~SignalHeld() {
  SysSignalMask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace host
