"""Installing TP2 mods into a game folder with the real program: the bundled
sample mod, a component that fails and is rolled back, the questions answered
from standard input, installation scripts that install, uninstall and
reinstall, D files compiled from the command line, standard input that runs
out in the middle of the questions, and a TP2 file without a usable backup
folder."""
import os
import shutil
import struct

from e2e_checks import both, files, ran_first
from quenkfix import sample, tlk

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE_MOD = os.path.join(HERE, "..", "..", "sample", "mod")


def sample_game(folder):
    sample.write(folder)


def with_sample_mod(folder):
    shutil.copytree(SAMPLE_MOD, folder, dirs_exist_ok=True)


def original(name):
    return sample.game().override[name]


def log_lines(*entries):
    head = ("// Log of Currently Installed Quenk Mods\n"
            "// The top of the file is the 'oldest' mod\n"
            "// ~TP2_File~ #language_number #component_number // "
            "[Subcomponent Name -> ] Component Name\n")
    return (head + "".join(entries)).encode()


def tlk_count(data):
    return struct.unpack_from("<I", data, 10)[0]


def dlg_counts(data):
    # states and transitions of a DLG V1.0
    return data[:8], struct.unpack_from("<I", data, 8)[0], struct.unpack_from("<I", data, 16)[0]


def price(data):
    return struct.unpack_from("<I", data, 0x34)[0]


# Two components: the first copies a note, the second changes the overriding
# sword, copies a second note and then fails.
ROLLBACK_TP2 = """BACKUP ~rb/backup~
AUTHOR ~rb@example.org~
BEGIN ~Note~
COPY ~rb/a.txt~ ~override~
BEGIN ~Broken~
COPY_EXISTING ~sw1h02.itm~ ~override~ WRITE_LONG 0x34 1
COPY ~rb/b.txt~ ~override~
FAIL ~boom~
"""

# Three plain components for the question and script cases.
THREE_TP2 = """BACKUP ~three/backup~
AUTHOR ~three@example.org~
BEGIN ~First~
COPY ~three/1.txt~ ~override~
BEGIN ~Second~
COPY ~three/2.txt~ ~override~
BEGIN ~Third~
COPY ~three/3.txt~ ~override~
"""
THREE = files(("setup-three.tp2", THREE_TP2), ("three/1.txt", "one\n"),
              ("three/2.txt", "two\n"), ("three/3.txt", "three\n"))


def setup_program(name):
    def program(folder, quenk):
        link = os.path.join(folder, name)
        os.symlink(quenk, link)
        return link
    return program


BACKED_UP_TP2 = """BACKUP ~bu/backup~
AUTHOR ~bu@example.org~
BEGIN ~Strings~
STRING_SET 1 ~Changed~
"""

# The first component changes a string and adds one, so the tables are saved
# after it; the second uses the changed text, which must get a string of its
# own: uninstalling the first puts the old text back.
SET_THEN_SAY_TP2 = """BACKUP ~ss/backup~
AUTHOR ~ss@example.org~
BEGIN ~Rename~
STRING_SET 1 ~Changed~
COPY_EXISTING ~sw1h01.itm~ ~override~ SAY 0x0c ~Fresh~
BEGIN ~Use~
COPY_EXISTING ~sw1h02.itm~ ~override~ SAY 0x0c ~Changed~
"""


def strref_at_0c(expected):
    return lambda b: struct.unpack_from("<I", b, 0x0c)[0] == expected


