#!/usr/bin/env python3
"""A mod installed and uninstalled with the program stopped at every one of its
file operations, and the next runs putting the game folder right.

The program counts its file operations (a temporary file made, a file put in
place, a backup copy, an uninstall-list line, a deletion, a record, the log,
the journal); QUENK_FAULT_AFTER=N ends it with _exit right after the N-th, as
a kill would, and QUENK_FAULT_FAIL=N makes the N-th fail as on a full disk.
For every N up to the number of operations of the whole run, the stopped run
is followed by the runs a player would make, and a full uninstall must then
give back the original game folder byte for byte (SHA-256 of every file) with
no stray files: only Quenk.log and the ARGS and READLN records of the mod's
backup folder may remain. The recovery is stopped too: after first stops
spread over an install and an uninstall, the run that finishes their work is
itself stopped at each of its operations. After each stop the mod's folder is
also moved away for a run (which must finish nothing it needs the folder
for) and back, and a component whose action file includes itself is stopped
at each operation of its install and rollback.

With --mixed-case the game folder is spelled as a copy from Windows may be
(the folder Override/, its file in upper case) while the mod writes
override/ in lower case; the sweeps run again on it (the other checks do not),
so every step that puts files back must find them as the writer did.

Usage: crash_safety.py --quenk PATH [--mixed-case]
"""
import argparse
import concurrent.futures
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))

from quenkfix import sample, tlk  # noqa: E402

FAULT_EXIT = 86

# Four components: new files, a patched original (an override file that was
# there before), a table appended to, strings changed in both tables; the
# second patches what the first wrote, with a copy of two files of which it
# leaves one alone (both are backed up ahead, one backup then dropped); the
# third fails half-way and is rolled back; the last comes after the failure.
TP2 = """BACKUP ~crash/backup~
AUTHOR ~crash@example.org~

BEGIN ~Copies and patches~
COPY ~crash/note.txt~ ~override/note0.txt~
COPY_EXISTING ~sw1h02.itm~ ~override~
  WRITE_LONG 0x34 250
COPY_EXISTING ~sw1h01.itm~ ~override~
  WRITE_LONG 0x34 77
APPEND ~kitlist.2da~ ~2         CRASHKIT  12  13  14  0x4001  0x00000001  2~
STRING_SET 1 ~Crash Sword~

BEGIN ~Patches what the first wrote~
COPY_EXISTING ~sw1h01.itm~ ~override~ ~sw1h02.itm~ ~override~
  PATCH_IF (~%SOURCE_RES%~ STRING_EQUAL_CASE ~sw1h02~) BEGIN
    WRITE_LONG 0x34 999
  END
  BUT_ONLY_IF_IT_CHANGES
COPY ~crash/note.txt~ ~override/note1.txt~
STRING_SET 2 ~Crash Sword +1~
APPEND ~kitlist.2da~ ~3         OTHERKIT  12  13  14  0x4002  0x00000001  2~

BEGIN ~Fails half-way~
COPY ~crash/note.txt~ ~override/note2.txt~
COPY_EXISTING ~sw1h02.itm~ ~override~
  WRITE_LONG 0x34 1
STRING_SET 3 ~Never seen~
FAIL ~on purpose~

BEGIN ~After the failure~
COPY ~crash/note.txt~ ~override/note3.txt~
COPY_EXISTING ~sw1h01.itm~ ~override~
  WRITE_LONG 0x34 78
"""

TABLES = ["--tlkout", "dialog.tlk", "--ftlkout", "dialogf.tlk"]
INSTALL = ["--yes"] + TABLES + ["setup-crash.tp2"]
UNINSTALL = ["--uninstall"] + TABLES + ["setup-crash.tp2"]
# Uninstalls the oldest component: the newer ones go for a while and come back.
CHAIN = ["--force-uninstall", "0"] + TABLES + ["setup-crash.tp2"]


# What --mixed-case renames in the game folder, as a copy from Windows may
# spell it: the mod names them in lower case.
MIXED_CASE = [("override", "Override"), ("Override/sw1h02.itm", "Override/SW1H02.ITM")]


def write_game(folder, mixed_case=False):
    sample.write(folder)
    if mixed_case:
        for old, new in MIXED_CASE:
            os.rename(os.path.join(folder, old), os.path.join(folder, new))
    os.makedirs(os.path.join(folder, "crash"))
    with open(os.path.join(folder, "crash", "note.txt"), "w") as f:
        f.write("a note\n")
    with open(os.path.join(folder, "setup-crash.tp2"), "w") as f:
        f.write(TP2)


def snapshot(folder):
    files = {}
    for root, dirs, names in os.walk(folder):
        for n in names:
            path = os.path.join(root, n)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return files


