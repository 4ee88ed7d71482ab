#!/bin/sh
# Two short games against fairymax through the match runner; any illegal move, false claim, crash,
# stall or loss on time by Malvox fails. Skipped (status 77) when node, fairymax or the runner is
# missing.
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
  --cwd "$dir" --log "$dir/log" --pgn "$dir/games.pgn" >"$dir/out"
cat "$dir/out"
# Only a fault of ours fails: on a loaded machine fairymax itself may lose on time. A game line
# reads "game N: WHITE - BLACK  RESULT {REASON}  FAULT(w|b|?): ..."; "?" is the runner's own error.
status=$(awk '/FAULT\(/ {
    side = $0; sub(/.*FAULT\(/, "", side); side = substr(side, 1, 1)
    names = $0; sub(/^game [0-9]+: /, "", names); sub(/  .*/, "", names)
    split(names, who, " - ")
    if (side == "?" || (side == "w" && who[1] ~ /^Malvox/) || (side == "b" && who[2] ~ /^Malvox/)) bad = 1
  }
  /^e1 / { seen = 1 }
  END { print (bad || !seen) ? 1 : 0 }' "$dir/out")
if [ "$status" -ne 0 ]; then
  cat "$dir/games.pgn" 2>/dev/null
  for f in "$dir"/log/*; do echo "== $f"; tail -n 40 "$f"; done
fi
exit "$status"
