"""What a stopped run leaves, and the next run putting it right: the game
folders here are written by the fixture writer in the state a run killed in
the middle leaves (the journal, an uninstall list and its copies, game files
half changed), so the program's reader is checked against the layout, not
against its own writer. Also the refusals that keep installed components
undoable: an unreadable log or journal, and strings that would be put back
into tables the run does not save, and work a run cannot finish (a file
that cannot be put back, a mod folder moved away): refused with what the
player can do, and finished once that is done."""

import os
import shutil
import subprocess

from quenkfix import backup, journal, sample, tlk, tp2log

ORIGINAL_SWORD = sample.game().override["override/sw1h02.itm"]
CHANGED_SWORD = ORIGINAL_SWORD[:0x34] + b"\x01\x00\x00\x00" + ORIGINAL_SWORD[0x38:]
# Not a process that can be running: above every pid the system hands out.
STRAY_TEMP = "override/.quenk-tmp-999999999-AbCdEf"

OTHER_TP2 = """BACKUP ~other/backup~
AUTHOR ~other@example.org~
BEGIN ~Other~
COPY ~other/other.txt~ ~override~
"""

X_TP2 = """BACKUP ~x/backup~
AUTHOR ~x@example.org~
BEGIN ~First X~
COPY ~x/x0.txt~ ~override~
BEGIN ~Second X~
COPY ~x/x1.txt~ ~override~
"""

STR_TP2 = """BACKUP ~str/backup~
AUTHOR ~str@example.org~
BEGIN ~Strings~
COPY ~str/str.txt~ ~override~
STRING_SET 1 ~Changed~
"""


def write(folder, files):
    backup.write_files(folder, files)


def game_with(*setups):
    def make(folder):
        sample.write(folder)
        write(folder, {"setup-other.tp2": OTHER_TP2, "other/other.txt": "other\n"})
        for s in setups:
            s(folder)
    return make


STOPPED_TP2 = """BACKUP ~stopped/backup~
AUTHOR ~stopped@example.org~
BEGIN ~Stopped~
COPY ~stopped/made.txt~ ~override~
COPY_EXISTING ~sw1h02.itm~ ~override~ WRITE_LONG 0x34 1
"""


def stopped_install(folder):
    """Component 0 of SETUP-STOPPED.TP2 stopped half-way: it changed the sword
    (an override file that was there before), made a note and a temporary
    file."""
    write(folder, {"override/sw1h02.itm": CHANGED_SWORD, "override/made.txt": "made\n",
                   STRAY_TEMP: "half written", "setup-stopped.tp2": STOPPED_TP2})
    backup.write_folder(folder, "stopped/backup", 0,
                        [("override/sw1h02.itm", ORIGINAL_SWORD), ("override/made.txt", None)])
    write(folder, {"Quenk.journal": journal.journal(
        journal.installing("SETUP-STOPPED.TP2", "stopped/backup", 0))})


def stopped_uninstall(folder):
    """Component 0 of SETUP-STOPPED.TP2 is installed; its uninstall stopped
    after putting the sword back (the copy is still there) but before the
    note went."""
    write(folder, {"override/made.txt": "made\n", "setup-stopped.tp2": STOPPED_TP2,
                   "Quenk.log": tp2log.log([("SETUP-STOPPED.TP2", 0, 0, "Stopped")])})
    backup.write_folder(folder, "stopped/backup", 0,
                        [("override/sw1h02.itm", ORIGINAL_SWORD), ("override/made.txt", None)])
    write(folder, {"Quenk.journal": journal.journal(
        journal.uninstalling("SETUP-STOPPED.TP2", "stopped/backup", 0))})


def removed_for_a_while(folder):
    """A stopped run had removed component 1 of SETUP-X.TP2 so that something
    older could go; the log keeps it as temporarily uninstalled."""
    write(folder, {"setup-x.tp2": X_TP2, "x/x0.txt": "x0\n", "x/x1.txt": "x1\n",
                   "override/x0.txt": "x0\n",
                   "Quenk.log": tp2log.log([("SETUP-X.TP2", 0, 0, "First X"),
                                            ("SETUP-X.TP2", 0, 1, "Second X", "temporarily")])})
    backup.write_folder(folder, "x/backup", 0, [("override/x0.txt", None)])


