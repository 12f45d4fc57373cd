"""The TP2 queue and installation scripts run through the real installer: a
file queued by AT_NOW runs after the files already waiting and is announced in
the log only; a script line's queued file becomes a line of its own; MODDER
stays off while its own file installs."""
import os

from quenkfix import sample


def sample_game(folder):
    sample.write(folder)


def tp2(name, prints, extra=""):
    return ("BACKUP ~%s/backup~\nAUTHOR ~me~\nBEGIN ~%s comp~\nPRINT ~in %s~\n%s"
            % (name, name, prints, extra))


def files(*pairs):
    def setup(folder):
        for rel, text in pairs:
            path = os.path.join(folder, rel)
            os.makedirs(os.path.dirname(path) or folder, exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
    return setup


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
