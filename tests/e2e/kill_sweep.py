#!/usr/bin/env python3
"""Two large mods installed, the older one's first component uninstalled (the
newer components of both mods removed for a while and put back), everything
uninstalled, with the program killed by a real SIGKILL at random moments; the
runs a player makes next must put the game right.

The story of a player: mod A (setup-big.tp2, several components) is
installed, then mod B (setup-top.tp2) on top of it; both patch the same item
and strings as A, so B's backups hold A's changes. Then A's oldest component
is uninstalled with --force-uninstall, which takes B and A's newer components
away for a while and puts them back. Each of these runs (A's install, B's
install, the uninstall of A, the chain) is killed at a random moment, seeded
and printed; the player then installs again with --yes the mod the killed run
was given and finally uninstalls everything. The recovering run itself (the
--yes after a kill, which first finishes what the killed run left) is killed
too, and followed by one more --yes.

After every run that was not killed:
- the run ends with status 0, no journal is left, and Quenk.log lists the
  components in the order a player expects: an install puts a component at
  the end, an uninstall takes it out, and a component removed for a while
  keeps its place among those put back with it. A killed run may have got
  as far as any of its steps, so the log must be what the player's run
  makes from one of them;
- every component appends its name to override/order.2da, so that file,
  which uninstalls put back like any other, lists the components in the order
  their files were last written: it must be the log's order;
- every game file is what the log says: a listed component's files are there
  with the mod's bytes, the others are not, the item and the strings hold the
  value of the last listed component that sets them, every other file of the
  game is as it was, nothing stray (backup folders aside).
After the last full uninstall, every file's SHA-256 is the original's and
nothing stray is left but what a full uninstall may leave.

Usage: kill_sweep.py --quenk PATH [--seed N] [--kills N] [--only PHASE]
"""
import argparse
import concurrent.futures
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
sys.path.insert(0, HERE)

from crash_safety import TABLES, check_original, run, snapshot, start, write_large_mod  # noqa: E402
from e2e_checks import read_tlk  # noqa: E402
from quenkfix import sample  # noqa: E402

A = "SETUP-BIG.TP2"
B = "SETUP-TOP.TP2"
TP2_FILES = {A: "setup-big.tp2", B: "setup-top.tp2"}
ORDER_FILE = os.path.join("override", "order.2da")
ITEM = os.path.join("override", "sw1h02.itm")
ITEM_FIELD = 0x34
FILES_PER_COMPONENT = 120
A_COMPONENTS = 4
B_COMPONENTS = 2


def tp2_args(tp2):
    return TABLES + [TP2_FILES[tp2]]


def write_top_mod(folder, components, files):
    """Mod B: its own new files, and the item and two strings that mod A sets
    too."""
    os.makedirs(os.path.join(folder, "top"), exist_ok=True)
    lines = ["BACKUP ~top/backup~", "AUTHOR ~top@example.org~"]
    for c in range(components):
        lines.append("BEGIN ~Top %d~" % c)
        for k in range(files):
            name = "top/t%d_%d.bin" % (c, k)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(os.urandom(2048))
            lines.append("COPY ~%s~ ~override~" % name)
        lines.append("COPY_EXISTING ~sw1h02.itm~ ~override~\n  WRITE_LONG 0x34 %d" % (200 + c))
        lines.append("STRING_SET %d ~Top %d~" % (1 + c, c))
        lines.append("APPEND ~order.2da~ ~%s %d~" % (B, c))
    with open(os.path.join(folder, TP2_FILES[B]), "w") as f:
        f.write("\n".join(lines) + "\n")


def write_mods(folder):
    write_large_mod(folder, components=A_COMPONENTS, files=FILES_PER_COMPONENT)
    # Each of A's components names itself in the order file as well.
    path = os.path.join(folder, TP2_FILES[A])
    with open(path) as f:
        text = f.read()
    for c in range(A_COMPONENTS):
        begin = "BEGIN ~Part %d~\n" % c
        if begin not in text:
            raise AssertionError("no %r in the large mod" % begin)
        text = text.replace(begin, begin + "APPEND ~order.2da~ ~%s %d~\n" % (A, c))
    with open(path, "w") as f:
        f.write(text)
    write_top_mod(folder, B_COMPONENTS, FILES_PER_COMPONENT)
    with open(os.path.join(folder, ORDER_FILE), "wb") as f:
        f.write(b"ORDER\r\n")


