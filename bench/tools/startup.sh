#!/usr/bin/env bash
# The whole-process start-up benchmarks, on the bench build:
#   wall time of "tarvo -h" and of start-up, one frame and clean-up on an
#   empty project, bench/tools/empty_project (startup_stage first), beside
#   lua5.4 -e '', python3 -S -c pass and python3 -c pass (hyperfine, -i since -h exits 255);
#   peak resident memory of each (GNU time);
#   20 s idle on the empty project beside Python's sleep loop and a C
#   clock_nanosleep loop: CPU time, memory growth, fixed-step intervals;
#   Main::iteration with 0, 1 and 8 steps beside a plain loop.
# Usage: bench/tools/startup.sh [idle seconds]
set -euo pipefail
cd "$(dirname "$0")/../.."
idle=${1:-20}
b=build/bench
stage=$b/bench/startup_stage

json=$(mktemp)
trap 'rm -f "$json"' EXIT
hyperfine -N -i --warmup 5 --runs 50 --export-json "$json" \
	"$b/tarvo -h" \
	"$stage first -path bench/tools/empty_project" \
	"lua5.4 -e ''" \
	"python3 -S -c pass" \
	"python3 -c pass"
python3 -c '
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print("median %7.2f ms  min %7.2f ms  %s" % (r["median"] * 1e3, r["min"] * 1e3, r["command"]))
' "$json"

for cmd in "$b/tarvo -h" "$stage first -path bench/tools/empty_project" "lua5.4 -e ''" "python3 -S -c pass" "python3 -c pass"; do
	# shellcheck disable=SC2086
	kib=$( (/usr/bin/time -f %M sh -c "exec $cmd >/dev/null 2>&1" || true) 2>&1 | tail -1)
	echo "peak rss: $kib KiB  $cmd"
done

"$stage" first -path bench/tools/empty_project
"$stage" idle "$idle" -path bench/tools/empty_project
python3 bench/tools/idle_peer.py "$idle"
"$stage" cloop "$idle"

"$stage" iteration --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
