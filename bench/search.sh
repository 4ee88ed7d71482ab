#!/bin/sh
# Builds the release engine and runs the search benchmark: the six benchmark positions to fixed
# depths on one thread, with nodes, time and nodes per second.
# usage: bench/search.sh [plies taken off each full depth, default 2; 0 = full depths]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMALVOX_TESTS=OFF >/dev/null
cmake --build "$build" --target malvox_search_bench -j"$(nproc)" >/dev/null
exec "$build/malvox_search_bench" "$@"