def read_components(folder, tp2):
    """What each component of a mod does to the game, read from its TP2 text:
    {n: {"files": {destination: source}, "item": value, "strings": {i: text}}}."""
    with open(os.path.join(folder, TP2_FILES[tp2])) as f:
        text = f.read()
    out = {}
    for n, block in enumerate(re.split(r"^BEGIN ~[^~]*~\n", text, flags=re.M)[1:]):
        files = {os.path.join("override", os.path.basename(src)): src.replace("/", os.sep)
                 for src in re.findall(r"^COPY ~([^~]+)~ ~override~$", block, re.M)}
        item = re.findall(r"^COPY_EXISTING ~sw1h02\.itm~ ~override~\n\s*WRITE_LONG 0x34 (\d+)$",
                          block, re.M)
        strings = {int(i): t for i, t in re.findall(r"^STRING_SET (\d+) ~([^~]*)~$", block, re.M)}
        if not files or len(item) != 1 or not strings:
            raise AssertionError("%s component %d: unexpected actions" % (tp2, n))
        out[n] = {"files": files, "item": int(item[0]), "strings": strings}
    return out


# The player's model of the log: a tuple of (component, removed for a while),
# oldest first, where a component is (TP2 file, number). Each step a run takes
# gives a state a kill may leave (or the next run's recovery may make of it).

def _at(state, x):
    for i, (c, _) in enumerate(state):
        if c == x:
            return i
    return None


def _uninstall(state, x, steps):
    """The uninstall chain for x: what came after it is removed for a while,
    newest first, then x itself goes."""
    i = _at(state, x)
    if not state[i][1]:
        for j in range(len(state) - 1, i, -1):
            if not state[j][1]:
                state[j] = (state[j][0], True)
                steps.append(tuple(state))
    del state[i]
    steps.append(tuple(state))


def _install(state, x, steps):
    state.append((x, False))
    steps.append(tuple(state))


def player_run(start_state, kind, tp2, components, forced=()):
    """The states a run goes through, the first the state it starts from, the
    last the one it ends in. kind: "yes", "uninstall" or "force-uninstall"
    (of the numbers in forced)."""
    state = list(start_state)
    steps = [tuple(state)]
    for n in components:
        x = (tp2, n)
        i = _at(state, x)
        if kind == "yes":
            if i is not None:
                _uninstall(state, x, steps)
            _install(state, x, steps)
        elif kind == "uninstall":
            if i is not None:
                _uninstall(state, x, steps)
        elif i is not None and (n in forced or state[i][1]):
            _uninstall(state, x, steps)
            if n not in forced:
                # Not asked about and removed for a while: put back now.
                _install(state, x, steps)
    # What is still removed for a while is put back, oldest first.
    for c, removed in list(state):
        if removed:
            del state[_at(state, c)]
            _install(state, c, steps)
    return steps


def listed(state):
    return [c for c, removed in state if not removed]


def read_log(folder):
    """The installed components Quenk.log lists, and the lines of components
    it marks as removed for a while."""
    path = os.path.join(folder, "Quenk.log")
    if not os.path.exists(path):
        return [], []
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").splitlines()
    installed, removed = [], []
    for line in lines:
        if line.startswith("// Temporarily Uninstalled: "):
            removed.append(line)
        elif line and not line.startswith("//"):
            m = re.match(r"~([^~]+)~ #(\d+) #(\d+)", line)
            if not m:
                raise AssertionError("log line %r" % line)
            installed.append((m.group(1), int(m.group(3))))
    return installed, removed


def order_file(folder):
    with open(os.path.join(folder, ORDER_FILE), "rb") as f:
        lines = [x for x in re.split(rb"[\r\n]+", f.read()) if x]
    if not lines or lines[0] != b"ORDER":
        raise AssertionError("%s: %r" % (ORDER_FILE, lines[:3]))
    out = []
    for line in lines[1:]:
        tp2, n = line.decode("latin-1").split(" ")
        out.append((tp2, int(n)))
    return out


