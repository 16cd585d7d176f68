#!/usr/bin/env bash
# Every speed figure the project keeps, in one run: what each screen costs the processor at
# rest, exact duplicates against jdupes, rmlint and fdupes (warm and with the pages evicted),
# the whole junk scan against du, the first paint and re-sorts of the long lists (the
# slowest of five runs), and resident memory across repeated scans. With --before, another build's benches run beside these, taking
# turns, so two versions are read side by side on one machine in one run. With --ci, a clean
# clone of this checkout runs .ci/run on two cores, and its wall time is printed too.
#
#   bench/speed_report.sh [--cores LIST] [--before DIR] [--rounds N] [--skip LIST]
#       [--duplicates "ARGS"] [--ci]
#
#   --cores LIST   the processors everything runs on (taskset -c LIST; default: all)
#   --before DIR   another checkout's build/bench/bin, run beside this one's
#   --rounds N     rounds of the idle screens and runs of each list (default 3 and 5)
#   --skip LIST    parts left out: any of "screens duplicates junk lists memory"
#   --duplicates "ARGS"  more options for bench/clutter_duplicates_bench.sh, such as
#                  "--peers jdupes --scale 0.5" for a shorter run on a small disk
#   --ci           also time a clean two-core .ci/run (tens of minutes)
#
# The peers come with scripts/bootstrap --bench. The machine's load moves every time: read
# the ratios and the two builds' figures of one run, not the times.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
cores=
before=
rounds=3
list_runs=5
skip=
duplicate_args=()
ci=0
while (($#)); do
  case $1 in
    --cores) cores=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    --rounds) rounds=$2; list_runs=$2; shift 2 ;;
    --skip) skip=$2; shift 2 ;;
    --duplicates) read -ra duplicate_args <<<"$2"; shift 2 ;;
    --ci) ci=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

pin=()
[[ -n $cores ]] && pin=(taskset -c "$cores")
wanted() { [[ " $skip " != *" $1 "* ]]; }

"$source_dir/scripts/bootstrap" --bench
(cd "$source_dir" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null)
bin="$source_dir/build/bench/bin"
builds=(now)
declare -A dirs=([now]=$bin)
if [[ -n $before ]]; then
  builds+=(before)
  dirs[before]=$before
fi
export QT_QPA_PLATFORM=offscreen
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "machine: $(nproc) processors usable${cores:+, pinned to $cores}," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"

if wanted screens; then
  echo
  echo "== Screens at rest: % of one core over 10 s, median of $rounds rounds (goal: 3, animated 10)"
  declare -A idle=()
  for ((round = 0; round < rounds; round++)); do
    for build in "${builds[@]}"; do
      while read -r screen value; do
        idle[$build.$screen]+="$value "
      done < <("${pin[@]}" "${dirs[$build]}/screen_idle_cpu_bench" 2>/dev/null | tail -n +2)
    done
  done
  printf '%-36s' screen
  for build in "${builds[@]}"; do printf ' %8s' "$build"; done
  echo
  for key in $(printf '%s\n' "${!idle[@]}" | sed -n 's/^now\.//p' | sort); do
    printf '%-36s' "$key"
    for build in "${builds[@]}"; do
      printf ' %8s' "$(tr ' ' '\n' <<<"${idle[$build.$key]:-}" | grep . | median || echo -)"
    done
    echo
  done
fi

if wanted duplicates; then
  echo
  echo "== Exact duplicates against the peers (goal: at most 0.5 of jdupes's wall time)"
  # That bench fails when any tool's groups differ from the truth (rmlint's do on the mixed
  # corpus); the table's last columns say whose, and the report goes on.
  if ! "${pin[@]}" "$source_dir/bench/clutter_duplicates_bench.sh" --bin "$bin" \
    ${before:+--before "$before"} "${duplicate_args[@]}" | sed -n '/^corpus /,$p'; then
    echo "(some tool's groups differ from the truth: see the last columns)"
  fi
fi

if wanted junk; then
  echo
  echo "== The whole junk scan against du -s (goal: at most 0.6 at every scale)"
  for build in "${builds[@]}"; do
    echo "$build:"
    "${pin[@]}" "${dirs[$build]}/junk_scan_bench" 2>/dev/null | sed -n '/^ scale/,$p'
  done
fi

if wanted lists; then
  echo
  echo "== Long lists: the slowest of $list_runs runs, ms (goal: first paint 200, re-sort 300)"
  lists=(performance_detail_list_bench clutter_manager_bench junk_file_table_bench
    applications_uninstall_list_bench applications_leftovers_list_bench
    scan_detail_file_list_bench performance_execution_list_bench
    performance_recovery_list_bench junk_recovery_list_bench)
  for build in "${builds[@]}"; do
    echo "$build:"
    for list in "${lists[@]}"; do
      [[ -x ${dirs[$build]}/$list ]] || continue
      # Every "<what> <number> ms" a run prints, the largest of the runs for each.
      for ((run = 0; run < list_runs; run++)); do
        "${pin[@]}" "${dirs[$build]}/$list" 2>/dev/null | sed 's/([^)]*)//g' |
          grep -oE '[a-zA-Z][a-zA-Z &>-]*[:]? [0-9]+\.[0-9]+ ms' || true
      done | sed -E 's/:? ([0-9.]+) ms$/\t\1/' |
        awk -F'\t' -v list="$list" '
          { if (!($1 in most) || $2 + 0 > most[$1] + 0) most[$1] = $2 }
          END { for (k in most) printf "  %-34s %-34s %8.1f\n", list, k, most[k] }' | sort
    done
  done
fi

if wanted memory; then
  echo
  echo "== Resident memory across ten scans in one process (goal: under 5 MB a scan after the first)"
  for build in "${builds[@]}"; do
    [[ -x ${dirs[$build]}/memory_across_scans_bench ]] || { echo "$build: (no such bench)"; continue; }
    echo "$build:"
    "${pin[@]}" "${dirs[$build]}/memory_across_scans_bench" 2>/dev/null | awk '$2 == "1" || /growth|^start|^scan/ { print "  " $0 }'
  done
fi

if ((ci)); then
  echo
  echo "== A clean two-core .ci/run (goal: 25 minutes)"
  clone=$(mktemp -d)
  trap 'rm -rf "$clone"' EXIT
  git clone -q "$source_dir" "$clone/brivane"
  start=$(date +%s)
  if CCACHE_DISABLE=1 taskset -c 0,1 "$clone/brivane/.ci/run" >"$clone/ci.log" 2>&1; then
    result=passed
  else
    result=failed
  fi
  echo "$result in $(( ($(date +%s) - start) / 60 )) min $(( ($(date +%s) - start) % 60 )) s" \
    "($(grep -E 'tests passed|tests failed' "$clone/ci.log" | tail -1))"
fi
