#!/usr/bin/env python3
"""Runs raced and signalled through the real program.

One run at a time changes a game folder: while an installation waits for an
answer, a tool run that would write the string tables or extract files into
the game is refused at once and changes nothing, a run that only reads goes
ahead, and once the installation is over the same tool run succeeds and keeps
the installation's strings. A tool run in a folder it cannot write to takes no
lock and writes its results elsewhere.

A shell command of a TP2 file (AT_NOW, AT_EXIT) ended by a stop signal stops
the run as Ctrl-C at any other moment does: Ctrl-C reaching the whole process
group, or SIGTERM or SIGHUP reaching only the command. The component is rolled
back, the log keeps the earlier one, the status is 1, nothing stray is left;
at exit the commands still queued are skipped.

Usage: driver_checks.py --quenk PATH
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))

from crash_safety import snapshot  # noqa: E402
from e2e_checks import read_tlk  # noqa: E402
from quenkfix import sample  # noqa: E402

TABLES = ["--tlkout", "dialog.tlk", "--ftlkout", "dialogf.tlk"]
LOCKED = ('FATAL ERROR: Failure("another Quenk run is changing this game folder; wait for it '
          'to end, then run again")')

WAITING_TP2 = """BACKUP ~wait/backup~
AUTHOR ~wait@example.org~
BEGIN ~Waits~
STRING_SET 1 ~Changed by the mod~
COPY_EXISTING ~sw1h02.itm~ ~override~
  SAY NAME1 ~A new string~
COPY ~wait/note.txt~ ~override/waiting.txt~
ACTION_READLN answer
"""

# The second component runs a command that waits; the third must never run.
SHELL_TP2 = """BACKUP ~shell/backup~
AUTHOR ~shell@example.org~
BEGIN ~Before~
COPY ~shell/note.txt~ ~override/before.txt~
BEGIN ~Runs a command~
COPY ~shell/note.txt~ ~override/during.txt~
COPY_EXISTING ~sw1h02.itm~ ~override~
  WRITE_LONG 0x34 31