def show(components):
    return "[" + ", ".join("%s#%d" % ("A" if tp2 == A else "B", n)
                           for tp2, n in components) + "]"


class Sweep:
    def __init__(self, quenk, base):
        self.quenk = quenk
        self.base = base
        self.pristine = os.path.join(base, "pristine")
        sample.write(self.pristine)
        write_mods(self.pristine)
        self.original = snapshot(self.pristine)
        self.mods = {A: read_components(self.pristine, A), B: read_components(self.pristine, B)}
        with open(os.path.join(self.pristine, ITEM), "rb") as f:
            self.item = f.read()
        self.tables = {}
        for name in ("dialog.tlk", "dialogf.tlk"):
            with open(os.path.join(self.pristine, name), "rb") as f:
                self.tables[name] = read_tlk(f.read())
        # The folders the phases start from: nothing installed, A, A and B.
        self.templates = {"": self.pristine}
        self.lock = threading.Lock()
        self.count = 0

    def folder(self, template, name):
        with self.lock:
            self.count += 1
            path = os.path.join(self.base, "%d-%s" % (self.count, name))
        shutil.copytree(self.templates[template], path, symlinks=True)
        return path

    def check_state(self, folder, what):
        """Every game file as the log says; no journal, no component
        half-there."""
        installed, removed = read_log(folder)
        problems = []
        if removed:
            problems.append("still removed for a while: " + "; ".join(removed))
        if os.path.exists(os.path.join(folder, "Quenk.journal")):
            problems.append("Quenk.journal left")
        witness = order_file(folder)
        if witness != installed:
            problems.append("%s lists %s, the log %s" % (ORDER_FILE, show(witness),
                                                           show(installed)))
        now = snapshot(folder)
        expected = dict(self.original)
        for tp2, components in self.mods.items():
            for n, c in components.items():
                for dst, src in c["files"].items():
                    if (tp2, n) in installed:
                        expected[dst] = self.original[src]
        item = None
        strings = {}
        for tp2, n in installed:
            c = self.mods[tp2][n]
            item = c["item"]
            strings.update(c["strings"])
        for rel in sorted(set(now) | set(expected)):
            parts = rel.split(os.sep)
            if rel in (ORDER_FILE, ITEM, "dialog.tlk", "dialogf.tlk", "Quenk.log"):
                continue
            if len(parts) >= 3 and parts[1] == "backup":
                continue
            if rel not in now:
                problems.append("missing " + rel)
            elif rel not in expected:
                problems.append("stray " + rel)
            elif now[rel] != expected[rel]:
                problems.append("changed " + rel)
        with open(os.path.join(folder, ITEM), "rb") as f:
            data = f.read()
        want = self.item if item is None else (
            self.item[:ITEM_FIELD] + struct.pack("<I", item) + self.item[ITEM_FIELD + 4:])
        if data != want:
            problems.append("%s holds %d at 0x34, expected %s" % (
                ITEM, struct.unpack_from("<I", data, ITEM_FIELD)[0] if len(data) >= 0x38 else -1,
                item))
        for name, before in self.tables.items():
            with open(os.path.join(folder, name), "rb") as f:
                table = read_tlk(f.read())
            if table is None or len(table) != len(before):
                problems.append("%s is not the table it was" % name)
                continue
            for i, (text, sound) in enumerate(table):
                want = (strings[i], before[i][1]) if i in strings else before[i]
                if (text, sound) != want:
                    problems.append("%s #%d is %r, expected %r" % (name, i, text, want[0]))
        if problems:
            raise AssertionError("%s: %s" % (what, "; ".join(problems)))
        return installed

    def expect_run(self, folder, args, what):
        began = time.time()
        status, out = run(self.quenk, folder, args)
        took = time.time() - began
        if status != 0:
            raise AssertionError("%s: exit %d\n%s" % (what, status, tail(out)))
        return took, out

    def killed_run(self, folder, args, delay):
        """Runs args and kills the run after delay seconds; True when the kill
        came before the run ended."""
        proc = start(self.quenk, folder, args, subprocess.DEVNULL)
        try:
            out = proc.communicate(timeout=delay)[0]
        except subprocess.TimeoutExpired:
            proc.kill()
            out = proc.communicate(timeout=120)[0]
        out = out.decode("latin-1")
        if proc.returncode == -9:
            return True, out
        if proc.returncode != 0:
            raise AssertionError("%s: exit %d before the kill\n%s" % (
                " ".join(args), proc.returncode, tail(out)))
        return False, out


