#!/usr/bin/env bash
# Runs a lexomat binary on a fixed set of texts and prints the exit code and the md5
# of every file each run leaves. Two binaries that print the same lines leave the
# same files (on the same day: the table headers carry the date).
#   bash bench/output_checksums.sh <lexomat binary> <folder of texts: fortunes.txt, zipf5.txt, zipf40.txt>
set -euo pipefail
binary=$(realpath "$1")
texts=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# run <case> <keys> <file=source>...: a fresh folder, the files copied in, one run.
run() {
  local name=$1 keys=$2
  shift 2
  local folder="$scratch/$name"
  mkdir -p "$folder"
  for spec in "$@"; do cp "${spec#*=}" "$folder/${spec%%=*}"; done
  local code=0
  # Without a controlling terminal (setsid) the program takes its keys from the pipe;
  # with one, started from a terminal, it would wait for keys there.
  (cd "$folder" && printf '%b' "$keys" | setsid -w "$binary" >/dev/null 2>&1) || code=$?
  echo "$name exit $code"
  (cd "$folder" && find . -type f -printf '%P\n' | LC_ALL=C sort | while read -r f; do
     echo "$name $(md5sum < "$f" | cut -c1-32) $f"; done)
}

small="$scratch/small.txt"
{
  printf 'the cat sat on the mat\r\nThe dog and the cat\r\n'
  printf '%80s\n' ''
  printf '  leading  and   double blanks 12 0 -3 4.5 1e3\n'
  printf 'tab\there caf\xc3\xa9 \xff\xfe end\n'
  head -c 6000 /dev/zero | tr '\0' 'x'; printf ' tail\n'
  printf 'no line end at the end'
} > "$small"
printf 'the\nAND\n  of\ncat\n12\n' > "$scratch/stop.txt"

run fortunes '\n\n' "text.txt=$texts/fortunes.txt"
run fortunes-stop '\n\n' "text.txt=$texts/fortunes.txt" "stopword.txt=$scratch/stop.txt"
run small '\nmytext\niiii' "mytext.txt=$small"
run small-stop '\n\niiii' "TEXT.TXT=$small" "STOPWORD.TXT=$scratch/stop.txt"
run missing-ignored '\nmissing\ni' "wrdfrq.txt=$small"
run missing-aborted '\nmissing\na' "wrdfrq.txt=$small"
run zipf-5MB '\n\n' "text.txt=$texts/zipf5.txt"
run zipf-40MB '\n\n' "text.txt=$texts/zipf40.txt"
