#!/bin/sh
# Builds the perft benchmark in Release, runs it, and when stockfish is installed times its
# "go perft" on the same positions (one thread) and prints the ratio of the times.
# Usage: bench/perft.sh [build-directory]   (default: build-bench beside this folder)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMALVOX_TESTS=OFF >/dev/null
cmake --build "$build" --target malvox_perft_bench -j8 >/dev/null
ours=$("$build/malvox_perft_bench")
echo "$ours"

stockfish=/usr/games/stockfish
if [ ! -x "$stockfish" ]; then
  echo "stockfish is not installed: no comparison"
  exit 0
fi

# Wall seconds of one stockfish run of the given position command and perft depth.
stockfish_seconds() {
  start=$(date +%s.%N)
  printf 'setoption name Threads value 1\n%s\ngo perft %s\nquit\n' "$1" "$2" |
    "$stockfish" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

# Start-up (network loading) is timed with a depth-1 run and taken off.
startup=$(stockfish_seconds "position startpos" 1)
compare() {  # name, position command, depth
  sf=$(echo "$(stockfish_seconds "$2" "$3") - $startup" | bc)
  mine=$(echo "$ours" | awk -v n="$1" '$1 == n { for (i = 1; i < NF; i++) if ($i == "seconds") print $(i + 1) }')
  ratio=$(echo "scale=2; $mine / $sf" | bc)
  printf '%-9s perft %s  stockfish seconds %.3f  malvox seconds %s  ratio %s\n' "$1" "$3" "$sf" \
    "$mine" "$ratio"
}
compare start "position startpos" 6
compare kiwipete \
  "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1" 5
