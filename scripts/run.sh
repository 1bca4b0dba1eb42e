#!/usr/bin/env bash
# Runs the game: installs the Debian packages, builds the release preset and starts the desktop game on
# the embedded reference server. Extra arguments go to the game (e.g. --data-dir DIR, or
# --headless --automation FILE).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release
# Only the game (the tests and benchmarks of the preset are built by their own commands).
cmake --build --preset release -j "$(nproc)" --target orvanta
if [ ! -x build/release/apps/orvanta/orvanta ]; then
  echo "run: the desktop game is not built yet; build/release holds the tools built so far" >&2
  exit 0
fi
exec build/release/apps/orvanta/orvanta "$@"
