#!/usr/bin/env python3
"""Times the quenk binary on generated games of the sizes real games have,
against `cat` of the same bytes.

    python3 bench/game_bench.py --quenk build/bench/quenk [--work /tmp/quenk-game-bench]

The games are written once by the fixture writer (tests/fixtures/quenkfix) into
the work folder and kept there for later runs. Each figure is the best of
--runs runs (wall clock, page cache warm); the peak resident size is the
largest of those runs.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fixtures"))

from quenkfix import tlk  # noqa: E402
from quenkfix.game import Game  # noqa: E402

RESOURCES = 50000
ARCHIVES = 200
TYPES = ["ITM", "SPL", "CRE", "DLG", "BCS", "ARE", "BAM", "WAV", "2DA", "STO"]
WORDS = ("the of and to a in that is was he for it with as his on be at by had not are but "
         "from or have an they which one you were her all she there would their we him been "
         "has when who will more no if out so said what up its about into than them can only "
         "Candlekeep Imoen Gorion sword spell dragon tavern gold").split()


def strings(n, seed):
    rng = random.Random(seed)
    out = []
    for i in range(n):
        k = rng.randrange(0, 36)
        out.append(tlk.entry(" ".join(rng.choice(WORDS) for _ in range(k)) + " %d" % i,
                             sound=("SND%05d" % (i % 99999)) if i % 5 == 0 else ""))
    return out


def write_game(folder, n_strings, form):
    if os.path.exists(os.path.join(folder, "done")):
        return
    shutil.rmtree(folder, ignore_errors=True)
    rng = random.Random(1)
    pool = bytes(rng.randrange(256) for _ in range(1 << 16)) * 2
    g = Game()
    archives = [g.archive("data\\bench%03d.bif" % j, form=form, block_size=8192)
                for j in range(ARCHIVES)]
    for i in range(RESOURCES):
        size = rng.randrange(100, 4000)
        start = rng.randrange(0, len(pool) // 2)
        archives[i % ARCHIVES].add("R%07d" % i, TYPES[i % len(TYPES)], pool[start:start + size])
    g.dialog = strings(n_strings, 2)
    g.dialogf = strings(n_strings, 3)
    g.write(folder)
    open(os.path.join(folder, "done"), "w").close()


def run(argv, cwd, shell=False):
    """(wall seconds, peak resident kB) of one run. The peak is the larger of
    the child's own and this script's highest so far (the kernel charges the
    memory a spawned child leaves at exec to it): right once the games are
    written, when this script is small; floor_bench.py takes its peaks through
    GNU time for that reason."""
    if shell:
        argv = ["/bin/sh", "-c", argv]
    null = os.open(os.devnull, os.O_WRONLY)
    here = os.getcwd()
    os.chdir(cwd)
    try:
        t = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, null, 1),
                                           (os.POSIX_SPAWN_DUP2, null, 2)])
        _, status, usage = os.wait4(pid, 0)
        elapsed = time.perf_counter() - t
    finally:
        os.chdir(here)
        os.close(null)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("failed: %r in %s" % (argv, cwd))
    return elapsed, usage.ru_maxrss


def best(argv, cwd, runs, before=None, shell=False):
    times, peak = [], 0
    for _ in range(runs):
        if before:
            before()
        t, rss = run(argv, cwd, shell=shell)
        times.append(t)
        peak = max(peak, rss)
    return min(times), peak


def size_mb(folder, names):
    return sum(os.path.getsize(os.path.join(folder, n)) for n in names) / 1e6


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quenk", required=True)
    ap.add_argument("--work", default="/tmp/quenk-game-bench")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--load-only", action="store_true", help="time only the two game loads")
    a = ap.parse_args()
    quenk = os.path.abspath(a.quenk)
    small = os.path.join(a.work, "tlk11")
    big = os.path.join(a.work, "tlk38")
    comp = os.path.join(a.work, "compressed")
    print("writing the games into %s (once)..." % a.work, flush=True)
    write_game(small, 90000, "plain")
    write_game(big, 300000, "plain")
    write_game(comp, 2000, "compressed")

    rows = []
    tables = ["chitin.key", "dialog.tlk", "dialogf.tlk"]
    for folder, label in ((small, "11 MB"), (big, "38 MB")):
        mb = size_mb(folder, tables)
        t, rss = best([quenk, "--noautoupdate"], folder, a.runs)
        c, _ = best("cat chitin.key dialog.tlk dialogf.tlk > /dev/null", folder, a.runs,
                    shell=True)
        rows.append(("load the game, %s TLKs (KEY + both TLKs %.1f MB)" % (label, mb), t, c,
                     "peak %.0f MB = %.2fx the files" % (rss / 1024, rss / 1024 / mb * 1.048576)))
    if not a.load_only:
        t, _ = best([quenk, "--list-files"], small, a.runs)
        c, _ = best("cat chitin.key dialog.tlk dialogf.tlk > /dev/null", small, a.runs,
                    shell=True)
        rows.append(("--list-files (50,000 lines, game loaded)", t, c, ""))

    for folder, label in () if a.load_only else ((small, "plain"), (comp, "compressed")):
        out = os.path.join(folder, "out")

        def fresh():
            shutil.rmtree(out, ignore_errors=True)
            os.mkdir(out)

        arch = [os.path.join("data", n) for n in sorted(os.listdir(os.path.join(folder, "data")))]
        mb = size_mb(folder, arch)
        t, rss = best([quenk, "--out", "out", "--biff-get", "."], folder, a.runs, before=fresh)
        c, _ = best("cat data/*.bif > /dev/null", folder, a.runs, shell=True)
        # The floor of writing as many files: split cuts the same bytes into
        # 50,000 files of the average resource size.
        f, _ = best("cat data/*.bif | split -b %d -a 5 - out/x" % (mb * 1e6 // RESOURCES), folder,
                    a.runs, before=fresh, shell=True)
        rows.append(("--biff-get of all 50,000 resources, %s archives (%.0f MB)" % (label, mb),
                     t, c, "peak %.0f MB; `split` into as many files: %.0f ms (%.2fx)"
                     % (rss / 1024, f * 1e3, t / f)))
        shutil.rmtree(out, ignore_errors=True)

    print("\n| operation | quenk | cat of the same bytes | ratio | notes |")
    print("|---|---|---|---|---|")
    for what, t, c, note in rows:
        print("| %s | %.1f ms | %.1f ms | %.2fx | %s |" % (what, t * 1e3, c * 1e3, t / c, note))


if __name__ == "__main__":
    main()
