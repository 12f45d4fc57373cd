#!/usr/bin/env python3
"""Times installing and uninstalling a mod that touches every item of a game
of 20,000 items in 20 archives: one component patches each item into the
override folder (every file backed up and listed for the uninstall), one
appends 2,000 rows to a table, one adds 2,000 new strings.

    python3 bench/install_bench.py --quenk build/release/quenk [--work /tmp/quenk-install-bench]

Each figure is the best of --runs runs (wall clock, page cache warm), each
run on a fresh copy of the game.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fixtures"))

from quenkfix import itm, tlk  # noqa: E402
from quenkfix.game import Game  # noqa: E402

ITEMS = 20000
ARCHIVES = 20

TP2 = """BACKUP ~benchmod/backup~
AUTHOR ~bench@example.org~
BEGIN ~Every item costs one more~
COPY_EXISTING_REGEXP GLOB ~^.*\\.itm$~ ~override~
  READ_LONG 0x34 price
  WRITE_LONG 0x34 (price + 1)
BEGIN ~Table rows~
OUTER_FOR (i = 0; i < 2000; i += 1) BEGIN
  APPEND ~bench.2da~ ~ROW%i% %i% 0~
END
BEGIN ~New strings~
OUTER_FOR (i = 0; i < 2000; i += 1) BEGIN
  OUTER_SPRINT text ~Bench text %i%~
  COPY_EXISTING ~it00000.itm~ ~override/str%i%.itm~
    SAY 0x0c ~%text%~
END
"""


def write_game(folder):
    if os.path.exists(os.path.join(folder, "done")):
        return
    shutil.rmtree(folder, ignore_errors=True)
    g = Game()
    body = itm.itm(price=10)
    for a in range(ARCHIVES):
        arch = g.archive("data\\items%02d.bif" % a)
        for i in range(a, ITEMS, ARCHIVES):
            arch.add("IT%05d" % i, "ITM", body)
    g.dialog = [tlk.entry("String %d" % i) for i in range(10000)]
    g.dialogf = list(g.dialog)
    g.override["override/bench.2da"] = b"2DA V1.0\r\n0\r\n    VALUE SIZE\r\n"
    g.write(folder)
    with open(os.path.join(folder, "setup-benchmod.tp2"), "w") as f:
        f.write(TP2)
    os.makedirs(os.path.join(folder, "benchmod"), exist_ok=True)
    open(os.path.join(folder, "done"), "w").close()


def timed(cmd, cwd):
    t = time.perf_counter()
    r = subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       stdin=subprocess.DEVNULL)
    if r.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(cmd), r.stderr.decode(errors="replace")))
    return time.perf_counter() - t


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quenk", required=True)
    ap.add_argument("--work", default="/tmp/quenk-install-bench")
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    quenk = os.path.abspath(args.quenk)
    source = os.path.join(args.work, "game")
    write_game(source)
    run = os.path.join(args.work, "run")
    best = {}
    for _ in range(args.runs):
        shutil.rmtree(run, ignore_errors=True)
        shutil.copytree(source, run, symlinks=True)
        for label, words in [("install", ["setup-benchmod.tp2", "--yes", "--tlkout", "dialog.tlk"]),
                             ("uninstall", ["setup-benchmod.tp2", "--uninstall", "--tlkout",
                                            "dialog.tlk"])]:
            s = timed([quenk] + words, run)
            best[label] = min(best.get(label, s), s)
    for label in ("install", "uninstall"):
        print("%-10s %7.3f s" % (label, best[label]))


if __name__ == "__main__":
    main()
