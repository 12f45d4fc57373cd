"""What a stopped run leaves, and the next run putting it right: the game
folders here are written by the fixture writer in the state a run killed in
the middle leaves (the journal, an uninstall list and its copies, game files
half changed), so the program's reader is checked against the layout, not
against its own writer. Also the refusals that keep installed components
undoable: an unreadable log or journal, and strings that would be put back
into tables the run does not save."""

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


def stopped_install(folder):
    """Component 0 of SETUP-STOPPED.TP2 stopped half-way: it changed the sword
    (an override file that was there before), made a note and a temporary
    file, and its TP2 file is gone."""
    write(folder, {"override/sw1h02.itm": CHANGED_SWORD, "override/made.txt": "made\n",
                   STRAY_TEMP: "half written"})
    backup.write_folder(folder, "stopped/backup", 0,
                        [("override/sw1h02.itm", ORIGINAL_SWORD), ("override/made.txt", None)])
    write(folder, {"Quenk.journal": journal.journal(
        journal.installing("SETUP-STOPPED.TP2", "stopped/backup", 0))})


def stopped_uninstall(folder):
    """Component 0 of SETUP-STOPPED.TP2 is installed; its uninstall stopped
    after putting the sword back (the copy is still there) but before the
    note went."""
    write(folder, {"override/made.txt": "made\n",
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
    write(folder, {"Quenk.log": tp2log.log([("SETUP-STOPPED.TP2", 0, 0, "Stopped")])})
    backup.write_folder(folder, "stopped/backup", 0,
                        [("override/sw1h02.itm", None), ("override/made.txt", None)])
    write(folder, {"Quenk.journal": journal.journal(
        journal.uninstalling("SETUP-STOPPED.TP2", "stopped/backup", 0, phase="cleanup"))})


def stopped_after_emptying(folder):
    """A rollback of SETUP-STOPPED.TP2 component 0 stopped once every file
    was back and its list emptied: only copies nothing refers to are left."""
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


def contains(*parts):
    return lambda data: all(p in data for p in parts)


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
    dict(name="an unreadable journal stops the run and stays as it was",
         game=game_with(lambda f: write(f, {"Quenk.journal": b"version 9\n"})), args=YES_OTHER,
         status=1,
         stdout_has=["ERROR: Failure(\"[Quenk.journal] cannot be read: it is not a journal of "
                     "this version\")\n"],
         stdout_lacks=["Installing [Other]"],
         files={"Quenk.journal": b"version 9\n", "override/other.txt": None}),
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
