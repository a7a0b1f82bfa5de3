#!/usr/bin/env bash
# Fuzzes the URL parser (libFuzzer, ASan+UBSan) for a bounded time, then runs the full
# differential set against Node's URL with the same sanitized url-parse.
#
#   platform/url/fuzz/run.sh [SECONDS] [DIFFERENTIAL_COUNT]     (defaults: 600, 100000)
#
# Builds with clang in build/fuzz (URL_FUZZ_BUILD overrides; URL_FUZZ_SOURCE the source tree).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
source_dir="${URL_FUZZ_SOURCE:-$root}"
build="${URL_FUZZ_BUILD:-$root/build/fuzz}"
seconds="${1:-600}"
count="${2:-100000}"

cmake -S "$source_dir" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSAMO_UNIT_ONLY=ON -DTESSAMO_BENCH=OFF -DTESSAMO_SANITIZER_TESTS=OFF \
  -DTESSAMO_URL_FUZZ=ON >/dev/null
cmake --build "$build" --target url_fuzz url-parse

# Seed corpus: every input (and input+base) of the conformance data.
corpus="$build/url-fuzz-corpus"
mkdir -p "$corpus"
node "$root/platform/url/fuzz/seed_corpus.mjs" "$root/../shared/wpt/urltestdata.json" "$corpus"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
mkdir -p "$build/url-fuzz-artifacts"
"$build/url_fuzz" -max_total_time="$seconds" -max_len=512 -timeout=10 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix="$build/url-fuzz-artifacts/" "$corpus"

cd "$root"
node "$root/platform/url/tests/differential.mjs" --tool "$build/url-parse" --count "$count" --seed 20260702
