#!/usr/bin/env bash
# Fuzzes the bridge's message reader (libFuzzer, ASan+UBSan) for a bounded time.
#
#   platform/core/bridge/fuzz/run.sh [SECONDS]     (default: 600)
#
# Builds with clang in build/fuzz (BRIDGE_FUZZ_BUILD overrides; BRIDGE_FUZZ_SOURCE the source
# tree), beside the URL parser's fuzzer.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
source_dir="${BRIDGE_FUZZ_SOURCE:-$root}"
build="${BRIDGE_FUZZ_BUILD:-$root/build/fuzz}"
seconds="${1:-600}"

cmake -S "$source_dir" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSAMO_UNIT_ONLY=ON -DTESSAMO_BENCH=OFF -DTESSAMO_SANITIZER_TESTS=OFF \
  -DTESSAMO_BRIDGE_FUZZ=ON >/dev/null
cmake --build "$build" --target bridge_message_fuzz

# Seed corpus: messages as the primitive writes them, and the shapes that once ended the shell.
corpus="$build/bridge-fuzz-corpus"
mkdir -p "$corpus"
seed=0
while IFS= read -r line; do
  printf '%s' "$line" >"$corpus/seed-$seed"
  seed=$((seed + 1))
done <<'SEEDS'
{"cmd":"plugin:app|name","args":{}}
{"cmd":"show_main"}
{"cmd":"plugin:window|set_size","args":{"value":{"Physical":{"width":800,"height":600}}}}
{"cmd":"plugin:event|listen","args":{"event":"quick:toggle","target":{"kind":"Webview","label":"quick"},"handler":1}}
{"cmd":"plugin:event|emit","args":{"event":"report:saved","payload":{"id":42,"items":[1.5,"\u00e9",null,true]}}}
{"cmd":"plugin:image|new","args":{"rgba":[0,0,0,255],"width":1,"height":1}}
{"cmd":"plugin:path|basename","args":{"path":"/a/b.txt","n":1e309}}
{"cmd":"plugin:path|basename","args":{"path":"/a/b.txt","n":-99999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999}}
{"cmd":"plugin:path|basename","args":{"s":"\ud800"}}
{"cmd":"plugin:app|register_listener","args":{"event":"e","handler":18446744073709551616}}
{"cmd":"x","args":{"d":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}}
SEEDS

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
mkdir -p "$build/bridge-fuzz-artifacts"
"$build/bridge_message_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -rss_limit_mb=4096 -dict="$here/message.dict" -print_final_stats=1 \
  -artifact_prefix="$build/bridge-fuzz-artifacts/" "$corpus"