def stopped_cleanup(folder):
    """An uninstall of SETUP-STOPPED.TP2 component 0 stopped by an earlier
    version once every file was back, in its cleanup phase: the sword's copy
    is deleted already, its line still in the list."""
    write(folder, {"setup-stopped.tp2": STOPPED_TP2,
                   "Quenk.log": tp2log.log([("SETUP-STOPPED.TP2", 0, 0, "Stopped")])})
    backup.write_folder(folder, "stopped/backup", 0,
                        [("override/sw1h02.itm", None), ("override/made.txt", None)])
    write(folder, {"Quenk.journal": journal.journal(
        journal.uninstalling("SETUP-STOPPED.TP2", "stopped/backup", 0, phase="cleanup"))})


def stopped_after_emptying(folder):
    """A rollback of SETUP-STOPPED.TP2 component 0 stopped once every file
    was back and its list emptied: only copies nothing refers to are left."""
    write(folder, {"setup-stopped.tp2": STOPPED_TP2})
    backup.write_folder(folder, "stopped/backup", 0, raw_list=b"",
                        copies={"sw1h02.itm": CHANGED_SWORD, "made.txt": "made\n"})
    write(folder, {"Quenk.journal": journal.journal(
        journal.installing("SETUP-STOPPED.TP2", "stopped/backup", 0))})


def strings_installed(folder):
    """SETUP-STR.TP2 component 0 is installed: it changed string 1 of both
    tables and made a file."""
    g = sample.game()
    g.dialog[1] = tlk.entry("Changed")
    g.dialogf[1] = tlk.entry("Changed")
    g.write(folder)
    write(folder, {"setup-str.tp2": STR_TP2, "str/str.txt": "s\n", "override/str.txt": "s\n",
                   "Quenk.log": tp2log.log([("SETUP-STR.TP2", 0, 0, "Strings")])})
    backup.write_folder(folder, "str/backup", 0, [("override/str.txt", None)])
    old = tlk.entry("Long Sword")
    write(folder, {"str/backup/0/UNSETSTR.0": backup.strset_record([(1, old, old)])})


MOVED_TP2 = """BACKUP ~moved/backup~
AUTHOR ~moved@example.org~
BEGIN ~First~
COPY ~moved/made.txt~ ~override/first.txt~
BEGIN ~Second~
COPY ~moved/made.txt~ ~override~
COPY_EXISTING ~sw1h02.itm~ ~override~ WRITE_LONG 0x34 1
"""

MOVED_JOURNAL = journal.journal(journal.installing("MOVED/SETUP-MOVED.TP2", "moved/backup", 1))


def moved_away(folder):
    """Component 1 of MOVED/SETUP-MOVED.TP2 stopped half-way (the sword
    changed, a note made), then the player renamed the mod's folder, its
    backups and TP2 file inside, to moved-away."""
    write(folder, {"override/sw1h02.itm": CHANGED_SWORD, "override/made.txt": "made\n",
                   "moved-away/setup-moved.tp2": MOVED_TP2, "moved-away/made.txt": "made\n"})
    backup.write_folder(folder, "moved-away/backup", 1,
                        [("override/sw1h02.itm", ORIGINAL_SWORD), ("override/made.txt", None)])
    write(folder, {"Quenk.journal": MOVED_JOURNAL})


def in_the_way(folder):
    """The stopped installation of SETUP-STOPPED.TP2, with a folder where the
    sword must be put back."""
    stopped_install(folder)
    os.remove(os.path.join(folder, "override", "sw1h02.itm"))
    write(folder, {"override/sw1h02.itm/keep.txt": "the player's\n"})


SELF_TP2 = """BACKUP ~self/backup~
AUTHOR ~self@example.org~
BEGIN ~Self~
COPY ~self/note.txt~ ~override/self.txt~
COPY_EXISTING ~sw1h02.itm~ ~override~ WRITE_LONG 0x34 1
INCLUDE ~self/self.tpa~
BEGIN ~Later~
COPY ~self/note.txt~ ~override/later.txt~
"""
# A file that includes itself, plainly or under a condition; its uninstall
# command comes after the include, so a walk that ends at the limit runs none.
SELF_INCLUDES = [
    ("plainly", "INCLUDE ~self/self.tpa~\nAT_UNINSTALL ~touch walked.txt~\n"),
    ("under a condition",
     "ACTION_IF 1 THEN BEGIN INCLUDE ~self/self.tpa~ END\nAT_UNINSTALL ~touch walked.txt~\n"),
]
TOO_DEEP = ("Failure(\"actions nested more than 1000 deep (a macro or an included file that "
            "calls itself?)\")")