AT_NOW ~%s~
COPY ~shell/note.txt~ ~override/after.txt~
BEGIN ~After~
COPY ~shell/note.txt~ ~override/last.txt~
"""

# The command is the last action: the component's end is the next safe point.
EXIT_TP2 = """BACKUP ~shell/backup~
AUTHOR ~shell@example.org~
BEGIN ~Queues commands~
COPY ~shell/note.txt~ ~override/queued.txt~
AT_EXIT ~touch second-ran~
AT_EXIT ~touch started; sleep 60~
"""


def write_game(folder):
    sample.write(folder)
    os.makedirs(os.path.join(folder, "wait", "backup"))
    os.makedirs(os.path.join(folder, "shell", "backup"))
    for mod in ("shell", "wait"):
        with open(os.path.join(folder, mod, "note.txt"), "w") as f:
            f.write("a note\n")
    with open(os.path.join(folder, "setup-wait.tp2"), "w") as f:
        f.write(WAITING_TP2)


def run(quenk, folder, args):
    p = subprocess.run([quenk] + args, cwd=folder, env=dict(os.environ, TERM="xterm"),
                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=120)
    return p.returncode, p.stdout.decode("latin-1")


def start(quenk, folder, args):
    # A session of its own, so a signal to its process group reaches the run
    # and its commands as Ctrl-C at a terminal does, and nothing else.
    return subprocess.Popen([quenk] + args, cwd=folder, env=dict(os.environ, TERM="xterm"),
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, start_new_session=True)


def wait_for(path, proc, seconds=60):
    deadline = time.time() + seconds
    while not os.path.exists(path):
        if proc.poll() is not None or time.time() > deadline:
            raise AssertionError("%s never appeared (exit %s)" % (path, proc.poll()))
        time.sleep(0.02)


def expect(condition, what, out=""):
    if not condition:
        raise AssertionError("%s\n%s" % (what, out))


def tlk_texts(folder, name="dialog.tlk"):
    with open(os.path.join(folder, name), "rb") as f:
        return [text for text, _ in read_tlk(f.read())]


def check_tools_wait_for_an_installation(quenk, base, original):
    """A tool run that would write the game is refused while an installation
    runs, one that only reads is not; afterwards it keeps the installation's
    strings."""
    folder = os.path.join(base, "race")
    shutil.copytree(original, folder)
    tables = snapshot(folder)
    first = start(quenk, folder, TABLES + ["--yes", "setup-wait.tp2"])
    wait_for(os.path.join(folder, "override", "waiting.txt"), first)
    for args in (["--strapp", "Appended", "--tlkout", "dialog.tlk"],
                 ["--biff-get", "sw1h01.itm"], ["--make-biff", "wait"]):
        status, out = run(quenk, folder, args)
        expect(status == 1 and LOCKED in out, "%s while installing: exit %d" % (args, status), out)
    for args in (["--list-biffs"], ["--string", "1"], ["--biff", "data/items.bif"]):
        status, out = run(quenk, folder, args)
        expect(status == 0 and LOCKED not in out, "%s while installing: exit %d" % (args, status),
               out)
    expect(not os.path.exists(os.path.join(folder, "SW1H01.ITM")), "an extraction was written")
    now = snapshot(folder)
    for rel in ("dialog.tlk", "dialogf.tlk", "chitin.key"):
        expect(now[rel] == tables[rel], "%s changed by a refused run" % rel)
    out = first.communicate(b"yes\n", timeout=120)[0].decode("latin-1")
    expect(first.returncode == 0 and "SUCCESSFULLY INSTALLED [Waits]" in out,
           "the installation: exit %d" % first.returncode, out)
    status, out = run(quenk, folder, ["--strapp", "Appended", "--tlkout", "dialog.tlk"])
    expect(status == 0 and LOCKED not in out, "--strapp after the installation: exit %d" % status,
           out)
    texts = tlk_texts(folder)
    for want in ("Changed by the mod", "A new string", "Appended"):
        expect(want in texts, "dialog.tlk lacks %r: %r" % (want, texts))
    expect(not os.path.exists(os.path.join(folder, "Quenk.lock")), "Quenk.lock left")


def check_read_only_folder(quenk, base, original):
    """A tool run in a game folder it cannot write to still extracts elsewhere."""
    folder = os.path.join(base, "read-only")
    shutil.copytree(original, folder)
    out_dir = os.path.join(base, "extracted")
    os.makedirs(out_dir)
    if subprocess.run(["chattr", "+i", folder], stderr=subprocess.DEVNULL).returncode != 0:
        print("skipped: a read-only folder needs chattr")
        return
    try:
        status, out = run(quenk, folder, ["--biff-get", "sw1h01.itm", "--out", out_dir])
    finally:
        subprocess.run(["chattr", "-i", folder])
    expect(status == 0 and os.path.exists(os.path.join(out_dir, "SW1H01.ITM")),
           "extraction from a read-only folder: exit %d" % status, out)


def child_pid(folder, proc):
    path = os.path.join(folder, "cmd.pid")
    wait_for(path, proc)
    for _ in range(500):
        with open(path) as f:
            text = f.read()
        if text.endswith("\n"):  # written whole
            return int(text)
        time.sleep(0.02)
    raise AssertionError("no pid in cmd.pid")


def check_stopped_in_a_command(quenk, base, original):
    """A command of AT_NOW ended by a stop signal stops the run: its component
    is rolled back, the earlier one stays, nothing after it runs."""
    cases = [
        # Ctrl-C at a terminal: the run and the command both get SIGINT.
        ("ctrl-c", "touch started; sleep 60", signal.SIGINT, "group"),
        # Only the command, killed by the signal.
        ("command-killed", "echo $$ > cmd.pid; exec sleep 60", signal.SIGTERM, "command"),
        # Only a command the shell runs: the shell reports 128 + the signal.
        ("shell-reports", "sleep 60 & echo $! > cmd.pid; wait $!", signal.SIGHUP, "command"),
    ]
    for name, command, signo, target in cases:
        folder = os.path.join(base, name)
        shutil.copytree(original, folder)
        with open(os.path.join(folder, "setup-shell.tp2"), "w") as f:
            f.write(SHELL_TP2 % command)
        before = snapshot(folder)
        proc = start(quenk, folder, TABLES + ["--yes", "setup-shell.tp2"])
        if target == "group":
            wait_for(os.path.join(folder, "started"), proc)
            time.sleep(0.2)
            os.killpg(proc.pid, signo)
        else:
            os.kill(child_pid(folder, proc), signo)
        out = proc.communicate(timeout=120)[0].decode("latin-1")
        sig = signal.Signals(signo).name
        for part in ("Stopping: %s received." % sig, "ERROR Installing [Runs a command]",
                     'FATAL ERROR: Interrupted("%s")' % sig):
            expect(part in out, "%s: %r missing" % (name, part), out)
        expect(proc.returncode == 1, "%s: exit %d" % (name, proc.returncode), out)
        expect("SUCCESSFULLY INSTALLED [Runs a command]" not in out, name + ": installed", out)
        with open(os.path.join(folder, "Quenk.log"), "rb") as f:
            log = f.read()
        expect(b"~SETUP-SHELL.TP2~ #0 #0" in log and b"#0 #1" not in log and b"#0 #2" not in log,
               "%s: log %r" % (name, log))
        for stray in ("override/during.txt", "override/after.txt", "override/last.txt",
                      "Quenk.lock", "Quenk.journal"):
            expect(not os.path.exists(os.path.join(folder, stray)), "%s: %s left" % (name, stray))
        with open(os.path.join(folder, "override", "sw1h02.itm"), "rb") as f:
            patched = f.read()
        with open(os.path.join(original, "override", "sw1h02.itm"), "rb") as f:
            expect(patched == f.read(), name + ": override/sw1h02.itm not put back")
        status, out = run(quenk, folder, ["--uninstall"] + TABLES + ["setup-shell.tp2"])
        expect(status == 0, "%s: uninstall exit %d" % (name, status), out)
        now = snapshot(folder)
        for rel, digest in before.items():
            expect(now.get(rel) == digest, "%s: %s not as before" % (name, rel))


def check_stopped_in_an_exit_command(quenk, base, original):
    """Ctrl-C during a command queued for exit skips the commands after it
    and ends the run with status 1; the component stays installed."""
    folder = os.path.join(base, "at-exit")
    shutil.copytree(original, folder)
    with open(os.path.join(folder, "setup-shell.tp2"), "w") as f:
        f.write(EXIT_TP2)
    proc = start(quenk, folder, ["--yes", "setup-shell.tp2"])
    wait_for(os.path.join(folder, "started"), proc)
    time.sleep(0.2)
    os.killpg(proc.pid, signal.SIGINT)
    out = proc.communicate(timeout=120)[0].decode("latin-1")
    for part in ("SUCCESSFULLY INSTALLED [Queues commands]",
                 "Executing: [touch started; sleep 60]", "Stopping: SIGINT received.",
                 'FATAL ERROR: Interrupted("SIGINT")'):
        expect(part in out, "%r missing" % part, out)
    expect("Executing: [touch second-ran]" not in out and
           not os.path.exists(os.path.join(folder, "second-ran")), "the next command ran", out)
    expect(proc.returncode == 1, "exit %d" % proc.returncode, out)
    with open(os.path.join(folder, "Quenk.log"), "rb") as f:
        expect(b"~SETUP-SHELL.TP2~ #0 #0" in f.read(), "the component is not logged")


CHECKS = [check_tools_wait_for_an_installation, check_read_only_folder,
          check_stopped_in_a_command, check_stopped_in_an_exit_command]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quenk", required=True)
    ap.add_argument("--only", help="run only the check of this name")
    args = ap.parse_args()
    quenk = os.path.abspath(args.quenk)
    base = tempfile.mkdtemp(prefix="quenk-driver-")
    failures = 0
    try:
        original = os.path.join(base, "original")
        write_game(original)
        for check in CHECKS:
            if args.only and check.__name__ != args.only:
                continue
            work = os.path.join(base, check.__name__)
            os.makedirs(work)
            try:
                check(quenk, work, original)
                print("ok: %s" % check.__doc__.split("\n")[0])
            except Exception as e:  # a hung run or a missing file fails the check too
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
