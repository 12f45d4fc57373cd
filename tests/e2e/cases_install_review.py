"""Installing TP2 mods through the real program where an ending or a setting
could leave the game inconsistent: standard input that runs out in the middle
of the questions, and a TP2 file without a usable backup folder."""
import os
import shutil
import struct

from quenkfix import sample

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE_MOD = os.path.join(HERE, "..", "..", "sample", "mod")


def sample_game(folder):
    sample.write(folder)


def with_sample_mod(folder):
    shutil.copytree(SAMPLE_MOD, folder, dirs_exist_ok=True)


def files(*pairs):
    def setup(folder):
        for rel, text in pairs:
            path = os.path.join(folder, rel)
            os.makedirs(os.path.dirname(path) or folder, exist_ok=True)
            with open(path, "wb") as f:
                f.write(text.encode("latin-1"))
    return setup


def tlk_count(data):
    return struct.unpack_from("<I", data, 10)[0]


CASES = [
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
