#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, starting from the committed seed
# corpus, and fails on the first finding (a crash, a sanitizer report, a
# leak, a timeout or a failed reference check).
#
#   fuzz/run.sh [seconds per target] [build directory]
#
# Defaults: 30 seconds, build/fuzz (cmake --preset fuzz && cmake --build
# --preset fuzz).  New inputs go to a scratch corpus under the build
# directory; the committed seeds stay as they are.  Findings are written to
# <build>/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${2:-build/fuzz}
targets="fft iir fir resample vector bytes checks"

findings="$build/fuzz/findings"
mkdir -p "$findings"
status=0
for t in $targets; do
  bin="$build/fuzz/velkor_${t}_fuzz"
  [ -x "$bin" ] || { echo "missing $bin (build with the fuzz preset)"; exit 2; }
  work="$build/fuzz/corpus/$t"
  mkdir -p "$work"
  log="$build/fuzz/$t.log"
  if "$bin" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/${t}-" "$work" "fuzz/corpus/$t" >"$log" 2>&1; then
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $t: ${execs:-?} executions in ${seconds}s, no finding"
  else
    echo "fuzz $t: FINDING (log: $log)"
    grep -E "FINDING|ERROR|SUMMARY|Test unit written" "$log" | head -20 || true
    status=1
  fi
done
exit $status
