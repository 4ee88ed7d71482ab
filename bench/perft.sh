#!/bin/sh
# Builds the perft benchmark (the default Release build), runs it, and when stockfish is installed
# compares the counts alone with stockfish's "go perft" on the same positions (one thread): both
# programs' start-up is left out, and the ratio of the times is the median of several paired
# rounds (bench/perft_compare.py).
# Usage: bench/perft.sh [build-directory [rounds]]   (default: build-bench beside this folder, 5)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
rounds=${2:-5}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMALVOX_TESTS=OFF >/dev/null
cmake --build "$build" --target malvox_perft_bench -j"$(nproc)" >/dev/null
"$build/malvox_perft_bench"

stockfish=/usr/games/stockfish
if [ ! -x "$stockfish" ]; then
  echo "stockfish is not installed: no comparison"
  exit 0
fi
exec python3 "$root/bench/perft_compare.py" "$build/malvox_perft_bench" "$stockfish" "$rounds"
