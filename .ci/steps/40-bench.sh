#!/usr/bin/env bash
# The benchmark in its quick mode (tiny data, one run of every row), so that bench/run.sh keeps
# working; it asserts no timing. It reuses the release build of the package step.
set -euo pipefail
cd "$(dirname "$0")/../.."
QUICK=1 BUILD_DIR=build/release bench/run.sh