CASES = [
    dict(name="a text changed by STRING_SET in an earlier component of the run is not "
              "reused by a later one after the tables were saved",
         game=sample_game, setup=files(("setup-ss.tp2", SET_THEN_SAY_TP2), ("ss/keep", "")),
         args=["setup-ss.tp2", "--yes", "--tlkout", "dialog.tlk"],
         stdout_has=["[dialog.tlk] created, 12 string entries\n", "SUCCESSFULLY INSTALLED [Use]\n"],
         files={"override/sw1h01.itm": strref_at_0c(10),
                "override/sw1h02.itm": strref_at_0c(11)}),
    dict(name="--backup keeps the original string table when it is saved with a component "
         "and again at the end of the run", game=sample_game,
         setup=both(files(("setup-bu.tp2", BACKED_UP_TP2)),
                    lambda d: shutil.copy(os.path.join(d, "dialog.tlk"),
                                          os.path.join(d, "m.tlk")),
                    lambda d: os.mkdir(os.path.join(d, "bk"))),
         args=["--backup", "bk", "--yes", "setup-bu.tp2", "--tlkout", "dialog.tlk",
               "--tlkmerge", "m.tlk"],
         stdout_has=["SUCCESSFULLY INSTALLED [Strings]\n"],
         files={"bk/dialog.tlk": tlk.tlk(sample.game().dialog),
                "dialog.tlk": tlk.tlk(sample.game().dialog)}),
    dict(name="the sample mod installs its three components with --yes",
         game=sample_game, setup=with_sample_mod,
         args=["setup-samplemod.tp2", "--yes", "--tlkout", "dialog.tlk", "--ftlkout",
               "dialogf.tlk"],
         stdout_has=["Installing [Sharper long swords]\n",
                     "The long sword now costs 250 gold.\n",
                     "Installing [The guard talks about the library]\n",
                     "Installing [A sample kit]\n",
                     "Saving This Log:\n",
                     "[dialog.tlk] created, 13 string entries\n",
                     "SUCCESSFULLY INSTALLED [A sample kit]\n",
                     "SUCCESSFULLY INSTALLED [The guard talks about the library]\n",
                     "SUCCESSFULLY INSTALLED [Sharper long swords]\n"],
         files={
             "Quenk.log": log_lines(
                 "~SETUP-SAMPLEMOD.TP2~ #0 #0 // Sharper long swords\n",
                 "~SETUP-SAMPLEMOD.TP2~ #0 #1 // The guard talks about the library\n",
                 "~SETUP-SAMPLEMOD.TP2~ #0 #2 // A sample kit\n"),
             "override/sw1h01.itm": lambda b: price(b) == 250,
             "override/SAMPLEGU.dlg": lambda b: dlg_counts(b) == (b"DLG V1.0", 3, 5),
             "override/samplegx.bcs": lambda b: b.startswith(b"SC\n"),
             "override/kitlist.2da": lambda b: b"SAMPLEKIT" in b,
             "dialog.tlk": lambda b: tlk_count(b) == 13,
             "dialogf.tlk": lambda b: tlk_count(b) == 13,
             "samplemod/backup/0/UNINSTALL.0": lambda b: b"override/sw1h01.itm" in b,
         }),
    dict(name="a failing component is rolled back: its files restored, no log entry, status 1",
         game=sample_game,
         setup=files(("setup-rb.tp2", ROLLBACK_TP2), ("rb/a.txt", "a\n"), ("rb/b.txt", "b\n")),
         args=["setup-rb.tp2", "--yes"], status=1,
         stdout_has=["Installing [Note]\n", "Installing [Broken]\n", "FAILURE:\nboom\n",
                     "Stopping installation because of error.\n",
                     "ERROR Installing [Broken], rolling back to previous state\n",
                     "Automatically Skipping [Broken] because of error.\n",
                     "SUCCESSFULLY INSTALLED [Note]\n"],
         files={"override/a.txt": b"a\n", "override/b.txt": None,
                "override/sw1h02.itm": original("override/sw1h02.itm"),
                "Quenk.log": log_lines("~SETUP-RB.TP2~ #0 #0 // Note\n")}),
    dict(name="answers come from standard input; a bad answer asks again, any case is accepted",
         game=sample_game, setup=THREE, args=["setup-three.tp2"], stdin="x\ni\nn\nY\n\n",
         stdout_has=["Install Component [First]?\n[I]nstall, or [N]ot Install or [Q]uit? ",
                     "Install Component [First]?\n", "Installing [First]\n",
                     "Install Component [Second]?\n", "Skipping [Second]\n",
                     "Install Component [Third]?\n", "Installing [Third]\n"],
         files={"override/1.txt": b"one\n", "override/2.txt": None,
                "override/3.txt": b"three\n",
                "Quenk.log": log_lines("~SETUP-THREE.TP2~ #0 #0 // First\n",
                                       "~SETUP-THREE.TP2~ #0 #2 // Third\n")}),
    dict(name="a script installs two components, then uninstalls the older one: the newer "
              "one is removed for the while and put back when its turn comes",
         game=sample_game,
         setup=both(THREE, files(("s.txt", "setup-three.tp2 0 I 0 1 U 0\n"))),
         args=["--process-script", "s.txt"],
         stdout_has=["U 0\nI 1\nI 0\n", "Installing [First]\n", "Installing [Second]\n",
                     "Removing [First] (component #0)\n",
                     "Removing old installation of [Second] first ...\n",
                     "Installing [Second]\n"],
         files={"override/1.txt": None, "override/2.txt": b"two\n",
                "Quenk.log": lambda b: b.endswith(b"~SETUP-THREE.TP2~ #0 #1 // Second\n")
                and b"#0 #0" not in b.replace(b"Recently Uninstalled: ~SETUP-THREE.TP2~ #0 #0",
                                              b"")}),
    dict(name="a component removed for the while after its turn is put back by the "
              "re-install pass at the end of the file",
         game=sample_game,
         setup=both(THREE, files(("s.txt", "setup-three.tp2 0 I 1 0 U 1\n"))),
         args=["--process-script", "s.txt"],
         stdout_has=["Removing [Second] (component #1)\n",
                     "We must temporarily uninstall [SETUP-THREE.TP2] component 0\n",
                     "Re-Installing [SETUP-THREE.TP2] component  0 ~First~\n",
                     "Installing [First]\n"],
         files={"override/1.txt": b"one\n", "override/2.txt": None,
                "Quenk.log": lambda b: b.endswith(b"~SETUP-THREE.TP2~ #0 #0 // First\n")}),
    dict(name="a program named after the mod installs its TP2 file and saves the strings",
         game=sample_game, setup=with_sample_mod, program=setup_program("setup-samplemod"),
         stdin="y\nn\ny\n\n",
         stdout_has=["Installing [Sharper long swords]\n", "Skipping [The guard talks",
                     "Installing [A sample kit]\n", "[dialog.tlk] created, 11 string entries\n",
                     "\nPress ENTER to exit.\n"],
         files={"SETUP-SAMPLEMOD.DEBUG": lambda b: b"Installing [A sample kit]" in b,
                "dialog.tlk": lambda b: tlk_count(b) == 11,
                "override/SAMPLEGU.dlg": None}),
    dict(name="a run that ends in failure after a component installed still saves the "
              "strings that component uses",
         game=sample_game,
         setup=files(("m/t.tra", "@1 = ~Good~\n"),
                     ("setup-m.tp2", "BACKUP ~m/backup~\nAUTHOR ~a~\nLANGUAGE ~E~ ~e~ ~m/t.tra~\n"
                      "BEGIN @1\nCOPY_EXISTING ~sw1h01.itm~ ~override~ SAY 0x0c ~Brand new~\n"
                      "BEGIN @2\nPRINT ~x~\n")),
         args=["setup-m.tp2", "--yes", "--tlkout", "dialog.tlk"], status=1,
         stdout_has=["[dialog.tlk] created, 11 string entries\n", "SUCCESSFULLY INSTALLED [Good]\n",
                     "\nFATAL ERROR: Not_found\n"],
         files={"dialog.tlk": lambda b: tlk_count(b) == 11,
                "override/sw1h01.itm": lambda b: struct.unpack_from("<I", b, 0x0c)[0] == 10}),
    dict(name="a run that uninstalls a STRING_SET and then fails still saves the restored "
              "string",
         game=sample_game,
         setup=files(("setup-s.tp2", "BACKUP ~s/backup~\nAUTHOR ~a~\nBEGIN ~Rename~\n"
                      "STRING_SET 1 ~Blunt Sword~\n"),
                     ("s/keep", ""), ("u.txt", "setup-s.tp2 0 U 0\nbad.tp2 0 7\n")),
         program=ran_first(["setup-s.tp2", "--yes", "--tlkout", "dialog.tlk"]),
         args=["--process-script", "u.txt", "--tlkout", "dialog.tlk"], status=1,
         stdout_has=["SUCCESSFULLY REMOVED [Rename]",
                     '\nFATAL ERROR: Failure("wrong installation script")\n'],
         files={"dialog.tlk": lambda b: b"Long Sword" in b and b"Blunt Sword" not in b,
                "Quenk.log": lambda b: b"Recently Uninstalled: ~SETUP-S.TP2~" in b}),
    dict(name="D files on the command line compile into the output folder",
         game=sample_game, setup=both(with_sample_mod, files(("out/keep", ""))),
         args=["--transin", "samplemod/english/setup.tra", "samplemod/guard.d", "--out", "out"],
         stdout_has=["[samplemod/guard.d] parsed\n"],
         files={"out/SAMPLEGU.dlg": lambda b: dlg_counts(b) == (b"DLG V1.0", 3, 5)}),
    dict(name="a dialogue name that would leave the folder stops the save",
         game=sample_game,
         setup=files(("evil.d", "BEGIN ~../EVIL~\nIF ~~ THEN BEGIN a SAY ~hi~ IF ~~ THEN EXIT END\n"),
                     ("out/keep", "")),
         args=["evil.d", "--out", "out"], status=1,
         stdout_has=['FATAL ERROR: Failure("invalid resource name [../EVIL] in D source")\n'],
         files={"EVIL.dlg": None, "out/../EVIL.dlg": None}),
    dict(name="answers that run out after a component with new strings end the file, "
              "and the run still saves the strings that component refers to",
         game=sample_game, setup=with_sample_mod,
         args=["setup-samplemod.tp2", "--tlkout", "dialog.tlk", "--ftlkout", "dialogf.tlk"],
         stdin="n\ny\n", status=1,
         stdout_has=["Skipping [Sharper long swords]\n",
                     "Installing [The guard talks about the library]\n",
                     "Install Component [A sample kit]?\n",
                     "[Q]uit? ERROR: End_of_file\n",
                     "Saving This Log:\n",
                     "[dialog.tlk] created, 12 string entries\n",
                     "SUCCESSFULLY INSTALLED [The guard talks about the library]\n"],
         files={"Quenk.log": lambda b: b.endswith(
                    b"~SETUP-SAMPLEMOD.TP2~ #0 #1 // The guard talks about the library\n"),
                "override/SAMPLEGU.dlg": lambda b: b.startswith(b"DLG V1.0"),
                "dialog.tlk": lambda b: tlk_count(b) == 12,
                "dialogf.tlk": lambda b: tlk_count(b) == 12}),
    dict(name="an empty BACKUP folder installs nothing instead of keeping backups at the root",
         game=sample_game,
         setup=files(("setup-eb.tp2", "BACKUP ~~\nAUTHOR ~me~\nBEGIN ~X~\n"
                                      "COPY ~eb/a.txt~ ~override~\n"),
                     ("eb/a.txt", "a\n")),
         args=["setup-eb.tp2", "--yes"], status=1,
         stdout_has=['ERROR: Failure("setup-eb.tp2 has an empty BACKUP folder")\n',
                     "Automatically Skipping [X] because of error.\n"],
         files={"override/a.txt": None}),
]
