#!/bin/sh
# Games against fairymax from table endings (the longest wins of KQK, KRK and KBNK, White to
# move), each played with both colours through the shared match runner; fairymax sets positions
# up only with "edit", which bench/xboard_edit_adapter.py turns "setboard" into. Prints each
# game's result and its length in moves, next to the tables' distance to mate.
# usage: bench/egtb_match.sh [tc, default 40/60]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$root/build}"
runner="$root/../shared/tools/match/match.mjs"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/malvox-tbgen" --only kqk,krk,kbnk "$dir/tb" >/dev/null
cat > "$dir/openings.epd" <<'END'
8/8/8/5k2/8/8/1Q6/K7 w - - 0 1
8/8/8/8/8/2k5/1R6/K7 w - - 0 1
8/8/7N/8/8/8/8/K1k1B3 w - - 0 1
END
mkdir -p "$dir/run"
node "$runner" --e1 "$build/malvox tbpath=$dir/tb" \
  --e2 "python3 $root/bench/xboard_edit_adapter.py /usr/games/fairymax" \
  --games 6 --tc "${1:-40/60}" --concurrency 3 --openings "$dir/openings.epd" \
  --pgn "$dir/games.pgn" --cwd "$dir/run" || true
echo "tables: KQK mate in 10, KRK in 16, KBNK in 33"
python3 - "$dir/games.pgn" <<'END'
import re, sys
for game in re.split(r"\n(?=\[Event)", open(sys.argv[1]).read().strip()):
    white = re.search(r'\[White "([^"]*)"', game).group(1)
    fen = re.search(r'\[FEN "([^"]*)"', game).group(1)
    numbers = re.findall(r"(\d+)\.", game[game.rfind("]") + 1:])
    print(f"{fen:34} White {white:16} mate after {numbers[-1] if numbers else 0} moves")
END
