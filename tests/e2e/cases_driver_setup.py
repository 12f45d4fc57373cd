"""Setup-program mode: a copy of the program named after a mod (Setup-Foo)
logs to its own debug file, saves new strings into the game's own tables,
finds the mod's TP2 file from its name and waits for Enter at exit."""
import os
import struct

from e2e_checks import files
from quenkfix import tlk
from quenkfix.game import Game

NOTICE = ("[On this architecture, Quenk does not auto-update.\n"
          "  You must ensure that you have the most recent version.]\n")
STYLE = '[{program}] Using scripting style "BG"\n'
PAUSE = "\nPress ENTER to exit.\n"
# Not a TP2 file: the parse error names the candidate the program chose,
# before any installing could begin.
BROKEN = "BACKUP"


def not_found(name):
    return ("\n\n** ERROR ** [%s.TP2] not found.\nMake sure that you have unpacked the archive "
            "correctly and\nthat you are not trying to run this file from inside an archive."
            % name)


def game(folder):
    g = Game()
    g.dialog = [tlk.entry("Hello")]
    g.dialogf = [tlk.entry("Bonjour")]
    g.write(folder)


def named(name):
    def program(folder, quenk):
        link = os.path.join(folder, name)
        os.symlink(quenk, link)
        return link
    return program


def entries(n):
    return lambda b: b[:8] == b"TLK V1  " and struct.unpack_from("<I", b, 10)[0] == n


def chose(path):
    return ["ERROR: parsing [%s]: Parsing.Parse_error\n" % path,
            "ERROR: problem parsing TP file [%s]: Parsing.Parse_error\n" % path,
            "\nFATAL ERROR: Parsing.Parse_error\n", PAUSE]


CASES = [
    dict(name="without its TP2 file it says so, runs on, logs to its own file and pauses",
         game=game, program=named("Setup-Foo.command"),
         stdout="[{program}] Quenk version 199\n" + NOTICE + not_found("SETUP-FOO") + STYLE
                + PAUSE,
         files={"SETUP-FOO.DEBUG": lambda b: NOTICE.encode() in b
                and not_found("SETUP-FOO").encode() in b
                and b"[dialog.tlk] claims to be writeable.\n" in b}),
    dict(name="a name without a dash looks for SETUP.TP2 and the empty mod name",
         game=game, program=named("setup"),
         stdout_has=[NOTICE, not_found("SETUP"), PAUSE], files={"SETUP.DEBUG": lambda b: True}),
    dict(name="new strings go into the game's own dialog.tlk and dialogf.tlk",
         game=game, program=named("setup-foo"), args=["--strapp", "New text"],
         stdout_has=[not_found("SETUP-FOO"), "[dialog.tlk] created, 2 string entries\n",
                     "[dialogf.tlk] created, 2 string entries\n"],
         files={"dialog.tlk": entries(2), "dialogf.tlk": entries(2)}),
    dict(name="a TP2 argument is used and no other is looked for",
         game=game, program=named("setup-foo"), args=["missing.tp2"],
         setup=files(("SETUP-FOO.TP2", BROKEN)),
         stdout="[{program}] Quenk version 199\n" + NOTICE + STYLE + PAUSE),
    dict(name="the program's own name comes first, whatever the letter case on disk",
         game=game, program=named("Setup-Foo"), status=1,
         setup=files(("setup-foo.tp2", BROKEN), ("foo.tp2", BROKEN)),
         stdout_has=chose("SETUP-FOO.TP2")),
    dict(name="then the mod name",
         game=game, program=named("Setup-Foo"), status=1,
         setup=files(("foo.tp2", BROKEN), ("FOO/SETUP-FOO.TP2", BROKEN)),
         stdout_has=chose("FOO.TP2")),
    dict(name="then the program's name in the mod's folder",
         game=game, program=named("Setup-Foo"), status=1,
         setup=files(("foo/setup-foo.tp2", BROKEN), ("foo/foo.tp2", BROKEN)),
         stdout_has=chose("FOO/SETUP-FOO.TP2")),
    dict(name="and last the mod's name in its folder; the second dash ends the mod name",
         game=game, program=named("Setup-Foo-Bar"), status=1,
         setup=files(("FOO/FOO.TP2", BROKEN)),
         stdout_has=chose("FOO/FOO.TP2")),
]
