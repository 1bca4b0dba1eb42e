#!/usr/bin/env bash
# Builds the fuzz preset (clang with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) and runs each
# fuzz target for a few seconds (FUZZ_SECONDS, default 10) from its seeds, so that the fuzz build and the
# targets cannot break unnoticed. A longer run of one target:
#   build/fuzz/tests/fuzz/story_parser_fuzz -max_total_time=600 -dict=tests/fuzz/StoryParser.dict CORPUS_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-10}"
cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0}"
targets=build/fuzz/tests/fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# run NAME [libFuzzer options and seed folders...]: new inputs go to a scratch corpus, the seeds stay as
# they are.
run() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  echo "fuzz smoke: $name for ${seconds} s"
  "$targets/$name" -max_total_time="$seconds" -print_final_stats=1 "$work/$name" "$@"
}
run story_parser_fuzz -dict=tests/fuzz/StoryParser.dict
run records_fuzz -dict=tests/fuzz/records.dict tests/fuzz/RecordsSeeds
run content_readers_fuzz
run json_loader_fuzz -dict=tests/fuzz/records.dict tests/fuzz/RecordsSeeds
echo "fuzz smoke: every target ran without a finding"
