#!/usr/bin/env bash
# Builds the fuzz harnesses and runs each of them for a while.
#   fuzz/run.sh [SECONDS-EACH [HARNESS...]]     (default: 600 seconds, all five, one after another)
# The corpus grows in build/fuzz/work/<harness> (seeded from fuzz/corpus/<harness>); a finding
# is kept in build/fuzz/artifacts/<harness>/ and ends the script with a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=(list extract_all extract_one add libqov)

build=$PWD/build/fuzz
# A folder configured for another source tree (the harnesses were once a project of their own)
# is configured afresh; the corpus and the findings in it stay.
if [ -f "$build/CMakeCache.txt" ] &&
  ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$PWD" "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
# The main build with the harnesses, and of it only what they need.
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++-14}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DDEQOV_TESTS=OFF \
  -DDEQOV_FUZZ=ON >/dev/null
cmake --build "$build" --target "${harnesses[@]/#/fuzz_}"

# The harnesses make their scratch folders here.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

status=0
for harness in "${harnesses[@]}"; do
  work=$build/work/$harness
  artifacts=$build/artifacts/$harness
  mkdir -p "$work" "$artifacts"
  echo "== fuzz_$harness for $seconds s"
  log=$build/fuzz_$harness.log
  if TMPDIR=$scratch "$build/fuzz/fuzz_$harness" -max_total_time="$seconds" -timeout="${FUZZ_TIMEOUT:-8}" \
      -max_len=8192 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "$work" "$PWD/fuzz/corpus/$harness" >"$log" 2>&1; then
    grep -E '^Done [0-9]+ runs' "$log" || true
  else
    status=1
    grep -E -A4 'deqov fuzz finding|ERROR: |runtime error|Test unit written' "$log" | head -40
    echo "fuzz_$harness: finding; the input is in $artifacts, the whole log in $log" >&2
  fi
done
exit $status
