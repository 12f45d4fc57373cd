"""Where the installer's writes go and where the uninstaller finds them, with
the real program: a game folder spelled as a copy from Windows may be (the
folder Override/, its file in upper case) while the mod writes override/ in
lower case, through an uninstall, a second installation, a rollback and the
recovery after a stop; writes that would leave the game folder (a name that
climbs out of it, a link leading out of it) refused whichever action makes
them, and lists edited to name such a file left alone; links inside the game
kept as links."""
import hashlib
import os
import subprocess
import tempfile

from quenkfix import backup, sample, tp2log

ORIGINAL_SWORD = sample.game().override["override/sw1h02.itm"]
# The first byte patched: the size stays, so the restore compares contents.
PATCHED_SWORD = b"A" + ORIGINAL_SWORD[1:]

PATCH_TP2 = """BACKUP ~m/backup~
AUTHOR ~m@example.org~
BEGIN ~Patch~
COPY_EXISTING ~sw1h02.itm~ ~override~ WRITE_BYTE 0 0x41
COPY ~m/note.txt~ ~override~
BEGIN ~Broken~
COPY_EXISTING ~sw1h02.itm~ ~override~ WRITE_LONG 0x34 7
COPY ~m/broken.txt~ ~override~
FAIL ~on purpose~
"""


def mixed_case_game(folder):
    """The sample game with its override folder spelled Override/ and the
    sword in upper case, and the mod writing them in lower case."""
    sample.write(folder)
    os.rename(os.path.join(folder, "override"), os.path.join(folder, "Override"))
    os.rename(os.path.join(folder, "Override", "sw1h02.itm"),
              os.path.join(folder, "Override", "SW1H02.ITM"))
    backup.write_files(folder, {"setup-m.tp2": PATCH_TP2, "m/note.txt": "a note\n",
                                "m/broken.txt": "never stays\n"})


def digests(folder):
    out = {}
    for root, _, names in os.walk(folder):
        for n in names:
            p = os.path.join(root, n)
            with open(p, "rb") as f:
                out[os.path.relpath(p, folder)] = hashlib.sha256(f.read()).hexdigest()
    return out


