"""The run's D files and TP2 files: D files parsed newest first, missing and
broken TP2 files, and installation scripts whose lines name no existing file or
are malformed; then the queue through the real installer: a file queued by
AT_NOW runs after the files already waiting and is announced in the log only; a
script line's queued file becomes a line of its own; MODDER stays off while its
own file installs."""
import os

from e2e_checks import files
from quenkfix import sample, tlk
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


def sample_game(folder):
    sample.write(folder)


def tp2(name, prints, extra=""):
    return ("BACKUP ~%s/backup~\nAUTHOR ~me~\nBEGIN ~%s comp~\nPRINT ~in %s~\n%s"
            % (name, name, prints, extra))


QUEUE_FILES = (("a.tp2", tp2("a", "a", "AT_NOW ~c.tp2~\n")), ("b.tp2", tp2("b", "b")),
              ("c.tp2", tp2("c", "c")), ("a/backup/k", ""), ("b/backup/k", ""),
              ("c/backup/k", ""))
QUEUE = files(*QUEUE_FILES)

MODDER_A = ("BACKUP ~a/backup~\nAUTHOR ~me~\nMODDER\nBEGIN ~a comp~\nINCLUDE ~a.tph~\n")
MODDER_B = ("BACKUP ~b/backup~\nAUTHOR ~me~\nBEGIN ~b comp~\nINCLUDE ~b.tph~\n")


def log_has(*parts):
    def check(folder, result):
        with open(os.path.join(folder, "l.txt"), "rb") as f:
            text = f.read().decode("latin-1")
        pos = 0
        for p in parts:
            i = text.find(p, pos)
            assert i >= 0, "log lacks %r after %d:\n%s" % (p, pos, text)
            pos = i + len(p)
    return check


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
    dict(name="a file queued by AT_NOW runs after the files already waiting",
         game=sample_game, setup=QUEUE, args=["a.tp2", "b.tp2", "--yes", "--log", "l.txt"],
         stdout_has=["\nin a\n", "\nin b\n", "\nin c\n"],
         stdout_lacks=["Enqueuing"],
         check=log_has("in a\n", "Enqueuing [c.tp2] for TP2 processing.\n", "in b\n", "in c\n")),
    dict(name="a file queued from a script line becomes a line of its own, with nothing "
              "to install",
         game=sample_game, setup=files(*QUEUE_FILES, ("s.txt", "a.tp2 0 I 0\nb.tp2 0 I 0\n")),
         args=["--process-script", "s.txt"],
         stdout_has=["I 0\n[a.tp2] parsed\n", "\nin a\n", "I 0\n[b.tp2] parsed\n", "\nin b\n",
                     "[c.tp2] parsed\n", "SUCCESSFULLY INSTALLED [b comp]\n"],
         stdout_lacks=["in c\n", "Enqueuing"],
         files={"Quenk.log": lambda b: b"~C.TP2~" not in b and b"~B.TP2~ #0 #0" in b}),
    dict(name="MODDER is off while its own file installs and on for the next file",
         game=sample_game,
         setup=files(("a.tp2", MODDER_A), ("a.tph", "PRINT ~from a~\n"),
                     ("b.tp2", MODDER_B), ("b.tph", "PRINT ~from b~\n"),
                     ("a/backup/k", ""), ("b/backup/k", "")),
         args=["a.tp2", "b.tp2", "--yes"],
         stdout_has=["[a.tp2] parsed\n", "from a\n", "[b.tp2] parsed\n", "from b\n"],
         stdout_lacks=["[a.tph] parsed", "[b.tph] parsed"]),
]
