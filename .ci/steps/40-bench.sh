#!/usr/bin/env bash
# The benchmark in its quick mode (tiny data, one run of every row), so that bench/run.sh keeps
# working; it asserts no timing.
set -euo pipefail
cd "$(dirname "$0")/../.."
QUICK=1 bench/run.sh
