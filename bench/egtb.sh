#!/bin/sh
# Builds the release engine and the table generator, times the generator on the whole 3- and 4-man
# set (plain, then compressed), and measures probes per second on both sets with a warm and a cold
# block cache.
# usage: bench/egtb.sh [directory for the two sets, default a temporary one] [threads]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMALVOX_TESTS=OFF >/dev/null
cmake --build "$build" --target malvox-tbgen malvox_egtb_bench -j"$(nproc)" >/dev/null
dir="${1:-$(mktemp -d)}"
threads="${2:-$(nproc)}"
echo "== generator, 3- and 4-man set, $threads threads"
/usr/bin/time -f "plain: %e s wall, %U s user, %M KB peak" \
  "$build/malvox-tbgen" --threads "$threads" "$dir/plain" | tail -1
/usr/bin/time -f "compressed: %e s wall, %U s user, %M KB peak" \
  "$build/malvox-tbgen" --threads "$threads" --compress "$dir/compressed" | tail -1
du -sh "$dir/plain" "$dir/compressed"
echo "== probes, plain files"
"$build/malvox_egtb_bench" "$dir/plain"
echo "== probes, compressed files"
"$build/malvox_egtb_bench" "$dir/compressed"
[ -n "$1" ] || rm -rf "$dir"
