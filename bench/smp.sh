#!/bin/sh
# Builds the release engine and runs the two-thread benchmark: the same positions searched to the
# same fixed depths with one and with two search threads, in one run, with the speed-up in time
# to depth (goal: 1.7 or more on an otherwise idle machine).
# usage: bench/smp.sh [plies taken off each depth, default 1 [rounds, default 1]]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMALVOX_TESTS=OFF >/dev/null
cmake --build "$build" --target malvox_smp_bench -j"$(nproc)" >/dev/null
exec "$build/malvox_smp_bench" "$@"
