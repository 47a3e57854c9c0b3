#pragma once
// Failures in one form: libqov's status and the errno behind it, with their texts for a person
// in the locale's language. A system call's failure is QOV_ESYS with its errno.

#include <qov.h>

#include <string>

struct Failure {
  int status = QOV_OK;  // a QOV_E... code; QOV_OK when nothing failed
  int error = 0;        // the errno behind it, 0 when unknown
  explicit operator bool() const { return status != QOV_OK; }
  bool operator==(const Failure&) const = default;
};

// The failure of a system call that gave the error number `error`; none for 0.
inline Failure SystemFailure(int error) {
  return error == 0 ? Failure{} : Failure{QOV_ESYS, error};
}

std::string FailureText(const Failure& failure);
