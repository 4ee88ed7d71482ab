#!/bin/sh
# Two short games against fairymax through the match runner; any illegal move, false claim, crash,
# stall or loss on time fails. Skipped (status 77) when node, fairymax or the runner is missing.
engine=$1
runner=$2
fairymax=/usr/games/fairymax
case $engine in /*) ;; *) engine=$(pwd)/$engine ;; esac
command -v node >/dev/null 2>&1 || { echo "node is not installed: skipped"; exit 77; }
[ -x "$fairymax" ] || { echo "$fairymax is not installed: skipped"; exit 77; }
[ -f "$runner" ] || { echo "no match runner at $runner: skipped"; exit 77; }
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
node "$runner" --e1 "$engine" --e2 "$fairymax" --games 2 --tc 40/10 --concurrency 2 \
  --cwd "$dir" --log "$dir/log" --pgn "$dir/games.pgn"
status=$?
if [ "$status" -ne 0 ]; then
  cat "$dir/games.pgn" 2>/dev/null
  for f in "$dir"/log/*; do echo "== $f"; tail -n 40 "$f"; done
fi
exit "$status"
