#!/bin/sh
# Plays the release engine against phalanx and toga2 (through polyglot): 40 games each at 40 moves
# in 10 seconds from the match runner's openings, one search thread, no pondering. Results, PGN and
# logs land in the output directory.
# usage: bench/ladder.sh [output-directory, default ladder-out] [games, default 40] [concurrency, default 4]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-ladder-out}
games=${2:-40}
concurrency=${3:-4}
runner="$root/../shared/tools/match/match.mjs"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target malvox -j"$(nproc)" >/dev/null
mkdir -p "$out"
out=$(cd "$out" && pwd)
play() {  # name, opponent command
  mkdir -p "$out/$1"
  node "$runner" --e1 "$build/malvox" --e2 "$2" --games "$games" --tc 40/10 \
    --concurrency "$concurrency" --openings "$root/../shared/tools/match/openings.epd" \
    --cwd "$out/$1" --pgn "$out/$1.pgn" --log "$out/$1/log" | tee "$out/$1.txt" | tail -n 3
}
play phalanx /usr/games/phalanx
play toga2 "/usr/games/polyglot -noini -ec /usr/games/toga2"
