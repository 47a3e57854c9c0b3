#!/usr/bin/env bash
# The suite again, this time on the program that the Debian package ships (static, on musl where
# musl-tools are installed), as the package step builds it. The fault tests are left out: they
# preload a library into the program, which a static one does not take.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset package >/dev/null && cmake --build --preset package >/dev/null
program=$PWD/build/package/deqov
file "$program"
for test in build/default/tests/*/*_tests; do
  case $test in */fault_tests) continue ;; esac
  DEQOV_BINARY=$program "$test" --gtest_brief=1
done
echo "35-release-program: the suite passes on $program"
