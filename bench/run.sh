#!/usr/bin/env bash
# The whole-program benchmark: builds the program, prepares the three texts (the
# fortunes text, generated texts of 5 MB and 40 MB) and prints one table.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps bench
# The program as the README's first command builds it, in a build folder of its own:
# configuring the shared build/ with the tests off would leave ctest none to find there.
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLEXOMAT_TESTS=OFF >/dev/null && cmake --build "$build" -j8 --target lexomat >/dev/null
scratch=${BENCH_DIR:-$(pwd)/$build/bench-scratch}
mkdir -p "$scratch"
texts="$scratch/texts"
mkdir -p "$texts"
if [ ! -s "$texts/fortunes.txt" ]; then
  find /usr/share/games/fortunes -maxdepth 1 -type f ! -name '*.dat' ! -name '*.u8' -print0 | sort -z |
    xargs -0 cat | grep -v '^%$' > "$texts/fortunes.txt"
fi
[ -s "$texts/zipf5.txt" ] || python3 bench/make_text.py "$texts/zipf5.txt" 5
[ -s "$texts/zipf40.txt" ] || python3 bench/make_text.py "$texts/zipf40.txt" 40
python3 bench/lexomat_bench.py "$(pwd)/$build/lexomat" "$scratch" \
  "fortunes=$texts/fortunes.txt" "zipf-5MB=$texts/zipf5.txt" "zipf-40MB=$texts/zipf40.txt"