def tail(out, lines=40):
    rows = out.splitlines()
    return "\n".join(([".."] if len(rows) > lines else []) + rows[-lines:])


# The runs a player makes, each killed in its own phase: the state it starts
# from, its words, its model and the mod the player installs again after it.
PHASES = [
    ("install-A", "", ["--yes"], A, "yes", (), A),
    ("install-B", "A", ["--yes"], B, "yes", (), B),
    ("uninstall", "AB", ["--uninstall"], A, "uninstall", (), A),
    ("chain", "AB", ["--force-uninstall", "0"], A, "force-uninstall", (0,), A),
]


def template_state(sweep, template):
    """The model state of a template folder."""
    state = []
    for tp2 in {"": (), "A": (A,), "AB": (A, B)}[template]:
        for n in sorted(sweep.mods[tp2]):
            state.append(((tp2, n), False))
    return tuple(state)


def scenario(sweep, phase, first, second, label):
    """Runs phase's run (killed after first seconds when first is given),
    then the player's --yes (killed after second seconds when given, and
    then run again), then an uninstall of everything. Returns the seconds
    the phase's run and the --yes took when neither was killed, and what
    each kill left."""
    folder = sweep.folder(phase[1], phase[0])
    killed_outputs = []
    try:
        return player_story(sweep, folder, phase, first, second, label, killed_outputs)
    except AssertionError as e:
        last = "".join("\n-- the run killed at %.3f s printed last:\n%s" % (at, tail(out, 12))
                       for at, out in killed_outputs)
        raise AssertionError("%s\n(folder %s)%s" % (e, folder, last)) from None


def player_story(sweep, folder, phase, first, second, label, killed_outputs):
    name, template, words, tp2, kind, forced, again = phase
    start_state = template_state(sweep, template)
    components = sorted(sweep.mods[tp2])
    steps = player_run(start_state, kind, tp2, components, forced)
    args = words + tp2_args(tp2)
    timings = {}
    notes = []
    if first is None:
        timings["run"], out = sweep.expect_run(folder, args, "%s: %s" % (label, name))
        states = {steps[-1]}
        check_log(sweep, folder, states, "%s: %s" % (label, name), out)
    else:
        killed, out = sweep.killed_run(folder, args, first)
        killed_outputs.append((first, out))
        notes.append("%s killed at %.3f s%s" % (name, first, left(folder, killed)))
        if killed:
            states = set(steps)
        else:
            states = {steps[-1]}
            check_log(sweep, folder, states, "%s: %s, not killed" % (label, name), out)
    yes = ["--yes"] + tp2_args(again)
    again_components = sorted(sweep.mods[again])
    if second is not None:
        killed, out = sweep.killed_run(folder, yes, second)
        killed_outputs.append((second, out))
        notes.append("--yes killed at %.3f s%s" % (second, left(folder, killed)))
        if killed:
            states = {s for state in states
                      for s in player_run(state, "yes", again, again_components)}
        else:
            states = {player_run(state, "yes", again, again_components)[-1] for state in states}
            check_log(sweep, folder, states, "%s: %s" % (label, ", ".join(notes)), out)
    what = "%s: %s, then --yes %s" % (label, ", ".join(notes) or name, TP2_FILES[again])
    took, out = sweep.expect_run(folder, yes, what)
    if first is None and second is None:
        timings["again"] = took
    states = {player_run(state, "yes", again, again_components)[-1] for state in states}
    check_log(sweep, folder, states, what, out)
    everything = ["--uninstall"] + TABLES + [TP2_FILES[B], TP2_FILES[A]]
    sweep.expect_run(folder, everything, what + ", then --uninstall")
    check_original(folder, sweep.original, what + ", then --uninstall")
    shutil.rmtree(folder, ignore_errors=True)
    return timings, notes


