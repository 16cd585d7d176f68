#!/usr/bin/env bash
# The exact-duplicates benchmark, side by side with jdupes, rmlint and fdupes. Generates
# corpora with a known truth, scans each with every tool warm and with the corpus's pages
# evicted file by file, checks every tool's groups against the truth, and prints one
# table of medians of wall, user and system CPU time, the wall and user ratios to jdupes,
# and what each tool read (MiB from the disk, MiB through read calls, read calls: counts
# that do not move with the machine's load). Then it shows
# how much of a cached corpus stays cached through a scan when one file in four has lost
# its first 4 KiB, and the peak resident memory of a scan over the walk's 200,000 entries.
# Every tool runs pinned to two cores; a cold run starts with the corpus's pages dropped
# and its row says what share of the corpus the page cache held after the scan.
#
#   bench/clutter_duplicates_bench.sh [--runs N] [--corpora DIR] [--bin DIR]
#       [--before DIR] [--kinds "medium large small mixed fewsizes fewsmall lastbyte fewmixed
#       media photos middiff"] [--large-files N] [--scale F] [--cpus LIST] [--transient]
#       [--peers "jdupes rmlint fdupes"]
#
#   --runs N         timed runs of each case and tool (default 3); the tools take turns
#                    within each run, so a change in the machine's load hits all of them
#   --corpora DIR    where the corpora live (default $TMPDIR or /tmp, brivane-dupes-bench)
#   --bin DIR        the clutter_duplicates_bench and clutter_duplicates_corpus to use
#                    instead of building them
#   --before DIR     another build's clutter_duplicates_bench, run as a tool of its own
#                    ("before"), to compare two versions in one run
#   --kinds LIST     the corpora to run (default all eleven)
#   --large-files N  the large corpus's file count (default 29,007, about 10 GB)
#   --scale F        the file count of the few-sizes corpora (fewsizes, fewsmall, lastbyte,
#                    fewmixed) times F, to run them smaller on a small disk (default 1);
#                    and the large-file corpora (media, photos, middiff) at F of their
#                    full size, which without --scale run at 0.05, 0.05 and 0.25 of it
#                    (about 1.4, 1.3 and 1 GiB) to fit a bench run; --scale 1 runs them
#                    whole (some 33 GiB)
#   --cpus LIST      the cores every tool is pinned to, as taskset takes them (default
#                    0,1); "all" pins nothing
#   --transient      delete each corpus once it has been measured (they are kept, and
#                    reused by later runs, otherwise)
#   --peers LIST     the peers to run beside Brivane (default all three; jdupes gives the
#                    ratios, so leaving it out leaves them blank)
#
# Corpora (see clutter_duplicates_corpus.cpp): medium, 7,411 files of 16 KiB to 1.5 MiB;
# large, the same sizes, 29,007 files; small, 57,967 files of 16 to 128 KiB; mixed,
# 200,000 files of 1 byte to 1 MiB with hard and symbolic links, more entries than the
# task's walk handles, so Brivane's result there is partial. The few-sizes corpora are where
# unrelated files share a size, so nearly every file is a candidate: fewsizes, 7,000 files
# of five sizes (64 to 640 KiB, 2.4 GiB); fewsmall, 50,000 files of four sizes (16 to
# 100 KiB); lastbyte, 10,000 files of one size that differ only in the last byte, with hard
# links among them; fewmixed, mixed's 200,000 entries with the larger files in four sizes.
# The large-file corpora, where a cold scan goes at the disk's rate: media, 60 files of
# 100 MiB to 1 GiB, 8 with a copy and 10 pairs of one size that differ in their last 4 KiB;
# photos, 6,000 files of 1 to 8 MiB, 12% of them copies; middiff, 4,000 files of 1 MiB in
# families that share head and tail and differ in one middle byte.
# Every tool is asked only for
# files of at least 16 KiB, the smallest file Brivane compares, and the truth lists only
# those groups.
#
# The peers are installed for the benchmarks only: scripts/bootstrap --bench.
# The machine's load changes the times: read the ratios of one run, not the times.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
runs=3
corpora=${TMPDIR:-/tmp}/brivane-dupes-bench
bin=
before=
kinds="medium large small mixed fewsizes fewsmall lastbyte fewmixed media photos middiff"
large_files=29007
scale=
cpus=0,1
transient=0
peers="jdupes rmlint fdupes"
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --corpora) corpora=$2; shift 2 ;;
    --bin) bin=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    --kinds) kinds=$2; shift 2 ;;
    --large-files) large_files=$2; shift 2 ;;
    --scale) scale=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --transient) transient=1; shift ;;
    --peers) peers=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

