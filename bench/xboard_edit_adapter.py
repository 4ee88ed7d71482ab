#!/usr/bin/env python3
"""Runs an xboard engine that sets positions up only through "edit" (fairymax): every
"setboard FEN" line is passed on as the edit commands of that position (White to move), every
other line as it is.  usage: xboard_edit_adapter.py ENGINE [ARGS...]"""
import subprocess
import sys
import threading


def edit_commands(fen):
    placement = fen.split()[0]
    white, black = [], []
    for rank_index, rank in enumerate(placement.split("/")):
        file = 0
        for c in rank:
            if c.isdigit():
                file += int(c)
                continue
            square = "abcdefgh"[file] + str(8 - rank_index)
            (white if c.isupper() else black).append(c.upper() + square)
            file += 1
    return ["edit", "#"] + white + ["c"] + black + ["."]


def main():
    engine = subprocess.Popen(sys.argv[1:], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              text=True, bufsize=1)

    def relay_out():
        for line in engine.stdout:
            sys.stdout.write(line)
            sys.stdout.flush()

    threading.Thread(target=relay_out, daemon=True).start()
    for line in sys.stdin:
        lines = edit_commands(line[9:]) if line.startswith("setboard ") else [line.rstrip("\n")]
        for out in lines:
            engine.stdin.write(out + "\n")
        engine.stdin.flush()
        if line.strip() == "quit":
            break
    engine.stdin.close()
    engine.wait()


if __name__ == "__main__":
    main()
