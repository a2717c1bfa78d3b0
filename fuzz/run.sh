#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time from the
# committed seed corpus. Exits non-zero on any finding; a crashing input is kept as
# build-fuzz/findings/<target>/crash-* (turn it into a regression test under tests/).
#   FUZZ_SECONDS  time per target (default 12)
#   FUZZ_WERROR   ON makes compiler warnings errors, as CI has them (default OFF)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"  # absolute paths: a target may change its folder

seconds="${FUZZ_SECONDS:-12}"
cxx="${FUZZ_CXX:-$(command -v clang++-16 || command -v clang++)}"
build="$root/build-fuzz"
CXX="$cxx" cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEXOMAT_TESTS=OFF -DLEXOMAT_FUZZ=ON \
  -DLEXOMAT_SANITIZE=ON -DLEXOMAT_WERROR="${FUZZ_WERROR:-OFF}" >/dev/null
cmake --build "$build" --target fuzzers -j8 >/dev/null

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
command -v llvm-symbolizer >/dev/null && export ASAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer)"
# A whole run of the program may take a text of several long lines.
declare -A max_len=([word_split_fuzz]=12000 [dbf_open_fuzz]=16384)

failed=0
for target in sdf_reader_fuzz dbf_open_fuzz val_fuzz word_split_fuzz key_decoder_fuzz; do
  findings="$build/findings/$target"
  corpus="$build/corpus/$target"  # grows here; the committed seeds stay as they are
  mkdir -p "$findings" "$corpus"
  echo "fuzz: $target for ${seconds}s"
  if ! "$build/$target" "$corpus" "$root/fuzz/corpus/$target" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len="${max_len[$target]:-4096}" -artifact_prefix="$findings/" \
      -print_final_stats=1 >"$findings/log" 2>&1; then
    echo "fuzz: $target FAILED; the input is in $findings/:"
    tail -n 40 "$findings/log"
    failed=1
  else
    grep -E '^stat::number_of_executed_units|^stat::average_exec_per_sec' "$findings/log" | sed "s/^/fuzz: $target /"
  fi
done
exit "$failed"
