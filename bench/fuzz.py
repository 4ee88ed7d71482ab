#!/usr/bin/env python3
"""Robustness fuzzing of the engine binary (run by hand, never in CI).

Each case runs the program in a private temporary directory (cwd there, MALVOX_*_PATH pointing
there) with a generated stream of commands, over pipes (console or xboard) or a pseudo-terminal,
beside generated or mutated PGN, EPD, suite, command and book files. A case is flagged when the
program crashes, prints a sanitizer report, exits with a status other than 0, does not answer the
final "ping" under xboard, does not end after "quit", or leaves a book file or game record damaged.
Flagged cases are kept (their input, files and output) under --keep for replay:

    bench/fuzz.py --binary build-asan/malvox --seed 1 --count 200 --jobs 6
    bench/fuzz.py --binary build-asan/malvox --replay /tmp/fuzz-keep/case-1-17
"""
import argparse
import hashlib
import json
import os
import random
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SHARED = os.path.join(os.path.dirname(ROOT), "shared", "data")

SANITIZER_MARKS = [b"AddressSanitizer", b"UndefinedBehaviorSanitizer", b"runtime error:",
                   b"LeakSanitizer", b"ThreadSanitizer", b"==ERROR:", b"Segmentation fault"]

FENS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "8/8/8/8/8/8/8/K6k w - -",
    "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
    "k7/8/1K6/8/8/8/8/7Q w - -",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -",
    "7k/5Q2/6K1/8/8/8/8/8 b - -",  # stalemate
    "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -",  # mate
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -",
    "8/P7/8/8/8/8/p7/K6k w - -",
    "4k/5ppp/////PPP/3K/ w",
]
BAD_FENS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq -", "8/8/8/8/8/8/8/8 w - -",
    "kk6/8/8/8/8/8/8/KK6 w - -", "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "P7/8/8/8/8/8/8/K6k w - -", "k7/8/8/8/8/8/8/K6R b - -", "x/y/z w", "/////////// w",
    "8/8/8/8/8/8/8/K6k w KQkq e3", "8/8/8/8/8/8/8/K6k q - -",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 99999999999 -5",
    "QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQK/QQQQQQQk w - -",
    "pppppppp/pppppppp/8/8/8/8/PPPPPPPP/PPPPPPPP w - -",
]
MOVES = ["e4", "e5", "d4", "d5", "Nf3", "Nc6", "Bc4", "Bb5", "c4", "c5", "O-O", "O-O-O", "e2e4",
         "e7e5", "g1f3", "Qh5", "Qxf7", "Nxe5", "exd5", "a8=Q", "a7a8q", "Ke2", "Kf8", "h4",
         "xx", "e9", "Z", "0-0", "e4e5e6", "Nbd2", "Rxe8+", "Qxd8#", "f3", "g4", "Qh4", "b3",
         "a6", "h6", "Bxf7+", "e1g1", "--", "null", "e2e5", "Na3", "Nh6"]
WORDS_ALL = """alarm ansi batch book bookw show evaluation drawscore display output score info exit
perf ics channel kibitz whisper name list computer rating wild auto232 DR delay edit help analyze
annotate annotateh test evtest bench input log epdapgn epdbfix epdcert epdcics epdcomm epddpgn
epddsml epddstr epddtpv epdenum epdhelp epdlink epdlpgn epdlrec epdmore epdnoop epdpfdn epdpfdr
epdpfga epdpflc epdpfop epdscor epdshow epdspgn epdstpv epdtest""".split()
EPD_WORDS = [w for w in WORDS_ALL if w.startswith("epd")]
OPCODES = ["acd", "acn", "acs", "am", "bm", "c0", "ce", "dm", "draw_accept", "draw_claim",
           "fmvn", "hmvc", "id", "nic", "noop", "pm", "pv", "rc", "resign", "sm", "tcgs", "v0",
           "xyz", ""]


