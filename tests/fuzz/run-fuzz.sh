#!/bin/sh
# Builds the fuzz targets with clang into build/fuzz and runs each a fixed
# number of times from a fixed seed and a fresh corpus (the sample files and
# seeds), so every run does the same work. Exits non-zero on any crash,
# sanitizer report or failed check.
#   [FUZZ_SEED=N] tests/fuzz/run-fuzz.sh [RUNS [TARGET...]]
# RUNS per target (empty: each target's short default); all targets unless
# some are named (code3b, reply_frame, config, txsim). FUZZ_SEED (default 1)
# lets a further long run take another path than the runs before it.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/fuzz"
runs=${1:-}
seed=${FUZZ_SEED:-1}
[ $# -gt 0 ] && shift
targets=${*:-code3b reply_frame config txsim}

cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build"

corpus="$build/corpus"
selected() { case " $targets " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }
for target in $targets; do
  rm -rf "${corpus:?}/$target"
  mkdir -p "$corpus/$target"
done
if selected code3b; then
  for file in "$root"/tests/data/*.3b; do
    name=$(basename "$file")
    # jump setting 0, capacity 64 / jump setting 1, capacity 17 / as UTF-16
    { printf '\000\100'; cat "$file"; } >"$corpus/code3b/$name.0"
    { printf '\001\021'; cat "$file"; } >"$corpus/code3b/$name.1"
    { printf '\004\007'; cat "$file"; } >"$corpus/code3b/$name.2"
  done
fi
# A file as the program writes it; replies 53 "64", 254 and 59 read together;
# requests 1, 53 and a block.
if selected config; then cp "$root/tests/fuzz/seeds/config.cfg" "$corpus/config/"; fi
if selected reply_frame; then
  printf '\007\001\000\065\066\064\240\003\001\000\376\377\003\001\000\073\074\003' >"$corpus/reply_frame/replies"
fi
if selected txsim; then
  printf '\003\002\001\001\004\003\002\001\065\070\003\002\001\031\101\102\000\107\003' >"$corpus/txsim/requests"
fi

# Compares the fuzzer watches can hold addresses: without address
# randomisation the same seed takes the same path.
norandom=
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom="setarch $(uname -m) -R"; fi

# target, default runs, maximum input length, extra options
fuzz() {
  selected "$1" || return 0
  $norandom "$build/$1_fuzz" -seed="$seed" -runs="${runs:-$2}" -max_len="$3" -reload=0 \
    -artifact_prefix="$build/$1-" -print_final_stats=1 $4 "$corpus/$1"
}
fuzz code3b 300000 4096 "-dict=$root/tests/fuzz/code3b.dict"
fuzz reply_frame 300000 4096 ""
fuzz config 30000 4096 "-dict=$root/tests/fuzz/config.dict"
fuzz txsim 100000 2048 ""