def contents(folder, rel):
    """The bytes of a file, or None when there is none."""
    try:
        with open(os.path.join(folder, rel), "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def as_written_by(game):
    """A check: the game folder holds what game wrote, byte for byte and in its
    spelling, and besides that only the log and the mod's ARGS and READLN
    records."""
    def check(folder, result):
        with tempfile.TemporaryDirectory() as ref:
            game(ref)
            before = digests(ref)
        now = digests(folder)
        for rel, d in before.items():
            assert now.get(rel) == d, "missing or changed: " + rel
        for rel in now:
            parts = rel.split(os.sep)
            record = len(parts) == 4 and parts[:2] == ["m", "backup"] and \
                parts[3].split(".")[0] in ("ARGS", "READLN")
            assert rel in before or rel == "Quenk.log" or record, "stray: " + rel
    return check


def quenk_runs(*steps):
    """A program step: quenk runs each list of words in turn in the folder
    before the case's own run."""
    def program(folder, quenk):
        for words in steps:
            subprocess.run([quenk] + words, cwd=folder, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return quenk
    return program


def stopped_when(words, done):
    """A program step: quenk runs words stopped after its first file operation,
    then after its second, and so on (QUENK_FAULT_AFTER, as a kill would),
    until done(folder) holds after a stopped run; the case's own run finds
    what that one left. A run that is not stopped (it ended, or refused to
    start) ends the steps, and the case's checks tell what is wrong."""
    def program(folder, quenk):
        for n in range(1, 200):
            env = dict(os.environ, QUENK_FAULT_AFTER=str(n))
            p = subprocess.run([quenk] + words, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if p.returncode != 86 or done(folder):
                break
        return quenk
    return program


def sword_holds(data):
    return lambda folder: contents(folder, "Override/SW1H02.ITM") == data


def installed_then_stopped(words, done):
    """The mod installed, then words stopped as soon as done holds."""
    stop = stopped_when(words, done)

    def program(folder, quenk):
        subprocess.run([quenk, "--yes", "setup-m.tp2"], cwd=folder, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return stop(folder, quenk)
    return program


def sword_is(data):
    return {"Override/SW1H02.ITM": data, "override": None}


def outside_tables(folder):
    """Tables outside the game folder: APPEND and APPEND_COL read their name
    from the game folder and write override/<name>, so a name climbing two
    folders up is read beside the game's parent folder and written beside the
    game; APPEND_OUTER reads and writes its name as it is."""
    sample.write(folder)
    tmp = os.path.dirname(folder)
    up = "../../" + os.path.basename(tmp) + "/R/A9.TXT"
    backup.write_files(tmp, {"R/A9.TXT": "a b\r\nc d\r\n",
                             os.path.basename(tmp) + "/R/A9.TXT": "a b\r\nc d\r\n"})
    backup.write_files(folder, {"setup-out.tp2": "BACKUP ~out/backup~\nAUTHOR ~out~\n"
                                "BEGIN ~Append~\nAPPEND ~%s~ ~line~\n"
                                "BEGIN ~Append outer~\nAPPEND_OUTER ~../R/A9.TXT~ ~line~\n"
                                "BEGIN ~Column~\nAPPEND_COL ~%s~ ~x y~\n"
                                "BEGIN ~Inside~\nAPPEND ~kitlist.2da~ ~line~\n" % (up, up)})


def outside_unchanged(folder, result):
    tmp = os.path.dirname(folder)
    for rel in ("R/A9.TXT", os.path.basename(tmp) + "/R/A9.TXT"):
        assert contents(tmp, rel) == b"a b\r\nc d\r\n", rel + " changed"
    log = contents(folder, "Quenk.log") or b""
    assert b"#0 #3" in log and b"#0 #0" not in log and b"#0 #1" not in log and \
        b"#0 #2" not in log, log


# Links in override/: one dangling out of the game, one dangling inside it,
# one to a file inside it.
LINKS_TP2 = """BACKUP ~l/backup~
AUTHOR ~l@example.org~
BEGIN ~Out~
COPY ~l/x.itm~ ~override/DANG.ITM~
BEGIN ~In~
COPY ~l/x.itm~ ~override/INSIDE.ITM~
COPY ~l/x.itm~ ~override/LINKED.ITM~
"""


def linked_game(folder):
    sample.write(folder)
    tmp = os.path.dirname(folder)
    os.makedirs(os.path.join(tmp, "outside"))
    backup.write_files(folder, {"setup-l.tp2": LINKS_TP2, "l/x.itm": "new item",
                                "shared/linked.itm": "player's item"})
    os.symlink(os.path.join(tmp, "outside", "dang.itm"),
               os.path.join(folder, "override", "DANG.ITM"))
    os.symlink("../shared/inside.itm", os.path.join(folder, "override", "INSIDE.ITM"))
    os.symlink("../shared/linked.itm", os.path.join(folder, "override", "LINKED.ITM"))


def links_as_before(folder):
    tmp = os.path.dirname(folder)
    for name, target in (("DANG.ITM", os.path.join(tmp, "outside", "dang.itm")),
                         ("INSIDE.ITM", "../shared/inside.itm"),
                         ("LINKED.ITM", "../shared/linked.itm")):
        path = os.path.join(folder, "override", name)
        assert os.path.islink(path) and os.readlink(path) == target, name + " is no link"
    assert not os.path.lexists(os.path.join(tmp, "outside", "dang.itm")), "made outside"


def links_installed(folder, result):
    links_as_before(folder)
    assert contents(folder, "shared/inside.itm") == b"new item"
    assert contents(folder, "shared/linked.itm") == b"new item"


def links_uninstalled(folder, result):
    links_as_before(folder)
    assert not os.path.exists(os.path.join(folder, "shared", "inside.itm")), "made file stays"
    assert contents(folder, "shared/linked.itm") == b"player's item"


# An installed component whose list was edited to name files outside the game.
EDITED_TP2 = """BACKUP ~e/backup~
AUTHOR ~e@example.org~
BEGIN ~Edited~
COPY ~e/note.txt~ ~override~
"""


def edited_list(folder):
    sample.write(folder)
    tmp = os.path.dirname(folder)
    backup.write_files(tmp, {"victim.txt": "the player's\n", "victim2.txt": "also the player's\n"})
    backup.write_files(folder, {"setup-e.tp2": EDITED_TP2, "e/note.txt": "note\n",
                                "override/note.txt": "note\n",
                                "Quenk.log": tp2log.log([("SETUP-E.TP2", 0, 0, "Edited")])})
    lines = [b"override/note.txt", b"../victim.txt",
             os.path.join(tmp, "victim2.txt").encode() + b"\tvictim2.txt"]
    backup.write_folder(folder, "e/backup", 0, raw_list=b"".join(l + b"\n" for l in lines),
                        copies={"victim2.txt": "overwritten\n"})


def victims_unchanged(folder, result):
    tmp = os.path.dirname(folder)
    assert contents(tmp, "victim.txt") == b"the player's\n"
    assert contents(tmp, "victim2.txt") == b"also the player's\n"


def absolute_inside(folder):
    """A destination written as an absolute path below the game folder."""
    sample.write(folder)
    backup.write_files(folder, {
        "setup-a.tp2": "BACKUP ~a/backup~\nAUTHOR ~a~\nBEGIN ~Absolute~\n"
                       "COPY ~a/note.txt~ ~%s/override/abs.txt~\n"
                       "STRING_SET 1 ~Changed~\n" % folder,
        "a/note.txt": "note\n"})


CASES = [
    dict(name="uninstall finds a file the mod spells in another case, in Override/",
         game=mixed_case_game, program=quenk_runs(["--yes", "setup-m.tp2"]),
         args=["--uninstall", "setup-m.tp2"],
         stdout_has=["Uninstalled      2 files for [SETUP-M.TP2] component 0."],
         stdout_lacks=["ERROR"], files=sword_is(ORIGINAL_SWORD),
         check=as_written_by(mixed_case_game)),
    dict(name="a second --yes puts the mixed-case file back before installing again",
         game=mixed_case_game, program=quenk_runs(["--yes", "setup-m.tp2"]),
         args=["--yes", "setup-m.tp2"], status=1,
         stdout_has=["Uninstalled      2 files for [SETUP-M.TP2] component 0.",
                     "SUCCESSFULLY INSTALLED [Patch]"],
         stdout_lacks=["cannot put back"],
         files=dict(sword_is(PATCHED_SWORD), **{"m/backup/0/sw1h02.itm": ORIGINAL_SWORD,
                                                "Quenk.journal": None})),
    dict(name="the rollback of a failed component puts the mixed-case file back",
         game=mixed_case_game, args=["--yes", "setup-m.tp2"], status=1,
         stdout_has=["ERROR Installing [Broken], rolling back to previous state",
                     "Uninstalled      2 files for [setup-m.tp2] component 1."],
         stdout_lacks=["cannot put back"],
         files=dict(sword_is(PATCHED_SWORD), **{"Override/broken.txt": None,
                                                "Quenk.journal": None})),
    dict(name="the next run rolls back a stopped install of a mixed-case file",
         game=mixed_case_game,
         program=stopped_when(["--yes", "setup-m.tp2"], sword_holds(PATCHED_SWORD)),
         args=["--uninstall", "setup-m.tp2"],
         stdout_has=["rolled back [SETUP-M.TP2] component 0"], stdout_lacks=["ERROR"],
         files=sword_is(ORIGINAL_SWORD), check=as_written_by(mixed_case_game)),
    dict(name="the next run finishes a stopped uninstall of a mixed-case file",
         game=mixed_case_game,
         program=installed_then_stopped(["--uninstall", "setup-m.tp2"],
                                        sword_holds(ORIGINAL_SWORD)),
         args=["--uninstall", "setup-m.tp2"], stdout_lacks=["ERROR"],
         files=sword_is(ORIGINAL_SWORD), check=as_written_by(mixed_case_game)),

    dict(name="APPEND and APPEND_COL refuse a table outside the game folder",
         game=outside_tables, args=["--yes", "setup-out.tp2"], status=1,
         stdout_has=[": destination outside the game folder\")",
                     "Automatically Skipping [Append] because of error.",
                     "Failure(\"../R/A9.TXT: destination outside the game folder\")",
                     "Automatically Skipping [Append outer] because of error.",
                     ": destination outside the game folder\")",
                     "Automatically Skipping [Column] because of error.",
                     "SUCCESSFULLY INSTALLED [Inside]"],
         files={"Quenk.journal": None}, check=outside_unchanged),
    dict(name="a link out of the game is refused; links inside stay links",
         game=linked_game, args=["--yes", "setup-l.tp2"], status=1,
         stdout_has=["ERROR: COPY ~l/x.itm~ ~override/DANG.ITM~ FAILED: destination is outside "
                     "the game folder\n",
                     "Automatically Skipping [Out] because of error.",
                     "SUCCESSFULLY INSTALLED [In]"],
         check=links_installed),
    dict(name="uninstalling through links deletes the file made and keeps the links",
         game=linked_game, program=quenk_runs(["--force-install", "1", "setup-l.tp2"]),
         args=["--uninstall", "setup-l.tp2"], stdout_lacks=["ERROR", "Unable"],
         check=links_uninstalled),
    dict(name="an edited list naming files outside the game leaves them alone",
         game=edited_list, args=["--uninstall", "setup-e.tp2"],
         stdout_has=["WARNING: [{tmp}/victim2.txt] is outside the game folder: left as it is\n",
                     "WARNING: [../victim.txt] is outside the game folder: left as it is\n",
                     "  Deleting [override/note.txt] (to restore original game condition)\n",
                     "Uninstalled      3 files for [SETUP-E.TP2] component 0."],
         files={"override/note.txt": None, "e/backup/0/UNINSTALL.0": None,
                "Quenk.journal": None},
         check=victims_unchanged),
    dict(name="an absolute destination below the game folder is inside it; string tables "
              "named on the command line go anywhere",
         game=absolute_inside,
         args=["--yes", "--tlkout", "{tmp}/dialog-out.tlk", "setup-a.tp2"],
         stdout_has=["SUCCESSFULLY INSTALLED [Absolute]"],
         files={"override/abs.txt": "note\n"},
         check=lambda folder, result: contents(os.path.dirname(folder), "dialog-out.tlk")),
]
