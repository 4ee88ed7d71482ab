#!/bin/sh
# Book building and probing speed, by hand (takes minutes at the default size):
#   1. the four PGN collections of shared/data/pgn concatenated 40 times: games per second of
#      "book create" at maxply 60, and of polyglot make-book on the same file when installed;
#   2. a generated PGN of random legal games (1,000,000 by default): the build in bounded memory
#      with many sort files, compared byte for byte with a build whose sort buffer holds every
#      record (one sort file), and the same comparison with polyglot;
#   3. probes per second on the positions of the first 16 plies of the collections' games.
# usage: bench/book.sh [random games, default 1000000] [seed, default 1]
# Files go to a private directory under ${TMPDIR:-/tmp} that is removed at the end; the one-chunk
# build needs about 16 bytes of memory for each move of the random games (1 GB at the default).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
games="${1:-1000000}"
seed="${2:-1}"
build="${BUILD_DIR:-$root/build-bench}"
data="${PGN_DIR:-$root/../shared/data/pgn}"
polyglot="$(command -v polyglot || ls /usr/games/polyglot 2>/dev/null || true)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMALVOX_TESTS=OFF >/dev/null
cmake --build "$build" --target malvox_book_bench malvox_pgn_gen -j"$(nproc)" >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/malvox-book-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"

# Wall-clock seconds of a command (its output to a log).
seconds() {
  start=$(date +%s.%N)
  "$@" >"$work/last.log" 2>&1
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.2f", $2 - $1 }'
}
rate() { echo "$1 $2" | awk '{ printf "%.0f", $1 / $2 }'; }
count_games() { grep -c '^\[Event ' "$1"; }

echo "== the four collections x 40, maxply 60"
for i in $(seq 40); do cat "$data"/*.pgn; done >collections40.pgn
n=$(count_games collections40.pgn)
t=$(seconds "$build/malvox_book_bench" build 4000000 "$work/c.bin" collections40.pgn 60)
echo "malvox:   $n games in $t s, $(rate "$n" "$t") games/s"
grep "peak memory" last.log
if [ -n "$polyglot" ]; then
  t=$(seconds "$polyglot" make-book -pgn collections40.pgn -bin p.bin -max-ply 60)
  echo "polyglot: $n games in $t s, $(rate "$n" "$t") games/s"
fi

echo "== $games random games (seed $seed), maxply 60"
t=$(seconds "$build/malvox_pgn_gen" "$games" "$seed")
mv last.log random.pgn
echo "generated in $t s, $(wc -c <random.pgn) bytes"
t=$(seconds "$build/malvox_book_bench" build 4000000 "$work/many.bin" random.pgn 60)
echo "malvox, 4,000,000-record sort buffer: $t s, $(rate "$games" "$t") games/s"
grep -E "merging sorted files|peak memory|book contains" last.log
t=$(seconds "$build/malvox_book_bench" build 200000000 "$work/one.bin" random.pgn 60)
echo "malvox, one sort file: $t s"
grep -E "merging sorted files|peak memory" last.log
if cmp -s many.bin one.bin; then echo "many sort files and one give the same book"; else
  echo "MISMATCH: many sort files and one give different books"; exit 1; fi
if [ -n "$polyglot" ]; then
  t=$(seconds "$polyglot" make-book -pgn random.pgn -bin p.bin -max-ply 60)
  echo "polyglot: $t s, $(rate "$games" "$t") games/s"
fi

echo "== probes"
"$build/malvox_book_bench" probe "$work/c.bin" collections40.pgn 16 959
