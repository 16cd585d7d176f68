#!/usr/bin/env bash
# The exact-duplicates benchmark: a generated corpus of at least 20,000 files with a known
# truth, scanned by Brivane's exact-duplicates task and, side by side, by jdupes -r and
# rmlint, several runs each on a warm cache. Prints the median times, the ratios and
# whether Brivane's groups equal the truth.
#
#   bench/clutter_duplicates_bench.sh [corpus folder] [runs]
#
# The comparison programs come from Debian's packages and are installed here when
# missing (this needs root), never by the project's set-up script.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-${TMPDIR:-/tmp}/brivane-clutter-corpus}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

missing=()
command -v jdupes >/dev/null || missing+=(jdupes)
command -v rmlint >/dev/null || missing+=(rmlint)
if ((${#missing[@]})); then
  echo "installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake --preset default -DBRIVANE_BUILD_BENCH=ON >/dev/null
cmake --build --preset default -j3 --target clutter_duplicates_bench clutter_duplicates_corpus >/dev/null
bin="$source_dir/build/default/bin"

if [[ ! -f "$corpus.truth" ]]; then
  rm -rf "$corpus"
  "$bin/clutter_duplicates_corpus" "$corpus" "$corpus.truth.partial" 20000
  mv "$corpus.truth.partial" "$corpus.truth"
fi
echo "corpus: $(find "$corpus" -type f | wc -l) files, $(du -sh --apparent-size "$corpus" | cut -f1)," \
  "$(wc -l <"$corpus.truth") true groups"

# Warm cache: every byte read once before the first timed run.
find "$corpus" -type f -print0 | xargs -0 cat >/dev/null

# Groups in the fdupes format both peers write: blocks of paths between blank lines.
count_groups() { awk 'NF { if (!open) { groups++; open = 1 } next } { open = 0 } END { print groups + 0 }' "$1"; }

seconds() { date +%s.%N; }
since() { awk -v now="$(seconds)" -v start="$1" 'BEGIN { printf "%.3f", now - start }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run checks the groups against the truth; the timed runs only scan, as the peers do.
brivane_line=$("$bin/clutter_duplicates_bench" "$corpus" "$corpus.truth" || true)
declare -A times
for ((run = 1; run <= runs; run++)); do
  start=$(seconds)
  "$bin/clutter_duplicates_bench" "$corpus" >/dev/null
  times[brivane]+="$(since "$start") "

  start=$(seconds)
  jdupes -r -q "$corpus" >"$work/jdupes.out" 2>/dev/null || true
  times[jdupes]+="$(since "$start") "

  start=$(seconds)
  rmlint -T df -o fdupes:"$work/rmlint.out" "$corpus" >/dev/null 2>&1 || true
  times[rmlint]+="$(since "$start") "
done

brivane=$(tr ' ' '\n' <<<"${times[brivane]}" | grep . | median)
jdupes=$(tr ' ' '\n' <<<"${times[jdupes]}" | grep . | median)
rmlint=$(tr ' ' '\n' <<<"${times[rmlint]}" | grep . | median)
echo "runs: $runs each (wall time of the whole program, median)"
echo "brivane exact duplicates: ${brivane}s  ($brivane_line)"
echo "jdupes -r:                ${jdupes}s  ($(count_groups "$work/jdupes.out") groups)"
echo "rmlint -T df:             ${rmlint}s  ($(count_groups "$work/rmlint.out") groups)"
awk -v b="$brivane" -v j="$jdupes" -v r="$rmlint" -v line="$brivane_line" 'BEGIN {
  printf "ratio to jdupes: %.2f (target at most 0.50) %s\n", b / j, (b / j <= 0.5 ? "met" : "NOT met")
  printf "ratio to rmlint: %.2f (target at most 1.00) %s\n", b / r, (b / r <= 1.0 ? "met" : "NOT met")
  printf "groups equal the truth: %s\n", (line ~ /groups=equal/ ? "yes" : "NO")
}'