def left(folder, killed):
    """What a kill left unfinished, as the journal says."""
    if not killed:
        return " (had ended)"
    path = os.path.join(folder, "Quenk.journal")
    if not os.path.exists(path):
        return ""
    with open(path, "rb") as f:
        records = [line.decode("latin-1").split(" ") for line in f.read().splitlines()
                   if line and not line.startswith((b"//", b"version"))]
    return " (left %s)" % ", ".join(
        "%s %s#%s %s" % (r[0], "A" if r[1] == A else "B", r[3], r[4]) if len(r) > 4 else " ".join(r)
        for r in records)


def check_log(sweep, folder, states, what, out=""):
    try:
        installed = sweep.check_state(folder, what)
    except AssertionError as e:
        raise AssertionError("%s\n%s" % (e, tail(out))) from None
    expected = {tuple(listed(s)) for s in states}
    if tuple(installed) not in expected:
        raise AssertionError("%s: the log lists %s, expected %s\n%s" % (
            what, show(installed), " or ".join(sorted(show(e) for e in expected)), tail(out)))


def make_templates(sweep):
    """A installed, then B on top: the folders the phases start from."""
    for key, tp2, after in (("A", A, ""), ("AB", B, "A")):
        folder = os.path.join(sweep.base, "template-" + key)
        shutil.copytree(sweep.templates[after], folder, symlinks=True)
        sweep.expect_run(folder, ["--yes"] + tp2_args(tp2), "template " + key)
        check_log(sweep, folder, {template_state(sweep, key)}, "template " + key)
        sweep.templates[key] = folder


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quenk", required=True)
    ap.add_argument("--seed", type=int, help="the seed of the kill moments (default: a new one)")
    ap.add_argument("--kills", type=int, default=8, help="kills per phase")
    ap.add_argument("--only", help="run only the phase of this name (or 'recovery')")
    args = ap.parse_args()
    quenk = os.path.abspath(args.quenk)
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 32)
    print("seed %d (rerun with --seed %d)" % (seed, seed), flush=True)
    rng = random.Random(seed)
    base = tempfile.mkdtemp(prefix="quenk-kill-")
    failures = 0
    try:
        sweep = Sweep(quenk, base)
        make_templates(sweep)
        workers = min(8, os.cpu_count() or 2)
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            # Uninterrupted, each phase and the runs after it: the model
            # holds, and the times say where kills can land.
            plain = {p[0]: pool.submit(scenario, sweep, p, None, None, "plain") for p in PHASES}
            timings = {}
            for name, future in plain.items():
                try:
                    timings[name] = future.result()[0]
                    print("ok: %s uninterrupted (%.2f s, --yes after it %.2f s)" % (
                        name, timings[name]["run"], timings[name]["again"]), flush=True)
                except Exception as e:
                    failures += 1
                    print("FAIL: %s uninterrupted\n%s: %s" % (name, type(e).__name__, e))
            if failures:
                return 1
            plan = []
            for phase in PHASES:
                for k in range(args.kills):
                    first = rng.uniform(0.02, 0.98) * timings[phase[0]]["run"]
                    plan.append((phase, first, None, "%s kill %d" % (phase[0], k)))
            # The recovering --yes killed too, mostly early, where it finishes
            # what the first kill left.
            for k in range(args.kills + 3):
                phase = PHASES[k % len(PHASES)]
                first = rng.uniform(0.02, 0.98) * timings[phase[0]]["run"]
                second = (0.02 + 0.96 * rng.uniform(0.0, 1.0) ** 2) * timings[phase[0]]["again"]
                plan.append((phase, first, second, "recovery kill %d after %s" % (k, phase[0])))
            if args.only:
                plan = [p for p in plan if p[3].startswith(args.only + " ")]
            futures = [(p, pool.submit(scenario, sweep, *p)) for p in plan]
            for (phase, first, second, label), future in futures:
                moments = "killed at %.3f s" % first + (
                    ", the recovering --yes at %.3f s" % second if second is not None else "")
                try:
                    _, notes = future.result()
                    print("ok: %s (%s)" % (label, "; ".join(notes)), flush=True)
                except Exception as e:  # a hung run or a missing file fails the case too
                    failures += 1
                    print("FAIL: %s, seed %d, %s\n%s: %s" % (
                        label, seed, moments, type(e).__name__, e), flush=True)
    finally:
        if failures == 0:
            shutil.rmtree(base, ignore_errors=True)
        else:
            print("folders kept in", base)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
