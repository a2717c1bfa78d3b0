#!/usr/bin/env bash
# Builds the index benchmark and runs it at 1 M and 8 M records (or the counts given),
# in a scratch folder that is removed afterwards. 8 M keys take about 2 GB as index
# input; the lines for sort about 60 MB.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
bash "$root/tools/install-deps"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLEXOMAT_TESTS=OFF -DLEXOMAT_BENCH=ON > /dev/null
cmake --build "$build" --target index_build_bench -j8 > /dev/null
scratch="$(mktemp -d "${SCRATCH_PARENT:-$root}/index-bench-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
if [ $# -eq 0 ]; then set -- 1000000 8000000; fi
"$build/index_build_bench" "$scratch" "$@"
