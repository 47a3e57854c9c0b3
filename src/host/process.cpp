/*
 * Keeps the standard descriptors occupied, detaches the process from its terminal and sets what
 * signals do to it. The signal actions hold for the whole process until changed again, while
 * SignalHeld's destructor puts back the mask that its constructor saved.
 */
#include "host/process.h"

#include <cstdio>

#include "host/files.h"
#include "host/system_calls.h"

namespace host {

int ProcessId() {
  return static_cast<int>(SysProcessId());
}

void Exit(int code) {
  SysExit(code);
}

int OpenClosedStandardStreams(unsigned* closed) {
  // Going up from 0 matters: with 0 and 2 closed, 0 is filled first, so the next open gets 2, and
  // closed gains the bits 1 and 4.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    int flags = 0;
    if (Control(fd, F_GETFD, 0, flags) != EBADF) continue;
    if (closed != nullptr) *closed |= 1u << fd;
    // The lowest free descriptor is the one that is closed.
    int opened = -1;
    if (const int error = Open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, opened)) {
      return error;
    }
  }
  return 0;
}

int ContinueInBackground(int status) {
  // fork copies unflushed output into the child, so it could come out twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return errno;
  if (child > 0) Exit(status);
  setsid();
  if (chdir("/") != 0) {
    // Staying where it started only keeps that folder busy.
  }
  int null = -1;
  if (Open("/dev/null", O_RDWR, null) == 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // Where a standard stream was closed, null may itself be 0, 1 or 2 and must stay open.
    if (null > STDERR_FILENO) Close(null);
  }
  return 0;
}

void HandleUnlessIgnored(int signal, void (*handler)(int)) {
  struct sigaction previous = {};
  if (SysSignalAction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  SysSignalAction(signal, &action, nullptr);
}

void DefaultUnlessIgnored(int signal) {
  HandleUnlessIgnored(signal, SIG_DFL);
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
  // Within this signal's own handler the signal is normally blocked, so it takes effect when the
  // handler returns.
  raise(signal);
}

SignalHeld::SignalHeld(int signal) {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, signal);
  SysSignalMask(SIG_BLOCK, &held, &previous_);
}

SignalHeld::~SignalHeld() {
  // Restoring the saved mask, rather than unblocking the signal, lets holds of the same signal
  // nest.
  SysSignalMask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace host
