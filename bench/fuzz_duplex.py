#!/usr/bin/env python3
"""Duplex sessions under a random referee (run by hand, never in CI).

Each session runs the engine in a private directory with "epdcomm d" over the named pipes d.pc0
(the engine writes) and d.pc1 (the engine reads), sends random referee records (reset, respond,
execute with good and bad moves, inform with long tags, conclude, fault, unknown commands,
records that do not parse, 5000-character lines, a disconnect now and then), closes its pipe, and
checks that the engine ends the session, reads on (a "savepos" after it is answered), exits with
status 0 and prints no sanitizer report:

    bench/fuzz_duplex.py [first-seed [count]]
"""
import os, random, subprocess, sys, tempfile, threading, time, shutil
BIN = os.environ.get("MALVOX", os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "build-asan", "malvox"))
FENS = ["rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "8/8/8/8/8/8/8/K6k w - -",
        "4k3/8/8/8/8/8/4P3/4K3 w - -", "7k/5Q2/6K1/8/8/8/8/8 b - -", "8/P7/8/8/8/8/p7/K6k w - -",
        "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -"]
def record(r):
    fen = r.choice(FENS)
    k = r.random()
    ops = []
    cmd = r.choice(["reset", "respond", "execute", "conclude", "inform", "fault", "xyz", "disconnect" if r.random() < 0.05 else "respond"])
    ops.append(f"refcom {cmd};")
    if cmd in ("execute", "respond") and r.random() < 0.8:
        ops.append("sm " + r.choice(["e4", "e5", "Nf3", "Ke2", "a8=Q", "Qh5", "xx", "O-O", "Kb1", "Kb2", "x" * 200, "e2e4"]) + ";")
    if cmd == "inform" or r.random() < 0.2:
        ops.append('ptp ' + r.choice(['Event "x"', 'White "' + "w" * r.choice([5, 300, 3000]) + '"', 'Result "1-0"', 'Result "?"', 'Black', 'Round "1" Date "2020.01.01"']) + ";")
    if r.random() < 0.1:
        ops.append(r.choice(["acn 999999999999999999;", "ce 32767;", "pv e4 e5 Nf3;", "id \"" + "i" * 4000 + "\";", "bm;", "\"unterminated"]))
    line = fen + " " + " ".join(ops)
    if r.random() < 0.05:
        line = "".join(chr(r.randrange(32, 256)) for _ in range(r.randint(1, 300)))
    if r.random() < 0.02:
        line = "x" * 5000
    return line
def one(seed):
    r = random.Random(seed)
    d = tempfile.mkdtemp(prefix="duplex-fuzz-")
    os.mkfifo(d + "/d.pc0"); os.mkfifo(d + "/d.pc1")
    env = dict(os.environ, MALVOX_LOG_PATH=d, MALVOX_RC_PATH=d, MALVOX_BOOK_PATH=d, ASAN_OPTIONS="detect_leaks=0")
    p = subprocess.Popen([BIN], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=d, env=env)
    out = []
    t = threading.Thread(target=lambda: out.append(p.stdout.read()), daemon=True); t.start()
    p.stdin.write(b"sd 2\nepdcomm d\n"); p.stdin.flush()
    flags = []
    try:
        fin = open(d + "/d.pc0", "rb")   # engine writes pc0
        fout = open(d + "/d.pc1", "wb")  # engine reads pc1
        replies = []
        rt = threading.Thread(target=lambda: replies.extend(fin.readlines()), daemon=True); rt.start()
        n = r.randint(1, 40)
        try:
            for i in range(n):
                fout.write(record(r).encode("latin-1") + b"\n"); fout.flush()
                time.sleep(r.choice([0, 0, 0.01, 0.05]))
            if r.random() < 0.7:
                fout.write(b"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - refcom disconnect;\n")
            fout.close()
        except BrokenPipeError:
            pass  # the engine ended the session (a disconnect among the records)
        rt.join(30)
        p.stdin.write(b"savepos\nquit\n"); p.stdin.close()
        p.wait(timeout=60)
    except Exception as e:
        flags.append(f"exception {e!r}")
        p.kill(); p.wait()
    t.join(5)
    text = b"".join(out)
    if p.returncode != 0: flags.append(f"status {p.returncode}")
    if b"runtime error" in text or b"AddressSanitizer" in text: flags.append("sanitizer")
    if b"setboard " not in text: flags.append("no savepos after the session")
    if flags:
        open(os.path.join(tempfile.gettempdir(), f"malvox-duplex-{seed}.txt"), "wb").write(text)
    shutil.rmtree(d, ignore_errors=True)
    return flags
from concurrent.futures import ThreadPoolExecutor
first = int(sys.argv[1]) if len(sys.argv) > 1 else 1
seeds = range(first, first + (int(sys.argv[2]) if len(sys.argv) > 2 else 50))
with ThreadPoolExecutor(4) as ex:
    bad = 0
    for s, f in zip(seeds, ex.map(one, seeds)):
        if f: bad += 1; print(s, f, flush=True)
print(len(seeds), "duplex sessions,", bad, "flagged")