class Gen:
    """Random pieces of input, good, bad, missing, huge and binary."""

    def __init__(self, rng, pty_mode=False):
        self.r = rng
        self.pty = pty_mode

    def pick(self, seq):
        return self.r.choice(seq)

    def binary(self, n=None):
        n = n or self.r.randint(1, 40)
        data = bytes(self.r.randrange(256) for _ in range(n))
        data = data.replace(b"\n", b" ").replace(b"\r", b" ")
        if self.pty:
            # terminal specials (signals, flow control, erase, end of file) and NUL stay out
            data = bytes(c if c >= 0x20 and c != 0x7f else 0x20 for c in data)
        return data.decode("latin-1")

    def number(self):
        return self.pick(["0", "1", "2", "3", "5", "10", "-1", "-5", "100", "1000", "65536",
                          "2147483647", "2147483648", "-2147483648", "4294967296",
                          "99999999999999999999", "1e9", "0.5", "1.5", "-0.0", "abc", "0x10",
                          "", "12abc", "nan", "inf", "3.", ".", "+7", "--1"])

    def fname(self, exists):
        if exists and self.r.random() < 0.8:
            return self.pick(exists)
        return self.pick(["missing.pgn", "nodir/x.pgn", ".", "..", "/", "/dev/null",
                          "/nonexistent/f", "a" * self.r.choice([100, 127, 128, 200, 600]),
                          "sub", "book.bin", "game.001", "log.001", "x y", "f;g", "a=b",
                          "a/b/c/d/e/f/g/h", "-", "*", "%s%s%n", "%d", "\\", "'\"", ""])

    def arg(self):
        k = self.r.random()
        if k < 0.35:
            return self.number()
        if k < 0.55:
            return self.pick(["on", "off", "w", "b", "wb", "freq", "eval", "learn", "CAP",
                              "accept", "reject", "!", "?", "!!", "??", "=", "long", "short",
                              "all", "GM", "IM", "C", "B", "AK", "P", "SO", "*", "+x", "-x",
                              "normal", "tournament", "king", "knight", "pawn", "xxx"])
        if k < 0.7:
            return "x" * self.r.choice([10, 127, 128, 129, 500, 3000, 6000])
        if k < 0.8:
            return self.binary()
        if k < 0.9:
            return "%s%n%x%d%%" * self.r.randint(1, 5)
        return str(self.r.randint(-10 ** 6, 10 ** 6))


def mutate_bytes(rng, data, strength=None):
    """Byte-level mutations of a file: flips, cuts, duplications, insertions of hostile text."""
    data = bytearray(data)
    strength = strength or rng.randint(1, 12)
    hostile = [b"{", b"}", b"(", b")", b"[", b"]", b"\"", b";", b"%", b"$", b"\x00", b"\r",
               b"\n", b"\r\n", b"\\", b"*", b"1-0", b"0-1", b"1/2-1/2", b"{play 200}",
               b"{play -5}", b"[FEN \"", b"[Result \"", b"!!", b"??", b"e8=Q", b"O-O-O",
               b"\xff\xfe", b"." * 300, b"x" * 5000, b"(" * 120, b"{" * 50, b"[" * 20,
               b" end ", b"\n[Event \"x\"]\n", b"\n\n", b"[FEN \"8/8/8/8/8/8/8/K6k b - -\"]\n",
               b"[FEN \"" + b"p" * 400 + b"\"]\n", b"[SetUp \"1\"]\n", b"12...", b"999."]
    for _ in range(strength):
        op = rng.randrange(8)
        n = len(data)
        if op == 0 and n:
            data[rng.randrange(n)] = rng.randrange(256)
        elif op == 1 and n:
            del data[rng.randrange(n):][: rng.randint(1, 64)]
        elif op == 2:
            at = rng.randint(0, n)
            data[at:at] = rng.choice(hostile)
        elif op == 3 and n:
            a = rng.randrange(n)
            b = min(n, a + rng.randint(1, 400))
            at = rng.randint(0, n)
            data[at:at] = data[a:b] * rng.randint(1, 4)
        elif op == 4 and n:
            data = data[: rng.randrange(n)]
        elif op == 5:
            at = rng.randint(0, n)
            data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 50)))
        elif op == 6:
            data = data.replace(b"\n", b"\r\n") if rng.random() < 0.5 else data.replace(b"\r", b"")
        elif op == 7 and n:
            # shuffle lines
            lines = bytes(data).split(b"\n")
            rng.shuffle(lines)
            data = bytearray(b"\n".join(lines))
    return bytes(data)


def read_corpus(path, limit=None):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return b""
    return data[:limit] if limit else data


def pgn_sample(rng, pgns):
    """A few whole games of the real collections, sometimes mutated, sometimes random bytes."""
    src = rng.choice(pgns)
    games = src.split(b"\n[Event ")
    k = rng.randint(1, 6)
    start = rng.randrange(max(1, len(games) - k))
    text = b"\n[Event ".join(games[start:start + k])
    if not text.startswith(b"[Event"):
        text = b"[Event " + text
    roll = rng.random()
    if roll < 0.15:
        return text
    if roll < 0.9:
        return mutate_bytes(rng, text)
    return bytes(rng.randrange(256) for _ in range(rng.randint(0, 4000)))


