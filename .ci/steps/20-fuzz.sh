#!/usr/bin/env bash
# The fuzz harnesses of fuzz/ (listing, extracting all, extracting one name, adding, and the
# library's reading), each for a short bounded time from the seed corpus; any finding fails the
# step. fuzz/run.sh runs them for longer.
set -euo pipefail
cd "$(dirname "$0")/../.."
# 5 harnesses of 18 s each, an input at most 8 s: under two minutes of fuzzing in all.
FUZZ_TIMEOUT=8 fuzz/run.sh 18
