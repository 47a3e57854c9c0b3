#pragma once
// The one place where a call that a signal interrupted is made again. Internal to this folder.

#include <cerrno>

#include "host/files.h"

namespace host {

// Makes `call` until it gives anything but -1 with EINTR; with `check`, asks it before each new
// attempt, and gives up with ECANCELED when it says so. Gives 0 or the errno of the failure;
// `result` holds what the last attempt gave.
template <typename Call, typename Result>
int Retrying(Call call, Result& result, const WaitCheck& check = {}) {
  for (;;) {
    result = call();
    if (result >= 0) return 0;
    const int error = errno;
    if (error != EINTR) return error;
    if (check.goOn != nullptr && !check.goOn(check.context)) return ECANCELED;
  }
}

}  // namespace host