def epd_sample(rng, wac_lines):
    lines = rng.sample(wac_lines, rng.randint(1, 6))
    extra = []
    for _ in range(rng.randint(0, 4)):
        fen = rng.choice(FENS + BAD_FENS).split()
        fields = " ".join((fen + ["w", "-", "-"])[:4])
        ops = []
        for _ in range(rng.randint(0, 5)):
            op = rng.choice(OPCODES)
            val = rng.choice(["e4", "Qg6", "\"str\"", "\"unterminated", "5", "-3",
                              "99999999999999999999", "a8=Q", "O-O", "Kxx", "", "Nf3 e5 d4",
                              "x" * rng.choice([10, 600, 5000])])
            ops.append(f"{op} {val};")
        extra.append((fields + " " + " ".join(ops)).encode("latin-1"))
    text = b"\n".join(lines + extra) + b"\n"
    return mutate_bytes(rng, text, rng.randint(0, 6)) if rng.random() < 0.7 else text


def suite_sample(rng):
    """A test suite in the line format."""
    out = ["title fuzz suite " + "y" * rng.choice([0, 10, 80, 600])]
    for _ in range(rng.randint(1, 4)):
        out.append("setboard " + rng.choice(FENS + BAD_FENS))
        out.append("solution " + " ".join(rng.choice(MOVES) + rng.choice(["", "!", "?"])
                                          for _ in range(rng.randint(0, 14))))
        if rng.random() < 0.3:
            out.append(rng.choice(["sd 2", "st 0.05", "sn 500", "quit", "savegame x.pgn", "!ls",
                                   "input cmd.txt", "new", "bench", "xx" * 400]))
    out.append("end")
    text = ("\n".join(out) + "\n").encode("latin-1")
    return mutate_bytes(rng, text, rng.randint(0, 4)) if rng.random() < 0.5 else text


def commands_file(rng, g, start_up=False):
    """A command file (or the start-up file): no benchmark, no end of the program."""
    words = [w for w in WORDS_ALL if w not in ("bench", "input")]
    lines = ["st 0.1"] if start_up else []
    lines += [line_for(rng, g, rng.choice(words)) for _ in range(rng.randint(0, 5))]
    lines += ["input cmd.txt"] if rng.random() < 0.2 else []
    lines += ["exit"] if rng.random() < 0.2 else []
    lines = [l for l in lines if not l.lstrip().startswith("!")]
    return ("\n".join(lines) + ("\n" if rng.random() < 0.7 else "")).encode("latin-1")


FILES = ["g.pgn", "s.epd", "t.txt", "cmd.txt", "book.bin", "bad.bin", "e.fen"]


