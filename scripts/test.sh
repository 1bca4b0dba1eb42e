#!/usr/bin/env bash
# Runs every test from a fresh machine: installs the Debian packages, configures and builds the dev preset
# (Debug, AddressSanitizer + UndefinedBehaviorSanitizer, warnings as errors) and runs CTest; a full run (no
# CTest arguments) then builds the fuzz preset and runs each fuzz target for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
cmake --preset dev
cmake --build --preset dev -j "$jobs"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --preset dev "$@"
if [ "$#" -eq 0 ]; then
  bash scripts/fuzz-smoke.sh
fi