if [[ -z $bin ]]; then
  # The Release preset of the benchmarks, through ccache when it is there; three jobs, as
  # the machine is shared.
  launcher=()
  command -v ccache >/dev/null && launcher=(env CMAKE_CXX_COMPILER_LAUNCHER=ccache
    CCACHE_BASEDIR="$source_dir" CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime)
  (cd "$source_dir" &&
    "${launcher[@]}" cmake --preset bench >/dev/null &&
    "${launcher[@]}" cmake --build --preset bench -j3 \
      --target clutter_duplicates_bench clutter_duplicates_corpus >/dev/null)
  bin="$source_dir/build/bench/bin"
fi
bench="$bin/clutter_duplicates_bench"
mkdir -p "$corpora"
corpora=$(cd "$corpora" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tools=(brivane)
[[ -n $before ]] && tools+=(before)
for peer in $peers; do
  if command -v "$peer" >/dev/null; then
    tools+=("$peer")
  else
    echo "$peer is not installed (scripts/bootstrap --bench installs it); left out"
  fi
done

# Runs one tool over the corpus; writes its groups to $work/<tool>.out and prints
# "wall user sys disk_MiB read_MiB reads" of the whole process.
# Each peer's floor is 16,384 bytes exactly, as a tiny corpus of pairs at 16,000, 16,383
# and 16,384 bytes shows: rmlint reads "16K" as 16,000 bytes and "16KB" as 16,384; jdupes'
# "16k" and fdupes' 16384 are 16,384 already.
run_tool() {
  local tool=$1 corpus=$2 out="$work/$1.out" line="$work/$1.measure"
  local measure=("$bench" measure "$line")
  [[ $cpus != all ]] && measure=(taskset -c "$cpus" "${measure[@]}")
  case $tool in
    brivane) "${measure[@]}" "$bench" scan "$corpus" "$out" >"$work/$tool.line" || true ;;
    before) "${measure[@]}" "$before/clutter_duplicates_bench" scan "$corpus" "$out" >"$work/$tool.line" || true ;;
    jdupes) "${measure[@]}" jdupes -r -q -X size+=:16k "$corpus" >"$out" 2>/dev/null || true ;;
    rmlint) "${measure[@]}" rmlint -T df --size 16KB -o fdupes:"$out" "$corpus" >/dev/null 2>&1 || true ;;
    fdupes) "${measure[@]}" fdupes -r -q -G 16384 "$corpus" >"$out" 2>/dev/null || true ;;
  esac
  cat "$line"
}

# The standard file count of each scalable kind (media's count stays; its sizes scale).
declare -A scaled_files=([fewsizes]=7000 [fewsmall]=50000 [lastbyte]=10000 [fewmixed]=200000
  [media]=60 [photos]=6000 [middiff]=4000)