def allowed_leftover(rel):
    """What a full uninstall may leave besides the original files."""
    if rel == "Quenk.log":
        return True
    parts = rel.split(os.sep)
    return (len(parts) == 4 and parts[1] == "backup"
            and parts[3] in ("ARGS." + parts[2], "READLN." + parts[2]))


def run(quenk, folder, args, env=None):
    full = dict(os.environ, TERM="xterm")
    full.pop("QUENK_FAULT_AFTER", None)
    full.pop("QUENK_FAULT_FAIL", None)
    full.update(env or {})
    p = subprocess.run([quenk] + args, cwd=folder, env=full, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return p.returncode, p.stdout.decode("latin-1") + p.stderr.decode("latin-1")


def check_original(folder, original, what):
    now = snapshot(folder)
    problems = []
    for rel, digest in original.items():
        if rel not in now:
            problems.append("missing " + rel)
        elif now[rel] != digest:
            problems.append("changed " + rel)
    for rel in now:
        if rel not in original and not allowed_leftover(rel):
            problems.append("stray " + rel)
    with open(os.path.join(folder, "Quenk.log"), "rb") as f:
        for line in f.read().decode("latin-1").splitlines():
            if line and not line.startswith("//"):
                problems.append("still logged: " + line)
    if problems:
        raise AssertionError("%s: %s" % (what, "; ".join(problems)))


class Scenario:
    def __init__(self, quenk, pristine, original, base):
        self.quenk = quenk
        self.pristine = pristine
        self.original = original
        self.base = base
        self.operations = {}

    def folder(self, name):
        path = os.path.join(self.base, name)
        shutil.copytree(self.pristine, path, symlinks=True)
        return path

    def expect(self, folder, args, statuses, what, env=None):
        status, out = run(self.quenk, folder, args, env)
        if status not in statuses:
            raise AssertionError("%s: exit %d, expected %s\n%s" % (what, status, statuses, out))
        return status, out

    def stop_at(self, folder, args, n, mode="AFTER"):
        """Runs args with the n-th file operation stopped; True when the run
        got that far (it was stopped or the operation failed)."""
        status, out = run(self.quenk, folder, args, {"QUENK_FAULT_" + mode: str(n)})
        if mode == "AFTER":
            return status == FAULT_EXIT, out
        return "No space left on device" in out, out

    def finish(self, folder, what):
        """The player's next step after any stop: uninstall everything."""
        self.expect(folder, UNINSTALL, (0,), what + ", then --uninstall")
        check_original(folder, self.original, what)


def installed(scenario, name):
    folder = scenario.folder(name)
    scenario.expect(folder, INSTALL, (1,), name + ": install")
    return folder


def case_install_stopped(s, n):
    """Killed after operation n of an install: uninstall everything."""
    folder = s.folder("install-%d" % n)
    reached, out = s.stop_at(folder, INSTALL, n)
    if not reached:
        return False
    s.finish(folder, "install stopped at %d" % n)
    return True


def case_install_stopped_then_again(s, n):
    """Killed after operation n of an install, installed again, then
    uninstalled: the second install must not take the first's changes for
    the originals."""
    folder = s.folder("again-%d" % n)
    reached, _ = s.stop_at(folder, INSTALL, n)
    if not reached:
        return False
    s.expect(folder, INSTALL, (1,), "install stopped at %d, then again" % n)
    s.finish(folder, "install stopped at %d, then installed again" % n)
    return True


def case_uninstall_stopped(s, n):
    """A complete install whose --uninstall is killed after operation n."""
    folder = installed(s, "uninstall-%d" % n)
    reached, _ = s.stop_at(folder, UNINSTALL, n)
    if not reached:
        return False
    s.finish(folder, "uninstall stopped at %d" % n)
    return True


def case_chain_stopped(s, n):
    """Uninstalling the oldest component (the newer ones removed for a while
    and put back) killed after operation n; the next run puts back what was
    removed for the while, the one after uninstalls everything."""
    folder = installed(s, "chain-%d" % n)
    reached, _ = s.stop_at(folder, CHAIN, n)
    if not reached:
        return False
    s.expect(folder, INSTALL, (0, 1), "chain stopped at %d, then --yes" % n)
    s.finish(folder, "chain stopped at %d" % n)
    return True


def case_install_disk_full(s, n):
    """Operation n of an install fails as on a full disk."""
    folder = s.folder("full-%d" % n)
    reached, out = s.stop_at(folder, INSTALL, n, "FAIL")
    if not reached:
        return False
    s.finish(folder, "install with operation %d failing" % n)
    return True


def case_uninstall_disk_full(s, n):
    """Operation n of an uninstall fails as on a full disk; the next
    uninstall finishes it."""
    folder = installed(s, "ufull-%d" % n)
    reached, out = s.stop_at(folder, UNINSTALL, n, "FAIL")
    if not reached:
        return False
    s.finish(folder, "uninstall with operation %d failing" % n)
    return True


# Runs only what the journal names: the TP2 file given does not exist.
RECOVER_ONLY = ["--yes"] + TABLES + ["setup-none.tp2"]


def moved_away(kind):
    """A case: the install (or the uninstall of a complete install) killed
    after operation n, then the mod's folder, with its backups, moved away:
    a run then finishes nothing it needs the folder for (it says which, and
    changes nothing); with the folder back, a full uninstall gives the
    original back."""
    first = INSTALL if kind == "install" else UNINSTALL

    def case(s, n):
        name = "moved-%s-%d" % (kind, n)
        folder = s.folder(name) if kind == "install" else installed(s, name)
        if not s.stop_at(folder, first, n)[0]:
            return False
        mod, away = os.path.join(folder, "crash"), os.path.join(folder, "crash-away")
        os.rename(mod, away)
        # The stopped run's lock is taken over and goes.
        before = snapshot(folder)
        before.pop("Quenk.journal", None)
        before.pop("Quenk.lock", None)
        status, out = run(s.quenk, folder, RECOVER_ONLY)
        after = snapshot(folder)
        kept = after.pop("Quenk.journal", None) is not None
        # Only an entry whose component the log lists already may go.
        if (status, kept) not in ((0, False), (1, True)) or after != before or \
                (kept and "[crash/backup/" not in out) or "Finished" in out:
            raise AssertionError("%s: the folder moved away, exit %d\n%s" % (name, status, out))
        os.rename(away, mod)
        s.finish(folder, "%s stopped at %d, the mod's folder moved away and back" % (kind, n))
        return True
    case.__name__ = "case_moved_away_after_%s" % kind
    case.__doc__ = "%s killed after operation n, the mod's folder moved away and back" % kind
    return case


# A component whose action file includes itself: it fails at the depth limit
# and is rolled back, its uninstall commands stopping at the same depth.
SELF_TP2 = """BACKUP ~self/backup~
AUTHOR ~crash@example.org~
BEGIN ~Before~
COPY ~crash/note.txt~ ~override/before.txt~
BEGIN ~Includes itself~
COPY ~crash/note.txt~ ~override/self.txt~
COPY_EXISTING ~sw1h02.itm~ ~override~
  WRITE_LONG 0x34 9
INCLUDE ~crash/self.tpa~
"""
SELF_TPA = "ACTION_IF 1 THEN BEGIN INCLUDE ~crash/self.tpa~ END\nAT_UNINSTALL ~touch walked~\n"


def write_self_mod(folder):
    with open(os.path.join(folder, "setup-self.tp2"), "w") as f:
        f.write(SELF_TP2)
    with open(os.path.join(folder, "crash", "self.tpa"), "w") as f:
        f.write(SELF_TPA)


def case_self_including_stopped(s, n):
    """Killed after operation n of installing a component whose action file
    includes itself: uninstall everything."""
    folder = s.folder("self-%d" % n)
    write_self_mod(folder)
    reached, _ = s.stop_at(folder, ["--yes"] + TABLES + ["setup-self.tp2"], n)
    if not reached:
        return False
    s.expect(folder, ["--uninstall"] + TABLES + ["setup-self.tp2"], (0,),
             "self-including install stopped at %d, then --uninstall" % n)
    original = dict(s.original)
    for rel in ("setup-self.tp2", os.path.join("crash", "self.tpa")):
        with open(os.path.join(folder, rel), "rb") as f:
            original[rel] = hashlib.sha256(f.read()).hexdigest()
    check_original(folder, original, "self-including install stopped at %d" % n)
    return True


# A component that waits for an answer after writing: where the signal comes.
WAITING_TP2 = """BACKUP ~wait/backup~
AUTHOR ~wait@example.org~
BEGIN ~Before~
COPY ~wait/note.txt~ ~override/before.txt~
BEGIN ~Waits~
COPY ~wait/note.txt~ ~override/waiting.txt~
COPY_EXISTING ~sw1h02.itm~ ~override~
  WRITE_LONG 0x34 31
ACTION_READLN answer
"""


def write_waiting_mod(folder):
    os.makedirs(os.path.join(folder, "wait"), exist_ok=True)
    with open(os.path.join(folder, "wait", "note.txt"), "w") as f:
        f.write("waiting\n")
    with open(os.path.join(folder, "setup-wait.tp2"), "w") as f:
        f.write(WAITING_TP2)


def start(quenk, folder, args, stdin=subprocess.PIPE):
    env = dict(os.environ, TERM="xterm")
    return subprocess.Popen([quenk] + args, cwd=folder, env=env, stdin=stdin,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def wait_for(path, proc, seconds=60):
    deadline = time.time() + seconds
    while not os.path.exists(path):
        if proc.poll() is not None or time.time() > deadline:
            raise AssertionError("%s never appeared (exit %s)" % (path, proc.poll()))
        time.sleep(0.02)


def check_signals(s):
    """Ctrl-C, SIGTERM and a closed terminal while a component waits for an
    answer: it is rolled back, the log saved, the status 1, nothing stray."""
    for signo in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        folder = s.folder("signal-%d" % signo)
        write_waiting_mod(folder)
        proc = start(s.quenk, folder, TABLES + ["setup-wait.tp2"])
        proc.stdin.write(b"I\nI\n")
        proc.stdin.flush()
        wait_for(os.path.join(folder, "override", "waiting.txt"), proc)
        time.sleep(0.2)
        proc.send_signal(signo)
        out = proc.communicate(timeout=60)[0].decode("latin-1")
        name = signal.Signals(signo).name
        for part in ("Stopping: %s received." % name, "ERROR Installing [Waits]",
                     "FATAL ERROR: Interrupted(\"%s\")" % name):
            if part not in out:
                raise AssertionError("%s: %r missing\n%s" % (name, part, out))
        if proc.returncode != 1:
            raise AssertionError("%s: exit %d\n%s" % (name, proc.returncode, out))
        with open(os.path.join(folder, "Quenk.log"), "rb") as f:
            log = f.read()
        if b"~SETUP-WAIT.TP2~ #0 #0" not in log or b"#0 #1" in log:
            raise AssertionError("%s: log %r" % (name, log))
        for stray in ("override/waiting.txt", "Quenk.lock", "Quenk.journal"):
            if os.path.exists(os.path.join(folder, stray)):
                raise AssertionError("%s: %s left" % (name, stray))
        s.expect(folder, ["--uninstall"] + TABLES + ["setup-wait.tp2"], (0,), name + " uninstall")
        check_original_with(folder, s, name)


def check_original_with(folder, s, what):
    """The original game besides the waiting mod's own files."""
    original = dict(s.original)
    for rel in ("setup-wait.tp2", os.path.join("wait", "note.txt")):
        with open(os.path.join(folder, rel), "rb") as f:
            original[rel] = hashlib.sha256(f.read()).hexdigest()
    check_original(folder, original, what)


def check_one_run_at_a_time(s):
    """A second installing run in the same folder is refused at once; once
    the first is killed, the next one goes ahead and puts its work right."""
    folder = s.folder("two-runs")
    write_waiting_mod(folder)
    first = start(s.quenk, folder, TABLES + ["setup-wait.tp2"])
    first.stdin.write(b"I\nI\n")
    first.stdin.flush()
    wait_for(os.path.join(folder, "override", "waiting.txt"), first)
    began = time.time()
    status, out = run(s.quenk, folder, INSTALL)
    if status != 1 or "another Quenk run is changing this game folder" not in out:
        raise AssertionError("second run: exit %d\n%s" % (status, out))
    if time.time() - began > 30:
        raise AssertionError("the second run waited")
    if not os.path.exists(os.path.join(folder, "override", "waiting.txt")):
        raise AssertionError("the second run changed the first one's files")
    first.kill()
    first.communicate()
    status, out = run(s.quenk, folder, ["--uninstall"] + TABLES + ["setup-wait.tp2"])
    if status != 0 or "rolled back [SETUP-WAIT.TP2] component 1" not in out:
        raise AssertionError("after the kill: exit %d\n%s" % (status, out))
    check_original_with(folder, s, "two runs")


def write_large_mod(folder, components=6, files=150):
    os.makedirs(os.path.join(folder, "big"), exist_ok=True)
    lines = ["BACKUP ~big/backup~", "AUTHOR ~big@example.org~"]
    for c in range(components):
        lines.append("BEGIN ~Part %d~" % c)
        for k in range(files):
            name = "big/f%d_%d.txt" % (c, k)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(os.urandom(2048))
            lines.append("COPY ~%s~ ~override~" % name)
        lines.append("COPY_EXISTING ~sw1h02.itm~ ~override~\n  WRITE_LONG 0x34 %d" % (100 + c))
        lines.append("STRING_SET %d ~Big %d~" % (1 + c % 5, c))
    with open(os.path.join(folder, "setup-big.tp2"), "w") as f:
        f.write("\n".join(lines) + "\n")


def check_sigkill(s):
    """A real SIGKILL at random moments of a large install; the next run puts
    the folder right and a full uninstall gives the original back."""
    rng = random.Random(13)
    big_args = ["--yes"] + TABLES + ["setup-big.tp2"]
    folder = s.folder("big-timing")
    write_large_mod(folder)
    began = time.time()
    s.expect(folder, big_args, (0,), "large install")
    took = time.time() - began
    for k in range(8):
        folder = s.folder("big-%d" % k)
        write_large_mod(folder)
        original = snapshot(folder)
        proc = start(s.quenk, folder, big_args, subprocess.DEVNULL)
        time.sleep(rng.uniform(0.05, 0.95) * took)
        proc.kill()
        proc.communicate()
        s.expect(folder, ["--uninstall"] + TABLES + ["setup-big.tp2"], (0,),
                 "uninstall after the kill %d" % k)
        check_original(folder, original, "large install killed (%d)" % k)


# Strings changed and added, a file patched and one made; the second component
# adds a string too and fails on purpose, so its rollback runs with the first
# component's strings saved.
DISK_TP2 = """BACKUP ~disk/backup~
AUTHOR ~disk@example.org~
BEGIN ~Strings~
STRING_SET 1 ~Changed sword~
COPY_EXISTING ~sw1h01.itm~ ~override~
  SAY 0xc ~A new string~
COPY ~crash/note.txt~ ~override/disknote.txt~
BEGIN ~Fails~
COPY_EXISTING ~sw1h02.itm~ ~override~
  SAY 0xc ~Another new string~
STRING_SET 2 ~Never seen~
FAIL ~on purpose~
"""
DISK_INSTALL = ["--yes"] + TABLES + ["setup-disk.tp2"]
DISK_UNINSTALL = ["--uninstall"] + TABLES + ["setup-disk.tp2"]


def write_disk_mod(folder):
    with open(os.path.join(folder, "setup-disk.tp2"), "w") as f:
        f.write(DISK_TP2)


def original_after(original, out):
    """The original folder as an uninstall leaves it after the run that
    printed out: a string added by a component that was installed stays in
    the tables."""
    if "SUCCESSFULLY INSTALLED [Strings]" not in out:
        return original
    g = sample.game()
    added = tlk.entry("A new string", flags=7)
    after = dict(original)
    for name, entries in (("dialog.tlk", g.dialog), ("dialogf.tlk", g.dialogf)):
        after[name] = hashlib.sha256(tlk.tlk(entries + [added])).hexdigest()
    return after


def table_ids(folder):
    """The identity and bytes of the string tables: a table written again,
    even with the same bytes, gets a new file."""
    out = {}
    for name in ("dialog.tlk", "dialogf.tlk"):
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            out[name] = (os.stat(path).st_ino, f.read())
    return out


def check_out_of_space_run(what, folder, out, tables_before, real_disk):
    """What a run whose disk filled says and leaves: the reasons said, a
    rollback that put everything back leaves no journal, tables that were
    never written stay the files they were, and no string of a rolled-back
    component counts as added. On a real full disk only a file that needs
    room to be put back may keep a rollback from finishing. True when
    nothing was left for the next run."""
    def fail(why):
        raise AssertionError("%s: %s\n%s" % (what, why, out))
    lines = out.splitlines()
    for line in lines:
        if "FAILED: cannot open target" in line and "No space left on device" not in line:
            fail("a COPY failure without its reason")
    if "cannot say so" in out:
        fail("the journal could not be rewritten on the way")
    # A table that cannot be saved says so where the component fails.
    rollback = out.find("rolling back to previous state")
    for table in ("dialog.tlk", "dialogf.tlk"):
        failure = 'Sys_error("%s: No space left on device")' % table
        said = out.find("ERROR: cannot save the string tables: %s\n" % failure)
        if rollback >= 0 and failure in out and not 0 <= said < rollback:
            fail("the failed save of %s not said before the rollback" % table)
    stuck = [i for i, line in enumerate(lines) if "could not be rolled back completely" in line]
    if stuck:
        # The run stops with its own failure: the component's must be said.
        cause = lines[stuck[0] - 1]
        if not cause.startswith("ERROR: ") or not ("No space left on device" in cause
                                                    or cause == "ERROR: Failure(\"on purpose\")"):
            fail("the cause of the failure not said")
        if real_disk and "could not be put back; they and the backups stay" not in out:
            fail("a rollback stopped though every file was back")
        return False
    journal = os.path.exists(os.path.join(folder, "Quenk.journal"))
    if journal and "cannot update [Quenk.journal]" not in out:
        fail("Quenk.journal left though everything is back")
    strings = "SUCCESSFULLY INSTALLED [Strings]" in out
    added = "12 characters, 1 entries added to DIALOG.TLK\n"
    if ("entries added" in out) != strings or (strings and added not in out):
        fail("the summary counts strings that are not in the tables")
    # The component's tables are written once its actions are done; only what
    # fails after that (the second table, the log) leaves them written.
    written = strings or any(after in out for after in (
        "dialogf.tlk: No space left on device", "ERROR: cannot save [Quenk.log]"))
    if not written and table_ids(folder) != tables_before:
        fail("string tables written though they never held the component's strings")
    return True


def check_failed_operation_messages(s):
    """Each file operation of an install failing as on a full disk: the
    messages say why, a complete rollback leaves no journal and does not
    write tables it never wrote, the summary counts only strings that stay;
    an uninstall afterwards gives the original back."""
    def case(n):
        folder = s.folder("messages-%d" % n)
        write_disk_mod(folder)
        original = snapshot(folder)
        before = table_ids(folder)
        reached, out = s.stop_at(folder, DISK_INSTALL, n, "FAIL")
        if not reached:
            return False
        check_out_of_space_run("operation %d failing" % n, folder, out, before, False)
        s.expect(folder, DISK_UNINSTALL, (0,), "operation %d failing, then --uninstall" % n)
        check_original(folder, original_after(original, out), "operation %d failing" % n)
        return True
    with concurrent.futures.ThreadPoolExecutor(min(8, os.cpu_count() or 2)) as pool:
        n = 1
        while all(pool.map(case, range(n, n + 8))):
            n += 8


def fill_disk(mount, pages):
    """Leaves about pages pages of 4096 bytes free on the file system."""
    st = os.statvfs(mount)
    with open(os.path.join(mount, "filler"), "wb") as f:
        f.write(b"\0" * max(0, st.f_bavail * st.f_frsize - pages * 4096))


def check_full_disk(s):
    """A real full disk (a small tmpfs) in the middle of a component: it is
    rolled back, the earlier one stays installed, and an uninstall once there
    is room again gives the original back. Then the disk left full, with
    more and more room, during a component that changes strings: every
    rollback puts everything back and says why."""
    mount = os.path.join(s.base, "small-disk")
    os.makedirs(mount)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", mount],
                      stderr=subprocess.DEVNULL).returncode != 0:
        print("skipped: a full disk needs a tmpfs mount")
        return
    try:
        check_disk_filled_by_the_mod(s, mount)
        for pages in range(1, 40):
            folder = os.path.join(mount, "tight")
            shutil.copytree(s.pristine, folder)
            write_disk_mod(folder)
            original = snapshot(folder)
            before = table_ids(folder)
            fill_disk(mount, pages)
            status, out = run(s.quenk, folder, DISK_INSTALL)
            what = "full disk with %d pages free" % pages
            if "No space left on device" not in out:
                raise AssertionError("%s: the reason not said\n%s" % (what, out))
            check_out_of_space_run(what, folder, out, before, True)
            os.remove(os.path.join(mount, "filler"))
            s.expect(folder, DISK_UNINSTALL, (0,), what + ", then --uninstall")
            check_original(folder, original_after(original, out), what)
            shutil.rmtree(folder)
            if "SUCCESSFULLY INSTALLED [Strings]" in out:
                break
        else:
            raise AssertionError("the first component never installed")
    finally:
        subprocess.run(["umount", mount])


def check_disk_filled_by_the_mod(s, mount):
    """The mod's own files fill the disk: the component is rolled back and
    the earlier one stays installed."""
    folder = os.path.join(mount, "game")
    shutil.copytree(s.pristine, folder)
    os.makedirs(os.path.join(folder, "full"))
    with open(os.path.join(folder, "full", "small.bin"), "wb") as f:
        f.write(os.urandom(200000))
    with open(os.path.join(folder, "full", "large.bin"), "wb") as f:
        f.write(os.urandom(1500000))
    with open(os.path.join(folder, "setup-full.tp2"), "w") as f:
        f.write("BACKUP ~full/backup~\nAUTHOR ~full@example.org~\nBEGIN ~Small~\nCOPY ~full/small.bin~ ~override~\n"
                "BEGIN ~Too large~\nCOPY_EXISTING ~sw1h02.itm~ ~override~\n"
                "  WRITE_LONG 0x34 5\n"
                "COPY ~full/large.bin~ ~override/a.bin~\n"
                "COPY ~full/large.bin~ ~override/b.bin~\n")
    original = snapshot(folder)
    before = table_ids(folder)
    status, out = run(s.quenk, folder, ["--yes"] + TABLES + ["setup-full.tp2"])
    if status != 1 or "No space left on device" not in out:
        raise AssertionError("full disk: exit %d\n%s" % (status, out))
    check_out_of_space_run("full disk", folder, out, before, True)
    with open(os.path.join(folder, "Quenk.log"), "rb") as f:
        log = f.read()
    if b"~SETUP-FULL.TP2~ #0 #0" not in log or b"#0 #1" in log:
        raise AssertionError("full disk: log %r" % log)
    for name in ("a.bin", "b.bin"):
        if os.path.exists(os.path.join(folder, "override", name)):
            raise AssertionError("full disk: override/%s left" % name)
    os.remove(os.path.join(folder, "full", "large.bin"))
    del original[os.path.join("full", "large.bin")]
    s.expect(folder, ["--uninstall"] + TABLES + ["setup-full.tp2"], (0,), "full disk uninstall")
    check_original(folder, original, "full disk")
    shutil.rmtree(folder)


def chattr(path, flag):
    return subprocess.run(["chattr", flag, path], stderr=subprocess.DEVNULL).returncode == 0


def check_unrestorable_files(s):
    """A file that cannot be put back (made immutable): a rollback and an
    uninstall go on past it, keep what they could not do, say so, end with
    status 1, and the next run, the file writable again, finishes the work."""
    folder = s.folder("immutable")
    probe = os.path.join(folder, "probe")
    open(probe, "w").close()
    if not chattr(probe, "+i"):
        os.remove(probe)
        print("skipped: files that cannot be put back need chattr")
        return
    chattr(probe, "-i")
    os.remove(probe)
    sword = os.path.join(folder, "override", "sw1h02.itm")
    # The component patches the sword, makes it immutable and fails.
    with open(os.path.join(folder, "setup-stuck.tp2"), "w") as f:
        f.write("BACKUP ~stuck/backup~\nAUTHOR ~stuck@example.org~\nBEGIN ~Stuck~\n"
                "COPY ~crash/note.txt~ ~override/stuck.txt~\n"
                "COPY_EXISTING ~sw1h02.itm~ ~override~\n  WRITE_LONG 0x34 3\n"
                "AT_NOW ~chattr +i override/sw1h02.itm~\nFAIL ~stuck~\n"
                "BEGIN ~Later~\nCOPY ~crash/note.txt~ ~override/later.txt~\n")
    original = snapshot(folder)
    try:
        status, out = run(s.quenk, folder, ["--yes"] + TABLES + ["setup-stuck.tp2"])
        for part in ("ERROR: cannot put back [override/sw1h02.itm]",
                     "could not be rolled back completely"):
            if part not in out:
                raise AssertionError("stuck rollback: %r missing\n%s" % (part, out))
        if status != 1 or os.path.exists(os.path.join(folder, "override", "stuck.txt")):
            raise AssertionError("stuck rollback: exit %d, the new file stays\n%s" % (status, out))
        if os.path.exists(os.path.join(folder, "override", "later.txt")):
            raise AssertionError("stuck rollback: the run went on installing")
        if not os.path.exists(os.path.join(folder, "Quenk.journal")):
            raise AssertionError("stuck rollback: nothing kept for the next run")
        chattr(sword, "-i")
        s.expect(folder, UNINSTALL[:-1] + ["setup-stuck.tp2"], (0,), "after the stuck rollback")
        check_original(folder, original, "stuck rollback")
        # An uninstall that cannot delete what the component made.
        s.expect(folder, ["--force-install", "1"] + TABLES + ["setup-stuck.tp2"], (0,),
                 "later installed")
        later = os.path.join(folder, "override", "later.txt")
        chattr(later, "+i")
        status, out = run(s.quenk, folder, UNINSTALL[:-1] + ["setup-stuck.tp2"])
        with open(os.path.join(folder, "Quenk.log"), "rb") as f:
            log = f.read()
        if status != 1 or "Error Uninstalling [SETUP-STUCK.TP2] component 1" not in out or \
                b"\n~SETUP-STUCK.TP2~ #0 #1" not in log:
            raise AssertionError("stuck uninstall: exit %d, log %r\n%s" % (status, log, out))
        chattr(later, "-i")
        s.expect(folder, UNINSTALL[:-1] + ["setup-stuck.tp2"], (0,), "after the stuck uninstall")
        check_original(folder, original, "stuck uninstall")
    finally:
        for root, dirs, names in os.walk(folder):
            for n in names:
                chattr(os.path.join(root, n), "-i")


CHECKS = [check_signals, check_one_run_at_a_time, check_sigkill, check_full_disk,
          check_failed_operation_messages, check_unrestorable_files]

CASES = [case_install_stopped, case_install_stopped_then_again, case_uninstall_stopped,
         case_chain_stopped, case_install_disk_full, case_uninstall_disk_full,
         moved_away("install"), moved_away("uninstall"), case_self_including_stopped]


def recovery_stopped(kind, k, then):
    """A case for the sweep: the install (or the uninstall of a complete
    install) killed after operation k, then the next run (then: "uninstall" or
    "install"), whose recovery finishes that work first, killed after each
    operation in turn; a full uninstall after that must still give the
    original back."""
    first = INSTALL if kind == "install" else UNINSTALL
    second = INSTALL if then == "install" else UNINSTALL

    def case(s, m):
        name = "recover-%s-%d-%s-%d" % (kind, k, then, m)
        folder = s.folder(name) if kind == "install" else installed(s, name)
        if not s.stop_at(folder, first, k)[0]:
            return False
        # A run that ends before its m-th operation (or whose m-th fails and is
        # only noted) must have left the folder as sound as a stopped one.
        reached = s.stop_at(folder, second, m)[0]
        s.finish(folder, "%s stopped at %d, the next %s stopped at %d" % (kind, k, then, m))
        return reached
    case.__name__ = "case_recovery_stopped_%s_%d_%s" % (kind, k, then)
    case.__doc__ = "%s killed after operation %d, the recovering %s killed after each " \
        "of its operations" % (kind, k, then)
    return case


def recovery_cases(scenario):
    """Stops of the recovery itself, after first stops spread over a whole
    install and a whole uninstall (every pair would take hours)."""
    installing = scenario.operations["case_install_disk_full"]
    uninstalling = scenario.operations["case_uninstall_disk_full"]

    def spread(total, parts):
        step = max(1, total // parts)
        return range(step // 2 + 1, total, step)
    plan = [("install", k, "uninstall") for k in spread(installing, 4)]
    plan += [("uninstall", k, "uninstall") for k in spread(uninstalling, 4)]
    plan += [("install", k, "install") for k in spread(installing, 2)]
    out = []
    for kind, k, then in plan:
        case = recovery_stopped(kind, k, then)
        # At most the operations of a whole run of its kind and of the work
        # it finishes first.
        whole = installing if then == "install" else uninstalling
        scenario.operations[case.__name__] = whole + 16
        out.append(case)
    return out


def sweep(scenario, case, pool):
    """Runs case for n = 1, 2, ... until a run no longer gets as far as its
    n-th operation; returns how many stops were checked. An operation whose
    failure the program only notes (a stray file it cannot delete) may not
    show in the output, so a case that fails operations goes on to the count
    of operations a whole run has."""
    done = 0
    n = 1
    batch = 8
    last = scenario.operations.get(case.__name__, 0)
    while True:
        futures = [pool.submit(case, scenario, k) for k in range(n, n + batch)]
        results = [f.result() for f in futures]
        done += sum(results)
        if not all(results) and n + batch > last:
            return done
        n += batch


def count_operations(scenario, name, args, prepare):
    """The file operations of a whole run: the largest n that QUENK_FAULT_AFTER
    stops it at."""
    lo, hi = 0, 1
    while True:
        folder = prepare("count-%s-%d" % (name, hi))
        if not scenario.stop_at(folder, args, hi)[0]:
            break
        lo, hi = hi, hi * 2
    while hi - lo > 1:
        mid = (lo + hi) // 2
        folder = prepare("count-%s-%d" % (name, mid))
        if scenario.stop_at(folder, args, mid)[0]:
            lo = mid
        else:
            hi = mid
    return lo


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quenk", required=True)
    ap.add_argument("--only", help="run only the case of this name")
    ap.add_argument("--mixed-case", action="store_true",
                    help="the sweeps alone, on a game folder spelled Override/ with upper-case files")
    args = ap.parse_args()
    quenk = os.path.abspath(args.quenk)
    base = tempfile.mkdtemp(prefix="quenk-crash-")
    failures = 0
    try:
        pristine = os.path.join(base, "pristine")
        write_game(pristine, args.mixed_case)
        original = snapshot(pristine)
        scenario = Scenario(quenk, pristine, original, base)
        # The uninterrupted runs first: installed, uninstalled, the original back.
        folder = installed(scenario, "plain")
        scenario.finish(folder, "plain install")
        scenario.operations["case_install_disk_full"] = count_operations(
            scenario, "install", INSTALL, scenario.folder)
        scenario.operations["case_uninstall_disk_full"] = count_operations(
            scenario, "uninstall", UNINSTALL, lambda name: installed(scenario, name))
        workers = min(8, os.cpu_count() or 2)
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            for case in CASES + recovery_cases(scenario):
                if args.only and case.__name__ != args.only:
                    continue
                if case.__name__.startswith("case_moved_away_after_"):
                    # As far as the sweep of that run without the move.
                    kind = case.__name__.rsplit("_", 1)[1]
                    scenario.operations[case.__name__] = scenario.operations[
                        "case_%s_disk_full" % kind]
                try:
                    count = sweep(scenario, case, pool)
                    print("ok: %s (%d stops)" % (case.__doc__.split("\n")[0], count))
                except Exception as e:  # a hung run or a missing file fails the case too
                    failures += 1
                    print("FAIL: %s\n%s: %s" % (case.__name__, type(e).__name__, e))
        for check in [] if args.mixed_case else CHECKS:
            if args.only and check.__name__ != args.only:
                continue
            try:
                check(scenario)
                print("ok: %s" % check.__doc__.split("\n")[0])
            except Exception as e:
                failures += 1
                print("FAIL: %s\n%s: %s" % (check.__name__, type(e).__name__, e))
    finally:
        if failures == 0:
            shutil.rmtree(base, ignore_errors=True)
        else:
            print("folders kept in", base)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
