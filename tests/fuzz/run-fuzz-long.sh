#!/bin/sh
# The long fuzz runs, not part of the test command: every target RUNS times
# (default 10,000,000) from a fresh corpus, one after the other, each with its
# final statistics. Run it niced on a shared machine:
#   [FUZZ_SEED=N] nice -n 19 tests/fuzz/run-fuzz-long.sh [RUNS [TARGET...]]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-10000000}
[ $# -gt 0 ] && shift
exec "$root/tests/fuzz/run-fuzz.sh" "$runs" "$@"
