"""The run's D files and TP2 files without installing anything: D files parsed
newest first, missing and broken TP2 files, and installation scripts whose
lines name no existing file or are malformed."""
import os

from quenkfix import tlk
from quenkfix.game import Game

HEAD = ("[{quenk}] Quenk version 199\n[./chitin.key] 0 BIFFs, 0 resources\n"
        "[./dialog.tlk] 1 string entries\n[./dialogf.tlk] 1 string entries\n"
        '[{quenk}] Using scripting style "BG"\n')
NO_LOG = 'WARNING: parsing log [Quenk.log]: Sys_error("Quenk.log: No such file or directory")\n'
PAUSE = "\nPress ENTER to exit.\n"


def game(folder):
    g = Game()
    g.dialog = [tlk.entry("Hello")]
    g.dialogf = [tlk.entry("Hello")]
    g.write(folder)


def files(*pairs):
    def setup(folder):
        for rel, text in pairs:
            with open(os.path.join(folder, rel), "wb") as f:
                f.write(text.encode("latin-1"))
    return setup


CASES = [
    dict(name="D files are parsed newest first",
         game=game, setup=files(("a.d", ""), ("b.d", "")), args=["a.d", "b.d"],
         stdout=HEAD + "[b.d] parsed\n[a.d] parsed\n", stderr=""),
    dict(name="a D file that does not parse ends the run",
         game=game, setup=files(("a.d", "BEGIN")), args=["a.d"], status=1,
         stdout_has=["ERROR: parsing [a.d]: Parsing.Parse_error\n",
                     "\nFATAL ERROR: Parsing.Parse_error\n"]),
    dict(name="a missing TP2 file is skipped silently; the run asks for Enter at exit",
         game=game, args=["missing.tp2"], stdout=HEAD + NO_LOG + PAUSE),
    dict(name="--yes means nobody waits at the keyboard",
         game=game, args=["--yes", "missing.tp2"], stdout=HEAD + NO_LOG),
    dict(name="a TP2 file that does not parse is named and ends the run",
         game=game, setup=files(("x.tp2", "BACKUP")), args=["--yes", "x.tp2", "later.tp2"],
         status=1,
         stdout_has=["ERROR: parsing [x.tp2]: Parsing.Parse_error\n",
                     "ERROR: problem parsing TP file [x.tp2]: Parsing.Parse_error\n",
                     "\nFATAL ERROR: Parsing.Parse_error\n"]),
    dict(name="script lines announce their components last first; missing files are skipped",
         game=game, setup=files(("s.txt", "missing.tp2 0 I 1 2 U 3\r\n\r\nother.tp2 1 u 4\n")),
         args=["--process-script", "s.txt"],
         stdout=HEAD + NO_LOG + "U 3\nI 2\nI 1\nU 4\n"),
    dict(name="a script clears the pause a TP2 argument asked for",
         game=game, setup=files(("s.txt", "missing.tp2 0 I 1\n")),
         args=["missing.tp2", "--process-script", "s.txt"],
         stdout=HEAD + NO_LOG + NO_LOG + "I 1\n"),
    dict(name="a number before any mode word is a wrong installation script",
         game=game, setup=files(("s.txt", "missing.tp2 0 I 1\nx.tp2 0 7\nnext.tp2 0 I 2\n")),
         args=["--process-script", "s.txt"], status=1,
         stdout=HEAD + NO_LOG + "I 1\n" + '\nFATAL ERROR: Failure("wrong installation script")\n'),
    dict(name="a language that is not a number ends the run",
         game=game, setup=files(("s.txt", "x.tp2 en I 1\n")),
         args=["--process-script", "s.txt"], status=1,
         stdout=HEAD + NO_LOG + '\nFATAL ERROR: Failure("int_of_string")\n'),
    dict(name="a script that cannot be read installs nothing",
         game=game, args=["--process-script", "no-such-script.txt"], stdout=HEAD + NO_LOG),
]