def line_for(rng, g, word):
    """One command line of word with good, bad, missing, huge or binary arguments."""
    r = rng.random()
    a = g.arg
    files = FILES
    fn = lambda: g.fname(files)
    small_time = lambda: rng.choice(["0.05", "0.1", "0.02", "1", "0", "abc", "-1"])
    if word == "book":
        sub = rng.choice(["create", "on", "off", "mask", "random", "trigger", "width", "xyz", ""])
        if sub == "create":
            head = rng.choice(["book", "books", "bookc", "sub/book", "mybook", "/dev/null",
                               "nodir/b", "book.bin", "a" * 300])
            return f"{head} create {fn()} " + " ".join(
                rng.choice(["60", "20", "1", "0", "-1", "999", "abc", "3", "50", "100", "-5",
                            "2147483648"]) for _ in range(rng.randint(0, 4)))
        if sub == "mask":
            return f"book mask {rng.choice(['accept', 'reject', 'xx', ''])} {rng.choice(['!', '?', '!!?', '=', '', 'abc', '??!!=?'])}"
        return f"book {sub} " + " ".join(a() for _ in range(rng.randint(0, 2)))
    if word == "bookw":
        return "bookw " + " ".join(rng.choice(["freq", "eval", "learn", "CAP", a()]) + " " + a()
                                   for _ in range(rng.randint(0, 2)))
    if word == "show":
        return rng.choice(["show book", "show", "show xyz", "show book extra"])
    if word == "evaluation":
        return "evaluation " + " ".join(rng.choice(["asymmetry", "bscale", "kscale", "pscale",
                                                     "ppscale", "tscale", "x", a()])
                                        for _ in range(1)) + " " + a()
    if word in ("annotate", "annotateh"):
        parts = [fn(), rng.choice(["w", "b", "wb", "bw", "Capablanca", "x", a()]),
                 rng.choice(["1-999", "1", "20-30", "30-20", "0", "-5", "1-2-3", a()]),
                 rng.choice(["0.5", "0", "-1", "0.29", "abc", "999999", a()]),
                 rng.choice(["0.05", "0.02", "0.1", "0", "abc", a()]),
                 rng.choice(["", "1", "2", "-3", "150", "-150", a()])]
        return word + " " + " ".join(parts[: rng.randint(0, 6)])
    if word in ("test", "evtest"):
        return f"{word} {rng.choice(['s.epd', 't.txt', 'e.fen', fn()])} " + rng.choice(["", "1", "2", a()])
    if word == "bench":
        return "bench"  # the driver runs it only when allowed (slow)
    if word == "input":
        return f"input {rng.choice(['cmd.txt', 'cmd.txt', 'missing', '/', 'a' * 300, ''])}"
    if word == "log":
        return "log " + rng.choice(["on", "off", "5", "0", "-1", "2000000000", "3 out.txt",
                                    "2 nodir/x", a()])
    if word == "display":
        return "display " + rng.choice(["", "*", "moves", "nomoves", "time", "knight", "pawn",
                                        "king", "general", "hash", "nohash", a()])
    if word == "help":
        return "help " + rng.choice(["", "book", "edit", "display", "list", "annotate", "x", a()])
    if word == "list":
        return "list " + rng.choice(["GM", "IM", "C", "B", "AK", "P", "SO", "xx", ""]) + " " + \
            rng.choice(["+abc", "-abc", "+" + "n" * 100, "+x book.bin", "+y " + "b" * 80, "", a()])
    if word == "edit":
        return "edit"  # the editor lines follow (see stream)
    if word in ("auto232", "DR"):
        return word + " " + rng.choice(["", "/dev/null", "/nonexistent/tty", "PRN", a()])
    if word == "epdlrec":
        return f"epdlrec {rng.choice(['s.epd', fn()])} {rng.choice(['1', '2', '0', '-1', '999', 'x', ''])}"
    if word in ("epdpfga", "epdpfdn", "epdpfdr", "epdenum", "epdbfix"):
        extra = rng.choice(["1", "2", "0", "-1", "x"]) + " " if word == "epdenum" else ""
        return f"{word} {extra}{rng.choice(['s.epd', fn()])} {rng.choice(['out.epd', 's.epd', '/nonexistent/o', fn()])}"
    if word == "epdpfop":
        return f"epdpfop {rng.choice(OPCODES + [a()])} {rng.choice(['s.epd', fn()])} {rng.choice(['out.epd', fn()])}"
    if word in ("epdscor", "epdpflc"):
        return f"{word} {rng.choice(['s.epd', 'out.epd', fn()])}"
    if word in ("epdspgn", "epdapgn"):
        return f"{word} {rng.choice(['out.pgn', '/nonexistent/p', fn()])}"
    if word == "epdstpv":
        return f"epdstpv {rng.choice(['White', 'Black', 'Event', 'Result', 'X', a()])} {a()}"
    if word == "epddtpv":
        return f"epddtpv {rng.choice(['White', 'Black', 'Event', 'X', a()])}"
    if word == "epdmore":
        return f"epdmore {rng.choice(EPD_WORDS + ['x', a()])}"
    if word == "epdcomm":
        return f"epdcomm {rng.choice(['nopipe', 'g.pgn', a()])}"  # no referee: must fail cleanly
    if word == "name":
        return "name " + rng.choice(["Kasparov", "x" * 200, a(), ""])
    if word == "wild":
        return "wild " + rng.choice(["7", "0", "1", "8", a()])
    if word == "perf":
        return "perf"
    count = rng.randint(0, 3) if r < 0.9 else rng.randint(4, 35)
    return word + "".join(" " + a() for _ in range(count))


def editor_lines(rng, g):
    out = []
    for _ in range(rng.randint(0, 8)):
        out.append(rng.choice(["#", "c", "Ke1", "ke8", "Qd4", "xe2", "Pa8", "pa1", "Kz9", "K",
                               "Ke1e2", "*", "Qi9", "xx", "", g.binary(5), "Nb" + "9" * 20]))
    # the editor reads every line up to its "." (a driving program's lines included)
    out.append(".")
    return out