def self_including(tpa):
    def make(folder):
        sample.write(folder)
        write(folder, {"setup-self.tp2": SELF_TP2, "self/self.tpa": tpa, "self/note.txt": "n\n"})
    return make


def self_including_stopped(folder):
    """A run of the mod above stopped while its first component ran (a run of
    an earlier version died in the rollback's walk and left this)."""
    self_including(SELF_INCLUDES[0][1])(folder)
    write(folder, {"setup-other.tp2": OTHER_TP2, "other/other.txt": "other\n",
                   "override/sw1h02.itm": CHANGED_SWORD, "override/self.txt": "n\n"})
    backup.write_folder(folder, "self/backup", 0,
                        [("override/self.txt", None), ("override/sw1h02.itm", ORIGINAL_SWORD)])
    write(folder, {"Quenk.journal": journal.journal(
        journal.installing("SETUP-SELF.TP2", "self/backup", 0))})


def without_backups(folder):
    """SETUP-OTHER.TP2 component 0 is installed, but its backup folder was
    deleted by hand."""
    write(folder, {"override/other.txt": "other\n",
                   "Quenk.log": tp2log.log([("SETUP-OTHER.TP2", 0, 0, "Other")])})


def rerun(folder, proc, drop=()):
    """The program run again in folder with the same words (without the
    environment variables drop names)."""
    env = dict(os.environ, TERM="xterm")
    for name in drop:
        env.pop(name, None)
    p = subprocess.run(proc.args, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    return p.returncode, p.stdout.decode("latin-1")


def read(folder, path):
    with open(os.path.join(folder, path), "rb") as f:
        return f.read()


def finished_once_back(put_back, which):
    """A check: once put_back(folder) mends what was in the way, the next run
    finishes the work first and installs Other."""
    def check(folder, proc):
        put_back(folder)
        status, out = rerun(folder, proc)
        done = "Finished what a stopped run left undone: rolled back [%s] component " % which
        assert status == 0 and done in out and "Installing [Other]" in out, out
        assert read(folder, "override/sw1h02.itm") == ORIGINAL_SWORD
        for gone in ("override/made.txt", "Quenk.journal"):
            assert not os.path.exists(os.path.join(folder, gone)), gone
    return check


def uninstalled_by_the_next_run(folder, proc):
    status, out = rerun(folder, proc, drop=["QUENK_FAULT_AFTER"])
    assert status == 0 and "a stopped run" not in out, out
    assert b"\n~SETUP-OTHER.TP2~" not in read(folder, "Quenk.log"), out


def contains(*parts):
    return lambda data: all(p in data for p in parts)


STRAPP = ["--strapp", "Brand new", "--tlkout", "dialog.tlk"]


def table_save_broken_everywhere():
    """A program step, and the check of what it saw: the save of a new string
    into dialog.tlk, run from the old table again and again, failed (as on a
    full disk) at its first file operation, then its second, and so on, then
    stopped after each (as a kill would), until a run ends by itself. A
    failed run leaves the old table and no temporary file; a stopped one the
    old table or the new one, whole."""
    seen = []

    def program(folder, quenk):
        seen.clear()
        old = read(folder, "dialog.tlk")
        for fault in ("QUENK_FAULT_FAIL", "QUENK_FAULT_AFTER"):
            for n in range(1, 50):
                with open(os.path.join(folder, "dialog.tlk"), "wb") as f:
                    f.write(old)
                env = dict(os.environ, TERM="xterm", **{fault: str(n)})
                p = subprocess.run([quenk] + STRAPP, cwd=folder, env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, timeout=120)
                temps = [t for t in os.listdir(folder) if t.startswith(".quenk-tmp-")]
                seen.append((fault, n, p.returncode, read(folder, "dialog.tlk"), temps))
                if p.returncode == 0:
                    break
        seen.append(old)
        # The case's own run saves from the old table too.
        with open(os.path.join(folder, "dialog.tlk"), "wb") as f:
            f.write(old)
        return quenk

    def check(folder, proc):
        old = seen.pop()
        new = read(folder, "dialog.tlk")
        assert old != new and b"Brand new" in new
        for fault, n, status, table, temps in seen:
            where = "%s=%d" % (fault, n)
            assert table in (old, new), where + ": dialog.tlk is neither table"
            if fault == "QUENK_FAULT_FAIL":
                assert status in (0, 1), where
                assert status == 0 or (table == old and not temps), where
        assert seen[-1][2] == 0 and seen[-1][3] == new, "the sweep never ended by itself"
    return program, check


YES_OTHER = ["--yes", "--tlkout", "dialog.tlk", "setup-other.tp2"]
BROKEN_LOG = tp2log.log([("SETUP-A.TP2", 0, 0, "A")]) + b"~SETUP-A.TP2~ #0 oops #1\n"

CASES = [
    dict(name="a stopped installation is rolled back before anything else, in one line",
         game=game_with(stopped_install), args=YES_OTHER,
         stdout_has=["Finished what a stopped run left undone: rolled back [SETUP-STOPPED.TP2] "
                     "component 0.\n",
                     "Installing [Other]\n", "SUCCESSFULLY INSTALLED [Other]\n"],
         files={"override/sw1h02.itm": ORIGINAL_SWORD, "override/made.txt": None,
                STRAY_TEMP: None, "Quenk.journal": None, "Quenk.lock": None,
                "stopped/backup/0/UNINSTALL.0": None, "stopped/backup/0/sw1h02.itm": None,
                "override/other.txt": b"other\n",
                "Quenk.log": contains(b"~SETUP-OTHER.TP2~ #0 #0 // Other\n")}),
    dict(name="a stopped uninstall is finished and the log says so",
         game=game_with(stopped_uninstall), args=YES_OTHER,
         stdout_has=["Finished what a stopped run left undone: uninstalled [SETUP-STOPPED.TP2] "
                     "component 0.\n", "Installing [Other]\n"],
         files={"override/sw1h02.itm": ORIGINAL_SWORD, "override/made.txt": None,
                "Quenk.journal": None, "stopped/backup/0/UNINSTALL.0": None,
                "stopped/backup/0/sw1h02.itm": None,
                "Quenk.log": contains(b"// Recently Uninstalled: ~SETUP-STOPPED.TP2~ #0 #0",
                                      b"\n~SETUP-OTHER.TP2~ #0 #0 // Other\n")}),
    dict(name="a stopped uninstall in its cleanup phase only deletes what is left",
         game=game_with(stopped_cleanup), args=YES_OTHER,
         stdout_has=["Finished what a stopped run left undone: uninstalled [SETUP-STOPPED.TP2] "
                     "component 0.\n", "Installing [Other]\n"],
         stdout_lacks=["Deleting [override/sw1h02.itm]"],
         files={"override/sw1h02.itm": ORIGINAL_SWORD, "Quenk.journal": None,
                "stopped/backup/0/UNINSTALL.0": None,
                "Quenk.log": contains(b"// Recently Uninstalled: ~SETUP-STOPPED.TP2~ #0 #0")}),
    dict(name="a stopped rollback whose list was emptied deletes the copies left and nothing else",
         game=game_with(stopped_after_emptying), args=YES_OTHER,
         stdout_has=["Finished what a stopped run left undone: rolled back [SETUP-STOPPED.TP2] "
                     "component 0.\n", "Installing [Other]\n"],
         files={"override/sw1h02.itm": ORIGINAL_SWORD, "override/made.txt": None,
                "Quenk.journal": None, "stopped/backup/0/UNINSTALL.0": None,
                "stopped/backup/0/sw1h02.itm": None, "stopped/backup/0/made.txt": None}),
    dict(name="a component a stopped run removed for a while is installed again",
         game=game_with(removed_for_a_while), args=YES_OTHER,
         stdout_has=["Installing [Other]\n", "Re-Installing [SETUP-X.TP2] component  1",
                     "Installing [Second X]\n"],
         files={"override/x1.txt": b"x1\n",
                "Quenk.log": contains(b"\n~SETUP-X.TP2~ #0 #0 // First X\n",
                                      b"\n~SETUP-X.TP2~ #0 #1 // Second X\n")}),
    dict(name="uninstalling everything after a stopped run removed a component for a while "
              "removes that one for good too",
         game=game_with(removed_for_a_while), args=["--uninstall", "setup-x.tp2"],
         files={"override/x0.txt": None, "override/x1.txt": None,
                "Quenk.log": lambda b: b"\n~SETUP-X" not in b
                and b"Temporarily" not in b}),
    dict(name="an unreadable Quenk.log stops the run and stays as it was",
         game=game_with(lambda f: write(f, {"Quenk.log": BROKEN_LOG})), args=YES_OTHER,
         status=1,
         stdout_has=["ERROR: [Quenk.log] cannot be read: Parsing.Parse_error\n",
                     "nothing is installed or uninstalled while it cannot be read",
                     "FATAL ERROR: Failure(\"Quenk.log cannot be read\")\n"],
         stdout_lacks=["Installing [Other]"],
         files={"Quenk.log": BROKEN_LOG, "override/other.txt": None, "Quenk.lock": None}),
] + [
    dict(name="a journal %s stops the run and stays as it was" % what,
         game=game_with(lambda f, text=text: write(f, {"Quenk.journal": text})), args=YES_OTHER,
         status=1,
         stdout_has=["ERROR: Failure(\"[Quenk.journal] cannot be read: %s\")\n" % why,
                     "nothing is installed or uninstalled while it cannot be read. Mend it, or "
                     "move it out of the game folder to go on without it: the work it names is "
                     "then given up, and what that work changed stays as it is.\n"],
         stdout_lacks=["Installing [Other]"],
         files={"Quenk.journal": text, "override/other.txt": None, "Quenk.lock": None})
    for what, text, why in [
        ("of another version", b"version 9\n", "it is not a journal of this version"),
        # The file goes with its last entry: one without entries was cut.
        ("cut to its header lines", journal.HEAD, "it names no work (it was cut short)"),
        ("left empty", b"", "it has no version line"),
        ("cut in a line", journal.HEAD + b"installing SETUP-A.TP2 a/ba",
         "its last line is cut short"),
        ("naming an empty backup folder", journal.HEAD + b"installing SETUP-A.TP2  0 files logged\n",
         "an empty backup folder"),
    ]
] + [
    dict(name="a stopped installation whose mod folder was moved away is kept, saying what it "
              "needs, and finished once the folder is back",
         game=game_with(moved_away), args=YES_OTHER, status=1,
         stdout_has=["ERROR: a stopped run left [MOVED/SETUP-MOVED.TP2] component 1 half "
                     "installed, and this run cannot finish it:\n"
                     "  the folder [moved/backup/1] (the backups of the files it changed) is not "
                     "there\n"
                     "  its TP2 file [MOVED/SETUP-MOVED.TP2] (for its uninstall commands) is not "
                     "there\n"
                     "Nothing is installed or uninstalled in this game folder until it is "
                     "finished. Put the mod's folder back where it was and run again: the next "
                     "run finishes this work first. Or move [Quenk.journal] out of the game "
                     "folder to go on without it: what [MOVED/SETUP-MOVED.TP2] component 1 "
                     "changed then stays as it is, and no uninstall takes it back.\n",
                     "FATAL ERROR: Failure(\"the work of a stopped run could not be finished\")\n"],
         stdout_lacks=["Finished", "Installing [Other]"],
         files={"override/sw1h02.itm": CHANGED_SWORD, "override/made.txt": b"made\n",
                "Quenk.journal": MOVED_JOURNAL, "override/other.txt": None, "Quenk.lock": None},
         check=finished_once_back(
             lambda f: os.rename(os.path.join(f, "moved-away"), os.path.join(f, "moved")),
             "MOVED/SETUP-MOVED.TP2")),
    dict(name="a file a stopped run's work cannot put back is named with the system's reason and "
              "what the player can do, and the work is finished once it is mended",
         game=game_with(in_the_way), args=YES_OTHER, status=1,
         stdout_has=["ERROR: a stopped run left [SETUP-STOPPED.TP2] component 0 half installed, "
                     "and this run cannot finish it:\n"
                     "  [override/sw1h02.itm] cannot be put back: Is a directory\n"
                     "Nothing is installed or uninstalled in this game folder until it is "
                     "finished. Mend what is named above (free some space, or make the file "
                     "writable) and run again: the next run finishes this work first. Or move "
                     "[Quenk.journal] out of the game folder to go on without it: what "
                     "[SETUP-STOPPED.TP2] component 0 changed then stays as it is, and no "
                     "uninstall takes it back.\n"],
         stdout_lacks=["Finished", "Installing [Other]"],
         files={"override/sw1h02.itm/keep.txt": b"the player's\n",
                "stopped/backup/0/sw1h02.itm": ORIGINAL_SWORD,
                "stopped/backup/0/UNINSTALL.0": contains(b"override/sw1h02.itm\n"),
                "Quenk.journal": contains(b"installing SETUP-STOPPED.TP2 stopped/backup 0 files"),
                "override/other.txt": None},
         check=finished_once_back(
             lambda f: shutil.rmtree(os.path.join(f, "override", "sw1h02.itm")),
             "SETUP-STOPPED.TP2")),
] + [
    dict(name="a component whose action file includes itself %s is rolled back: its uninstall "
              "commands stop at the same depth, and the next component installs" % how,
         game=self_including(tpa), args=["--yes", "setup-self.tp2"], status=1,
         stdout_has=["ERROR Installing [Self], rolling back to previous state\n",
                     "Error Uninstalling [setup-self.tp2] component 0:\n%s\n" % TOO_DEEP,
                     "Installing [Later]\n", "SUCCESSFULLY INSTALLED [Later]\n"],
         files={"override/sw1h02.itm": ORIGINAL_SWORD, "override/self.txt": None,
                "override/later.txt": b"n\n", "walked.txt": None, "Quenk.journal": None,
                "Quenk.log": lambda b: b"#0 #0" not in b and b"#0 #1 // Later" in b})
    for how, tpa in SELF_INCLUDES
] + [
    dict(name="a stopped component whose action file includes itself is rolled back by the next "
              "run, which says its uninstall commands stopped",
         game=self_including_stopped, args=YES_OTHER,
         stdout_has=["WARNING: not every uninstall command of [SETUP-SELF.TP2] component 0 was "
                     "run: %s\n" % TOO_DEEP,
                     "Finished what a stopped run left undone: rolled back [SETUP-SELF.TP2] "
                     "component 0.\n", "Installing [Other]\n"],
         files={"override/sw1h02.itm": ORIGINAL_SWORD, "override/self.txt": None,
                "Quenk.journal": None, "self/backup/0/UNINSTALL.0": None}),
    dict(name="an uninstall of a component whose backup folder is gone journals nothing, so a "
              "stop leaves nothing for the next run to wait for",
         game=game_with(without_backups), args=["--uninstall", "setup-other.tp2"],
         env={"QUENK_FAULT_AFTER": "2"}, status=86,
         files={"Quenk.journal": None, "override/other.txt": b"other\n"},
         check=lambda folder, proc: uninstalled_by_the_next_run(folder, proc)),

    dict(name="uninstalling string changes without --tlkout is refused before anything changes",
         game=strings_installed, args=["--uninstall", "setup-str.tp2"], status=1,
         stdout_has=["ERROR: uninstalling [SETUP-STR.TP2] component 0 would put back strings of "
                     "dialog.tlk that this run does not save: nothing is uninstalled. Add "
                     "'--tlkout dialog.tlk'"],
         files={"override/str.txt": b"s\n", "str/backup/0/UNSETSTR.0": contains(b"QUENKSTR"),
                "str/backup/0/UNINSTALL.0": b"override/str.txt\n",
                "Quenk.log": contains(b"\n~SETUP-STR.TP2~ #0 #0 // Strings\n"),
                "dialog.tlk": contains(b"Changed")}),
    dict(name="with --tlkout and --ftlkout the same uninstall puts the strings back",
         game=strings_installed,
         args=["--uninstall", "--tlkout", "dialog.tlk", "--ftlkout", "dialogf.tlk",
               "setup-str.tp2"],
         files={"override/str.txt": None, "str/backup/0/UNSETSTR.0": None,
                "dialog.tlk": tlk.tlk(sample.game().dialog)}),
]

_program, _check = table_save_broken_everywhere()
CASES.append(
    dict(name="a string table's save failed or stopped at any of its file operations leaves the "
              "old table whole, or the new one", game=sample.write, program=_program,
         args=STRAPP, check=_check, stdout_has=["[dialog.tlk] created, "]))