# The scale a kind runs at without --scale.
declare -A bench_scale=([media]=0.05 [photos]=0.05 [middiff]=0.25)
kind_scale() { echo "${scale:-${bench_scale[$1]:-1}}"; }
# The corpus folder's name: a scaled corpus is one of its own.
corpus_name() {
  local f
  f=$(kind_scale "$1")
  if [[ -n ${scaled_files[$1]:-} && $f != 1 ]]; then echo "$1-x$f"; else echo "$1"; fi
}
make_corpus() {
  local kind=$1 files= name f
  name=$(corpus_name "$kind")
  f=$(kind_scale "$kind")
  [[ $kind == large ]] && files=$large_files
  [[ -n ${scaled_files[$kind]:-} && $kind != media ]] &&
    files=$(awk -v n="${scaled_files[$kind]}" -v f="$f" 'BEGIN { printf "%d", n * f + 0.5 }')
  [[ $kind == media ]] && files="0 1 $f"
  [[ -f "$corpora/$name.truth" ]] && return
  rm -rf "${corpora:?}/$name"
  "$bin/clutter_duplicates_corpus" "$kind" "$corpora/$name" "$corpora/$name.truth.partial" $files
  sync -f "$corpora/$name"
  mv "$corpora/$name.truth.partial" "$corpora/$name.truth"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { tr ' ' '\n' <<<"$1" | sed -n "s/^$2=//p"; }
warm_up() { find "$1" -type f -print0 | xargs -0 cat >/dev/null; }

echo "machine: $(nproc) cores usable, pinned to ${cpus}; uptime:$(uptime)"
echo "tools: ${tools[*]}; $runs runs each, medians; ratios are to jdupes (below 1 is faster)"
table="$work/table"
row_format='%-16s %7s %6s  %-5s %-8s %7s %7s %7s %6s %6s %8s %8s %8s %6s  %s\n'
printf "$row_format" corpus files GiB cache tool wall_s user_s sys_s wall/j user/j disk_MiB read_MiB reads \
  cached "groups: true missing false" >"$table"
status=0
for kind in $kinds; do
  make_corpus "$kind"
  name=$(corpus_name "$kind")
  corpus="$corpora/$name"
  files=$(find "$corpus" -type f | wc -l)
  gib=$(du -s --apparent-size --block-size=1 "$corpus" | awk '{ printf "%.2f", $1 / 2^30 }')
  # A corpus the page cache cannot hold whole is never warm: its warm runs would read
  # the disk as the cold ones do.
  memory=$(awk '/^MemAvailable:/ { printf "%.0f", $2 * 1024 }' /proc/meminfo)
  bytes=$(du -s --apparent-size --block-size=1 "$corpus" | cut -f1)
  caches="warm cold"
  if ((bytes > memory * 8 / 10)); then
    caches=cold
    echo "$name: warm runs left out: its $gib GiB do not fit in the page cache"
  fi
  for cache in $caches; do
    declare -A walls=() users=() syss=() disks=() rchars=() syscrs=() checks=() cacheds=()
    [[ $cache == warm ]] && warm_up "$corpus"
    for ((run = 0; run < runs; run++)); do
      # A different tool goes first in each run.
      for ((t = 0; t < ${#tools[@]}; t++)); do
        tool=${tools[(t + run) % ${#tools[@]}]}
        [[ $cache == cold ]] && "$bench" evict "$corpus" >/dev/null
        read -r wall user sys disk rchar syscr < <(run_tool "$tool" "$corpus")
        # What of the corpus the page cache holds after a cold scan.
        [[ $cache == cold ]] &&
          cacheds[$tool]+="$(field "$("$bench" resident "$corpus")" resident | tr -d %) "
        walls[$tool]+="$wall " users[$tool]+="$user " syss[$tool]+="$sys "
        disks[$tool]+="$disk " rchars[$tool]+="$rchar " syscrs[$tool]+="$syscr "
        # Every run's groups are checked; the check is not timed.
        line=$("$bench" check "$corpora/$name.truth" "$work/$tool.out") || status=1
        check="$(field "$line" true) $(field "$line" missing) $(field "$line" false)"
        if [[ $tool == brivane || $tool == before ]]; then
          [[ $(field "$(cat "$work/$tool.line")" truncated) == true ]] && check+=" (partial)"
        fi
        [[ -z ${checks[$tool]:-} || ${checks[$tool]} == "$check" ]] || check="varies, last $check"
        checks[$tool]=$check
      done
    done
    med() { tr ' ' '\n' <<<"$1" | grep . | median; }
    jwall=$(med "${walls[jdupes]:-}" || true)
    juser=$(med "${users[jdupes]:-}" || true)
    for tool in "${tools[@]}"; do
      wall=$(med "${walls[$tool]}")
      user=$(med "${users[$tool]}")
      printf "$row_format" "$name" "$files" "$gib" "$cache" "$tool" \
        "$wall" "$user" "$(med "${syss[$tool]}")" \
        "$(awk -v a="$wall" -v b="$jwall" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')" \
        "$(awk -v a="$user" -v b="$juser" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')" \
        "$(med "${disks[$tool]}")" "$(med "${rchars[$tool]}")" "$(med "${syscrs[$tool]}")" \
        "$([[ $cache == cold ]] && echo "$(med "${cacheds[$tool]}")%" || echo -)" \
        "${checks[$tool]}" >>"$table"
    done
    unset walls users syss disks rchars syscrs checks cacheds
  done
  tail -n +2 "$table" | grep "^$name " || true
  # The page cache of others: a cached corpus, one file in four missing its first 4 KiB.
  if [[ " medium media photos middiff " == *" $kind "* && $caches != cold ]]; then
    for tool in brivane ${before:+before}; do
      warm_up "$corpus"
      "$bench" evict "$corpus" 4 >/dev/null
      cached=$(field "$("$bench" resident "$corpus")" resident)
      run_tool "$tool" "$corpus" >/dev/null
      echo "$name: page cache with one file in four missing its first 4 KiB, $tool: $cached before the scan," \
        "$(field "$("$bench" resident "$corpus")" resident) after" >>"$work/cache"
    done
  fi
  if ((transient)); then
    rm -rf "${corpora:?}/$name" "$corpora/$name.truth"
  fi
done

echo
cat "$table"
echo "uptime at the end:$(uptime)"
[[ -f "$work/cache" ]] && { echo; cat "$work/cache"; }

# The memory of a scan at the walk's cap (warm; hashing stops at its own cap).
if [[ " $kinds " == *" mixed "* || " $kinds " == *" many "* ]]; then
  make_corpus many
  corpus="$corpora/many"
  rss=()
  warm_up "$corpus"
  for ((run = 1; run <= runs; run++)); do
    rss+=("$(field "$("$bench" scan "$corpus")" maxrss_kib)")
  done
  echo
  echo "peak resident memory of a scan over the walk's 200,000 entries:" \
    "$(printf '%s\n' "${rss[@]}" | median | awk '{ printf "%.0f", $1 / 1024 }') MiB"
  ((transient)) && rm -rf "${corpora:?}/many" "$corpora/many.truth"
fi
exit $status