def make_stream(rng, g, mode, heavy_words):
    """The lines of one case."""
    lines = []
    if mode == "xboard":
        lines += ["xboard", "protover 2"] if rng.random() < 0.9 else ["xboard"]
    lines += [rng.choice(["st 0.1", "sd 3", "sn 2000", "st 0.05"])]
    for _ in range(rng.randint(3, 30)):
        k = rng.random()
        if k < 0.55:
            w = rng.choice(heavy_words) if rng.random() < 0.7 else rng.choice(WORDS_ALL)
            if w == "bench" and rng.random() < 0.9:
                continue
            line = line_for(rng, g, w)
            lines.append(line)
            if w in ("annotate", "annotateh"):
                lines.append("st 0.1")  # annotation leaves the time per move at 0
            if w == "edit":
                lines += editor_lines(rng, g)
            if w in ("help", "epdhelp"):
                lines += ["", "", ""]  # the pages wait for a line each
        elif k < 0.72:
            lines.append(rng.choice(MOVES))
        elif k < 0.85:
            lines.append(rng.choice(["go", "force", "new", "undo", "remove", "?", "hard", "easy",
                                     "post", "nopost", "ponder on", "ponder off", "mt 2", "mt 1",
                                     "white", "black", "playother", "history", "savepos",
                                     "savegame out.pgn", ".", "exit", "analyze", "sd 2",
                                     "st 0.05", "sn 1000", "time 1000", "otime 1000",
                                     "level 40 5 0", "ping 3", "result 1-0", "draw", "usermove e4"]))
        elif k < 0.92:
            lines.append("setboard " + rng.choice(FENS + BAD_FENS))
        elif k < 0.96:
            lines.append(g.binary(rng.randint(1, 200)))
        else:
            word = rng.choice([w for w in WORDS_ALL if w not in ("bench", "edit")])
            lines.append(word + " " + "z" * rng.choice([511, 512, 600, 4000, 20000]))
    if rng.random() < 0.1:
        # NUL bytes inside lines
        i = rng.randrange(len(lines))
        lines[i] = lines[i][: len(lines[i]) // 2] + "\x00" + lines[i][len(lines[i]) // 2:]
    # no shell escapes, whatever the mode
    lines = ["#" + l if l.lstrip(" \t\x00").startswith("!") else l for l in lines]
    return lines


# ---- book files ----

def book_valid(data):
    """None when data has the book layout, else what is wrong."""
    if len(data) < 131072 + 4:
        return "short"
    n = len(data)
    for slot in range(32768):
        off = struct.unpack_from("<i", data, 4 * slot)[0]
        if off <= 0:
            continue
        if off < 131072 or off + 4 > n - 4:
            return f"slot {slot} offset {off}"
        count = struct.unpack_from("<i", data, off)[0]
        if count < 0 or off + 4 + 20 * count > n - 4:
            return f"slot {slot} count {count}"
    return None


def book_without_learning(data):
    """The book's bytes with the learned values and CAP scores of its entries blanked: learning
    may change those in play."""
    if book_valid(data):
        return data
    d = bytearray(data)
    for slot in range(32768):
        off = struct.unpack_from("<i", data, 4 * slot)[0]
        if off <= 0:
            continue
        count = struct.unpack_from("<i", data, off)[0]
        for i in range(count):
            at = off + 4 + 20 * i
            d[at + 12:at + 20] = b"\0" * 8
    return bytes(d)


def mutate_book(rng, data):
    k = rng.randrange(6)
    if k == 0:
        return data[: rng.randrange(len(data) + 1)]
    if k == 1:
        return bytes(rng.randrange(256) for _ in range(rng.randint(0, 140000)))
    if k == 2:
        d = bytearray(data)
        for _ in range(rng.randint(1, 50)):
            at = rng.randrange(min(len(d), 131072))
            d[at] = rng.randrange(256)
        return bytes(d)
    if k == 3:
        d = bytearray(data)
        for _ in range(rng.randint(1, 50)):
            d[rng.randrange(len(d))] = rng.randrange(256)
        return bytes(d)
    if k == 4:
        d = bytearray(data)
        at = rng.randrange(0, 131072, 4)
        struct.pack_into("<i", d, at, rng.choice([-1, 0x7fffffff, len(d) - 4, len(d) - 8, 131072,
                                                  131071, 4, len(d)]))
        return bytes(d)
    d = bytearray(data)
    d[-4:] = struct.pack("<i", rng.choice([0, -1, 0x7fffffff, 0xffff0003 - (1 << 32), 17 << 16]))
    return bytes(d)


def game_records_valid(dirpath):
    """Game-record files: whole 10-byte slots, each a right-aligned text and a newline."""
    for name in os.listdir(dirpath):
        if not (name.startswith("game.") and name[5:].isdigit()):
            continue
        with open(os.path.join(dirpath, name), "rb") as f:
            data = f.read()
        for at in range(0, len(data) - len(data) % 10, 10):
            slot = data[at:at + 10]
            if slot[9:10] != b"\n" or b"\n" in slot[:9] or slot == b" " * 9 + b"\n":
                if slot == b"\0" * 10:
                    continue  # a slot skipped over (a hole) reads as zeros
                return f"{name} slot {at // 10}: {slot!r}"
        if len(data) % 10:
            return f"{name} length {len(data)}"
    return None


# ---- running a case ----

def run_case(binary, case, workdir, timeout):
    """Runs the case in workdir; returns (output bytes, status, flags)."""
    env = dict(os.environ)
    for k in ("MALVOX_XBOARD", "MALVOX_TB_PATH"):
        env.pop(k, None)
    env.update(MALVOX_LOG_PATH=workdir, MALVOX_RC_PATH=workdir, MALVOX_BOOK_PATH=workdir,
               ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:exitcode=99",
               UBSAN_OPTIONS="print_stacktrace=1:exitcode=98")
    steps = case["steps"]
    mode = case["mode"]
    flags = []
    out = bytearray()
    lock = threading.Lock()
    if mode == "pty":
        master, slave = os.openpty()
        proc = subprocess.Popen([binary] + case.get("argv", []), stdin=slave, stdout=slave,
                                stderr=slave, cwd=workdir, env=env, start_new_session=True,
                                preexec_fn=None)
        os.close(slave)
        wfd, rfd = master, master
    else:
        proc = subprocess.Popen([binary] + case.get("argv", []), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=workdir,
                                env=env, start_new_session=True)
        wfd, rfd = proc.stdin.fileno(), proc.stdout.fileno()

    done = threading.Event()

    def reader():
        while True:
            try:
                r, _, _ = select.select([rfd], [], [], 0.1)
            except (OSError, ValueError):
                break
            if r:
                try:
                    chunk = os.read(rfd, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                with lock:
                    out.extend(chunk)
            elif done.is_set() and proc.poll() is not None:
                break

    t = threading.Thread(target=reader, daemon=True)
    t.start()
    deadline = time.time() + timeout + case.get("exit_wait", 30)

    def wait_for(text, secs):
        end = min(deadline, time.time() + secs)
        while time.time() < end:
            with lock:
                if text in out:
                    return True
            if proc.poll() is not None:
                with lock:
                    return text in out
            time.sleep(0.02)
        return False

    def send(data):
        view = memoryview(data)
        while view:
            if proc.poll() is not None:
                return False
            try:
                _, w, _ = select.select([], [wfd], [], 0.5)
                if not w:
                    if time.time() > deadline:
                        return False
                    continue
                n = os.write(wfd, view[:4096])
                view = view[n:]
            except OSError:
                return False
        return True

    for step in steps:
        kind = step[0]
        if kind == "send":
            if not send(step[1].encode("latin-1")):
                break
        elif kind == "sleep":
            time.sleep(step[1])
        elif kind == "rm":
            try:
                p = os.path.join(workdir, step[1])
                if os.path.isdir(p):
                    shutil.rmtree(p)
                else:
                    os.unlink(p)
            except OSError:
                pass
        elif kind == "write":
            with open(os.path.join(workdir, step[1]), "wb") as f:
                f.write(step[2].encode("latin-1"))
        elif kind == "ping":
            # the engine must still answer: under xboard a ping is answered after any search
            if not wait_for(f"pong {step[1]}".encode(), step[2]):
                flags.append(f"no pong {step[1]}")
                break
        elif kind == "intr":
            try:
                proc.send_signal(signal.SIGINT)
            except OSError:
                pass
    if not flags:
        send(b"quit\n")
    if mode != "pty":
        try:
            proc.stdin.close()
        except OSError:
            pass
    try:
        status = proc.wait(timeout=max(1, min(case.get("exit_wait", 30), deadline - time.time() + 5)))
    except subprocess.TimeoutExpired:
        flags.append("no exit after quit")
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except OSError:
            pass
        status = proc.wait()
    done.set()
    t.join(2)
    if mode == "pty":
        try:
            os.close(master)
        except OSError:
            pass
    else:
        try:
            proc.stdout.close()
        except OSError:
            pass
    data = bytes(out)
    for mark in SANITIZER_MARKS:
        if mark in data:
            flags.append("sanitizer: " + mark.decode())
            break
    if status != 0:
        flags.append(f"exit status {status}")
    return data, status, flags


def build_case(rng, index, pgns, wac_lines, family, ref_book):
    """Files and steps of one case."""
    mode = rng.choice(["console", "xboard", "pty"]) if family != "vanish" else rng.choice(["console", "pty"])
    g = Gen(rng, pty_mode=(mode == "pty"))
    files = {}
    files["g.pgn"] = pgn_sample(rng, pgns)
    files["s.epd"] = epd_sample(rng, wac_lines)
    files["t.txt"] = suite_sample(rng)
    files["e.fen"] = ("\n".join(rng.choice(FENS + BAD_FENS) for _ in range(rng.randint(0, 5))) +
                      rng.choice(["\nend\n", "\n", ""])).encode("latin-1")
    files["cmd.txt"] = commands_file(rng, g)
    if ref_book and rng.random() < 0.6:
        files["book.bin"] = ref_book
        if rng.random() < 0.4:
            files["book.bin"] = mutate_book(rng, ref_book)
        files["bad.bin"] = mutate_book(rng, ref_book)
        for name in ("books.bin", "bookc.bin"):
            if rng.random() < 0.3:
                files[name] = ref_book if rng.random() < 0.5 else mutate_book(rng, ref_book)
    if rng.random() < 0.15:
        files["malvox.rc"] = commands_file(rng, g, start_up=True)
    heavy = {
        "words": WORDS_ALL,
        "book": ["book", "book", "bookw", "show", "book"],
        "pgn": ["book", "annotate", "annotateh", "book"],
        "epd": EPD_WORDS + ["test", "evtest", "epdlrec", "epdpfga", "epdpfdr", "epdpfdn",
                            "epdpfop", "epdscor"],
        "settings": ["evaluation", "drawscore", "display", "output", "score", "info", "alarm",
                     "ansi", "batch", "log", "input", "exit", "perf", "ics", "channel", "kibitz",
                     "whisper", "name", "list", "computer", "rating", "wild", "auto232", "DR",
                     "delay", "edit", "help"],
        "analysis": ["analyze", "annotate", "test", "evtest", "analyze", "annotateh"],
        "vanish": ["input", "test", "book", "annotate", "epdpfga", "epdlrec", "evtest"],
    }[family]
    lines = make_stream(rng, g, mode, heavy)
    steps = []
    for line in lines:
        steps.append(("send", line + "\n"))
        if mode == "pty" or family == "vanish":
            if rng.random() < 0.3:
                steps.append(("sleep", rng.choice([0.01, 0.05, 0.2])))
        if family == "vanish" and rng.random() < 0.25:
            name = rng.choice(list(files))
            if rng.random() < 0.5:
                steps.append(("rm", name))
            else:
                steps.append(("write", name, mutate_bytes(rng, files.get(name, b"x"), 3).decode("latin-1")))
    ping_id = 1000 + index
    if mode == "xboard":
        steps.append(("send", "exit\nforce\n"))
        steps.append(("send", f"ping {ping_id}\n"))
        steps.append(("ping", ping_id, 40))
        if any(s[0] == "send" and s[1].startswith("bench") for s in steps):
            steps[-1] = ("ping", ping_id, 150)
    elif mode == "pty":
        steps.append(("send", "exit\n"))
    argv = []
    if rng.random() < 0.05:
        argv = [rng.choice(["xboard", "c", "bookpath=.", "40", "sd=2", "zzz", "book off"])]
    # the benchmark takes a minute or more under the sanitizers
    slow = any(s[0] == "send" and s[1].startswith("bench") for s in steps)
    return {"mode": mode, "family": family, "files": {k: v.decode("latin-1") for k, v in files.items()},
            "steps": steps, "argv": argv, "exit_wait": 150 if slow else 30}


def snapshot(dirpath):
    result = {}
    for name in os.listdir(dirpath):
        p = os.path.join(dirpath, name)
        if os.path.isfile(p):
            with open(p, "rb") as f:
                result[name] = hashlib.sha1(f.read()).hexdigest()
    return result


def execute(binary, case, timeout, keep_dir=None, label="case"):
    work = tempfile.mkdtemp(prefix="malvox-fuzz-")
    try:
        for name, text in case["files"].items():
            with open(os.path.join(work, name), "wb") as f:
                f.write(text.encode("latin-1"))
        before = snapshot(work)
        out, status, flags = run_case(binary, case, work, timeout)
        sent = "".join(s[1] for s in case["steps"] if s[0] == "send")
        # the book: unchanged unless a build was asked for, and always a valid book when one was
        # valid before
        for name in ("book.bin", "books.bin", "bookc.bin"):
            p = os.path.join(work, name)
            had = name in case["files"]
            if had and not os.path.exists(p) and not any(s[0] == "rm" and s[1] == name for s in case["steps"]):
                flags.append(f"{name} lost")
            if not os.path.exists(p):
                continue
            with open(p, "rb") as f:
                data = f.read()
            touched = any(s[0] in ("rm", "write") and s[1] == name for s in case["steps"])
            # "test" and "bench" close the book for the rest of the run, "book off" too
            closed = any(s[0] == "send" and s[1].split()[:1] in (["test"], ["bench"])
                         for s in case["steps"]) or "book off" in sent or "book off" in case["argv"]
            builds = "create" in sent or touched or closed
            # a book the engine refused at start-up is just a file: commands may write it
            original = case["files"][name].encode("latin-1") if had else b""
            # the engine opens only books of version 17 or later
            valid_before = had and book_valid(original) is None and \
                struct.unpack_from("<i", original, len(original) - 4)[0] >> 16 >= 17
            if valid_before and not builds and book_without_learning(data) != book_without_learning(original):
                flags.append(f"{name} changed without a build")
            if valid_before and not touched and not closed and book_valid(data):
                flags.append(f"{name} damaged: {book_valid(data)}")
        bad = game_records_valid(work)
        if bad:
            flags.append("game record: " + bad)
        # a build's private sort directory, or a new book not put in place (name.bin.XXXXXX)
        leftovers = [n for n in os.listdir(work) if n.startswith("malvox-sort") or n.startswith("sort.")
                     or (".bin." in n and len(n.split(".bin.")[-1]) == 6)]
        if leftovers:
            flags.append("left behind: " + " ".join(leftovers))
        if flags and keep_dir:
            dest = os.path.join(keep_dir, label)
            if os.path.exists(dest):
                shutil.rmtree(dest)
            shutil.copytree(work, os.path.join(dest, "after"))
            with open(os.path.join(dest, "case.json"), "w") as f:
                json.dump(case, f)
            with open(os.path.join(dest, "output.txt"), "wb") as f:
                f.write(out)
            with open(os.path.join(dest, "flags.txt"), "w") as f:
                f.write("\n".join(flags) + "\n")
        return flags, out
    finally:
        shutil.rmtree(work, ignore_errors=True)


def reference_book(binary):
    """A small valid book built by the program from real games (None when that fails)."""
    work = tempfile.mkdtemp(prefix="malvox-fuzz-ref-")
    try:
        src = os.path.join(SHARED, "pgn", "Capablanca.pgn")
        if not os.path.exists(src):
            return None
        shutil.copy(src, os.path.join(work, "g.pgn"))
        env = dict(os.environ, MALVOX_LOG_PATH=work, MALVOX_RC_PATH=work, MALVOX_BOOK_PATH=work,
                   ASAN_OPTIONS="detect_leaks=0")
        subprocess.run([binary], input=b"book create g.pgn 20\nquit\n", cwd=work, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        p = os.path.join(work, "book.bin")
        if not os.path.exists(p):
            return None
        with open(p, "rb") as f:
            return f.read()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default=os.path.join(ROOT, "build-asan", "malvox"))
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=100)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--timeout", type=float, default=90)
    ap.add_argument("--family", default="all",
                    help="words, book, pgn, epd, settings, analysis, vanish or all")
    ap.add_argument("--keep", default="/tmp/malvox-fuzz-keep")
    ap.add_argument("--replay", help="a kept case directory: run it again and print its output")
    args = ap.parse_args()
    binary = os.path.abspath(args.binary)
    if args.replay:
        with open(os.path.join(args.replay, "case.json")) as f:
            case = json.load(f)
        flags, out = execute(binary, case, args.timeout)
        sys.stdout.buffer.write(out)
        print("\nflags:", flags or "none")
        return 1 if flags else 0
    os.makedirs(args.keep, exist_ok=True)
    pgns = [read_corpus(os.path.join(SHARED, "pgn", n)) for n in
            ("Capablanca.pgn", "London1851.pgn", "WorldChamp1886.pgn", "tatamast22.pgn")]
    pgns = [p for p in pgns if p] or [read_corpus(os.path.join(ROOT, "tests", "data", "annotate_games.pgn"))]
    wac_lines = [l for l in read_corpus(os.path.join(SHARED, "wac.epd")).split(b"\n") if l] or \
        [l for l in read_corpus(os.path.join(ROOT, "tests", "data", "wac_first6.epd")).split(b"\n") if l]
    ref_book = reference_book(binary)
    families = ["words", "book", "pgn", "epd", "settings", "analysis", "vanish"]
    fams = families if args.family == "all" else args.family.split(",")
    cases = []
    for i in range(args.count):
        rng = random.Random(args.seed * 1000003 + i)
        cases.append((i, build_case(rng, i, pgns, wac_lines, fams[i % len(fams)], ref_book)))
    tally = {}
    flagged = []

    def one(item):
        i, case = item
        flags, _ = execute(binary, case, args.timeout, args.keep, f"case-{args.seed}-{i}")
        return i, case, flags

    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for i, case, flags in pool.map(one, cases):
            key = (case["family"], case["mode"])
            tally[key] = tally.get(key, 0) + 1
            if flags:
                flagged.append((i, flags))
                print(f"case {args.seed}-{i} ({case['family']}, {case['mode']}): {'; '.join(flags)}",
                      flush=True)
    print(f"{args.count} cases, {len(flagged)} flagged; by family and mode:")
    for key in sorted(tally):
        print(f"  {key[0]:9} {key[1]:8} {tally[key]}")
    return 1 if flagged else 0


if __name__ == "__main__":
    sys.exit(main())
