#!/usr/bin/env bash
# The exact-duplicates benchmark. Generates corpora with a known truth (once; they are
# kept for later runs), scans each with Brivane's exact-duplicates task warm and with the
# corpus's pages evicted, checks that every true group is found and none is false, and
# prints one table of medians of wall and user CPU time, and the peak resident memory of
# a scan over the walk's 200,000 entries.
#
#   bench/clutter_duplicates_bench.sh [--runs N] [--corpora DIR] [--bin DIR]
#
#   --runs N       timed runs of each case (default 3)
#   --corpora DIR  where the corpora live (default $TMPDIR or /tmp, brivane-dupes-bench)
#   --bin DIR      use the clutter_duplicates_bench and clutter_duplicates_corpus found
#                  there instead of building them (to measure another build)
#
# Corpora: "large", about 800 files of 256 KiB to 16 MiB (about 3 GB); "small", about
# 58,000 files of 16 to 128 KiB; "many", 200,000 entries of files of 16 to 20 KiB, for memory.
# Evicting drops each corpus file's pages with posix_fadvise(DONTNEED), file by file; the
# rest of the machine's cache stays. Pin it to cores with taskset if you like:
#   taskset -c 0-5 bench/clutter_duplicates_bench.sh
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
runs=3
corpora=${TMPDIR:-/tmp}/brivane-dupes-bench
bin=
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --corpora) corpora=$2; shift 2 ;;
    --bin) bin=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

if [[ -z $bin ]]; then
  (cd "$source_dir" && cmake --preset default -DBRIVANE_BUILD_BENCH=ON >/dev/null &&
    cmake --build --preset default -j3 --target clutter_duplicates_bench clutter_duplicates_corpus >/dev/null)
  bin="$source_dir/build/default/bin"
fi
bench="$bin/clutter_duplicates_bench"

mkdir -p "$corpora"
for kind in large small many; do
  if [[ ! -f "$corpora/$kind.truth" ]]; then
    rm -rf "${corpora:?}/$kind"
    "$bin/clutter_duplicates_corpus" "$kind" "$corpora/$kind" "$corpora/$kind.truth.partial"
    sync -f "$corpora/$kind"
    mv "$corpora/$kind.truth.partial" "$corpora/$kind.truth"
  fi
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { tr ' ' '\n' <<<"$1" | sed -n "s/^$2=//p"; }
warm_up() { find "$1" -type f -print0 | xargs -0 cat >/dev/null; }

echo "machine: $(nproc) cores usable, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %7s %7s  %-5s %9s %9s %9s  %s\n' corpus files GiB cache wall_s user_s rss_MiB "groups (true missing false)"
status=0
for kind in large small; do
  corpus="$corpora/$kind"
  files=$(find "$corpus" -type f | wc -l)
  gib=$(du -s --apparent-size --block-size=1 "$corpus" | awk '{ printf "%.2f", $1 / 2^30 }')
  for cache in warm cold; do
    walls=() users=() rss=() check=
    [[ $cache == warm ]] && warm_up "$corpus"
    for ((run = 1; run <= runs; run++)); do
      [[ $cache == cold ]] && "$bench" evict "$corpus" >/dev/null
      # Every run checks the groups against the truth; the check is not timed.
      line=$("$bench" scan "$corpus" "$corpora/$kind.truth") || status=1
      walls+=("$(field "$line" wall)") users+=("$(field "$line" user)") rss+=("$(field "$line" maxrss_kib)")
      [[ $(field "$line" groups) == equal ]] || check="DIFFER: $line"
      [[ -n $check ]] || check="$(field "$line" true) $(field "$line" missing) $(field "$line" false)"
    done
    printf '%-6s %7s %7s  %-5s %9s %9s %9s  %s\n' "$kind" "$files" "$gib" "$cache" \
      "$(printf '%s\n' "${walls[@]}" | median)" "$(printf '%s\n' "${users[@]}" | median)" \
      "$(printf '%s\n' "${rss[@]}" | median | awk '{ printf "%.0f", $1 / 1024 }')" "$check"
  done
done

corpus="$corpora/many"
files=$(find "$corpus" -type f | wc -l)
rss=() walls=() users=()
warm_up "$corpus"
for ((run = 1; run <= runs; run++)); do
  line=$("$bench" scan "$corpus")
  walls+=("$(field "$line" wall)") users+=("$(field "$line" user)") rss+=("$(field "$line" maxrss_kib)")
done
printf '%-6s %7s %7s  %-5s %9s %9s %9s  %s\n' many "$files" - warm \
  "$(printf '%s\n' "${walls[@]}" | median)" "$(printf '%s\n' "${users[@]}" | median)" \
  "$(printf '%s\n' "${rss[@]}" | median | awk '{ printf "%.0f", $1 / 1024 }')" \
  "peak resident memory of a scan over $((files + 1000)) entries (hashing stops at its cap)"
exit $status
