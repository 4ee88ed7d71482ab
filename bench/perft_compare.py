#!/usr/bin/env python3
"""Paired perft timing of the Malvox perft benchmark against stockfish's "go perft".

Each round runs our benchmark (which times each count itself) and then one stockfish process
that counts the same positions. Stockfish's start-up (its network, its threads) is kept out of
its figure: each count is timed from the moment it is asked for, after "readyok" answered the
position, to its "Nodes searched" line. Both sides' wall times and processor times are read,
and the ratios are taken round by round, so that a change of the machine's speed between
rounds moves both figures of a pair; the median ratio is reported.

usage: perft_compare.py PERFT_BENCH STOCKFISH [ROUNDS]
"""
import os
import statistics
import subprocess
import sys
import time

POSITIONS = [  # name, stockfish position command, depth, published leaf count
    ("start", "position startpos", 6, 119060324),
    ("kiwipete",
     "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5,
     193690690),
]


def ours(bench):
    """Seconds (wall, processor) of each count, from the benchmark's own lines."""
    out = subprocess.run([bench], capture_output=True, text=True, check=False).stdout
    times = {}
    for line in out.splitlines():
        words = line.split()
        if "WRONG" in words:
            sys.exit("malvox: " + line)
        if words and "seconds" in words and "cpu" in words:
            times[words[0]] = (float(words[words.index("seconds") + 1]),
                               float(words[words.index("cpu") + 1]))
    return times


def cpu_seconds(pid):
    """Processor seconds a process has used so far (None where /proc is missing)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except OSError:
        return None


def stockfish(program):
    proc = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                            bufsize=1)

    def send(line):
        proc.stdin.write(line + "\n")
        proc.stdin.flush()

    def wait_for(prefix):
        for line in proc.stdout:
            if line.startswith(prefix):
                return line
        sys.exit("stockfish ended early")

    send("setoption name Threads value 1")
    send("setoption name Hash value 1")
    times = {}
    for name, command, depth, leaves in POSITIONS:
        send(command)
        send("isready")
        wait_for("readyok")
        cpu0 = cpu_seconds(proc.pid)
        start = time.perf_counter()
        send(f"go perft {depth}")
        line = wait_for("Nodes searched")
        wall = time.perf_counter() - start
        cpu1 = cpu_seconds(proc.pid)
        if int(line.split(":")[1]) != leaves:
            sys.exit("stockfish: " + line.strip())
        times[name] = (wall, cpu1 - cpu0 if cpu0 is not None else None)
    send("quit")
    proc.wait()
    return times


def main():
    bench, program = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    pairs = {name: [] for name, *_ in POSITIONS}
    for r in range(rounds):
        mine, theirs = ours(bench), stockfish(program)
        row = []
        for name, *_ in POSITIONS:
            pairs[name].append((mine[name], theirs[name]))
            row.append(f"{name} {mine[name][0]:.3f}/{theirs[name][0]:.3f}")
        print(f"round {r + 1}: malvox/stockfish wall seconds  " + "  ".join(row), flush=True)
    for name, depth in ((p[0], p[2]) for p in POSITIONS):
        runs = pairs[name]
        wall = statistics.median(m[0] / s[0] for m, s in runs)
        line = (f"{name:<9} perft {depth}  median of {rounds}: malvox {statistics.median(m[0] for m, _ in runs):.3f} s"
                f"  stockfish {statistics.median(s[0] for _, s in runs):.3f} s  ratio {wall:.2f}")
        if all(s[1] for _, s in runs):
            cpu = statistics.median(m[1] / s[1] for m, s in runs)
            line += f"  (processor time ratio {cpu:.2f})"
        print(line)


if __name__ == "__main__":
    main()
