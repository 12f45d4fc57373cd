"""TP2 text for folders of game files (--automate): one COPY per file and one
SAY per string reference above the minimum, for every kind of file read, on
small games written by the fixture writer."""
import os
import struct

from quenkfix import tlk
from quenkfix.effects import feature
from quenkfix.eff import eff
from quenkfix.game import Game
from quenkfix.itm import itm
from quenkfix.spl import spl

# Entry 3 holds a tilde, so it quotes with double quotes; entry 2 differs
# between the tables; entry 5 has a sound.
DIALOG = [tlk.entry("zero"), tlk.entry("Hello"), tlk.entry("Goodbye"),
          tlk.entry("a ~b~ sword"), tlk.entry("four"), tlk.entry("Shout", sound="M1"),
          tlk.entry("six"), tlk.entry("seven")]
DIALOGF = [tlk.entry(e[4], sound=e[1]) for e in DIALOG]
DIALOGF[2] = tlk.entry("Au revoir")

Q = {0: "~zero~", 1: "~Hello~", 2: "~Goodbye~", 3: '"a ~b~ sword"', 4: "~four~",
     5: "~Shout~ [M1]", 6: "~six~", 7: "~seven~"}
QF = dict(Q)
QF[2] = "~Au revoir~"


def copy(path, name):
    return "\nCOPY %-30s %-30s\n" % ("~%s~" % path, "~override/%s~" % name)


def say(label, n, female=True):
    return "  SAY %s %s %s\n" % (label, Q[n], QF[n] if female else "")


def u32(b, off, v):
    struct.pack_into("<i", b, off, v)


def item():
    # Blocks at 114 and 162; only the second one displays a string.
    b = bytearray(itm(equipped=[feature(12, param1=4), feature(139, param1=6)]))
    u32(b, 8, 1)
    u32(b, 12, 2)
    u32(b, 80, 0)
    u32(b, 84, 3)
    return bytes(b)


def spell():
    b = bytearray(spl(casting=[feature(139, param1=7)]))
    u32(b, 8, 5)
    u32(b, 12, -1)
    u32(b, 80, 4)
    u32(b, 84, 1)  # not read for spells
    return bytes(b)


def creature():
    b = bytearray(724)
    b[0:8] = b"CRE V1.0"
    u32(b, 8, 1)
    u32(b, 12, 8)  # the number of entries: not a string
    u32(b, 164, 2)
    u32(b, 560, 7)
    u32(b, 564, 3)  # past the last offset read
    return bytes(b)


def store():
    b = bytearray(b"STORV1.0" + bytes(100))
    u32(b, 8, 1)  # not read for stores
    u32(b, 12, 4)
    return bytes(b)


def area(sig, count_at, refs):
    b = bytearray(sig + bytes(300))
    struct.pack_into("<HI", b, count_at, len(refs), 120)
    b += bytes(196 * len(refs))
    for i, r in enumerate(refs):
        u32(b, 120 + 196 * i + 100, r)
    return bytes(b)


def game_with(files, female=True, dialog=None, folder_name="mod"):
    def write(folder):
        g = Game()
        g.dialog = list(dialog or DIALOG)
        g.dialogf = list(DIALOGF) if female and dialog is None else None
        g.write(folder)
        for rel, data in files.items():
            path = os.path.join(folder, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if data is None:
                os.makedirs(path, exist_ok=True)
                continue
            with open(path, "wb") as f:
                f.write(data)
    return write


def blocks_are(expected):
    """The output file holds exactly these COPY blocks, in any order (the folder
    listing's order is the file system's)."""
    def check(b):
        text = b.decode("latin-1")
        got = sorted("\nCOPY " + p for p in text.split("\nCOPY ")[1:])
        ok = text.startswith("\nCOPY ") and got == sorted(expected)
        if not ok:
            print("got:", repr(text))
        return ok
    return check


EVERY_KIND = {
    "mod/x.itm": item(),
    "mod/Y.SPL": spell(),
    "mod/c.cre": creature(),
    "mod/s.sto": store(),
    "mod/e.eff": eff(139, param1=3),
    "mod/quiet.eff": eff(12, param1=3),
    "mod/a1.are": area(b"AREAV1.0", 90, [1, 0, 5]),
    "mod/a9.are": area(b"AREAV9.1", 106, [6]),
    "mod/a92.are": area(b"AREAV9.2", 106, [6]),
    "mod/note.txt": b"not a game file",
    "mod/empty.itm": b"",
}

EVERY_KIND_TP2 = [
    copy("mod/x.itm", "x.itm") + say("NAME1", 1) + say("NAME2", 2) + say("DESC", 3)
    + say("0xa6", 6),
    copy("mod/Y.SPL", "Y.SPL") + say("NAME1", 5) + say("UNIDENTIFIED_DESC", 4)
    + say("0x76", 7),
    copy("mod/c.cre", "c.cre") + say("NAME1", 1) + say("0xa4", 2) + say("0x230", 7),
    copy("mod/s.sto", "s.sto") + say("NAME2", 4),
    copy("mod/e.eff", "e.eff") + say("0x1c", 3),
    copy("mod/quiet.eff", "quiet.eff"),
    copy("mod/a1.are", "a1.are") + say("0xdc", 1) + say("0x264", 5),
    copy("mod/a9.are", "a9.are") + say("0xdc", 6),
    copy("mod/a92.are", "a92.are") + "  // AREAV9.2 files not supported\n",
]

BIG = [tlk.entry("s%d" % i) for i in range(62171)]


def big_item():
    b = bytearray(itm())
    u32(b, 8, 62169)
    u32(b, 12, 62170)
    u32(b, 80, 62171)  # the number of entries
    return bytes(b)


def lacks(*texts):
    def check(folder, proc):
        out = proc.stdout.decode("latin-1")
        for t in texts:
            assert t not in out, t
    return check


CASES = [
    dict(name="every kind of file, with minimum 0, into an output file",
         game=game_with(EVERY_KIND),
         args=["--automate", "mod", "--automate-min", "0", "--out", "out.tp2"],
         files={"out.tp2": blocks_are(EVERY_KIND_TP2)},
         stdout_has=["Not automating [mod/note.txt]\n"],
         check=lacks("empty.itm", "SAY", "COPY")),
    dict(name="the messages for the folder's own entries go to the screen",
         game=game_with({"mod/sub": None, "mod/x.itm": item()}),
         args=["--automate", "mod", "--automate-min", "0", "--out", "out.tp2"],
         stdout_has=["Not automating [mod/sub]\n"],
         check=lambda folder, proc: (
             "Not automating [mod/.]\n" in proc.stdout.decode("latin-1")
             or os.path.getsize(os.path.join(folder, "mod")) == 0)),
    dict(name="the minimum and the end of the table are exclusive",
         game=game_with({"mod/big.itm": big_item()}, dialog=BIG),
         args=["--automate", "mod", "--out", "out.tp2"],
         files={"out.tp2": copy("mod/big.itm", "big.itm") + "  SAY NAME2 ~s62170~ \n"}),
    dict(name="the minimum given",
         game=game_with({"mod/x.itm": item()}),
         args=["--automate-min", "2", "--automate", "mod", "--out", "out.tp2"],
         files={"out.tp2": copy("mod/x.itm", "x.itm") + say("DESC", 3) + say("0xa6", 6)}),
    dict(name="without a female table every SAY ends in a blank",
         game=game_with({"mod/x.itm": item()}, female=False),
         args=["--automate", "mod", "--automate-min", "0", "--out", "out.tp2"],
         files={"out.tp2": copy("mod/x.itm", "x.itm") + say("NAME1", 1, False)
                + say("NAME2", 2, False) + say("DESC", 3, False) + say("0xa6", 6, False)}),
    dict(name="bad files keep their COPY line and the run goes on",
         game=game_with({"mod/short.itm": b"ITM V1  \x01\x00\x00\x00\x02\x00",
                         "mod/bad.eff": b"EFF V1.0" + bytes(300)}),
         args=["--automate", "mod", "--automate-min", "0", "--out", "out.tp2",
               "--strfind", "Hello"],
         files={"out.tp2": blocks_are([copy("mod/short.itm", "short.itm") + say("NAME1", 1),
                                       copy("mod/bad.eff", "bad.eff")])},
         stdout_has=["Error automating [mod/", "\nString #1 is ~Hello~"]),
    dict(name="the failures of bad files are printed",
         game=game_with({"mod/short.itm": b"ITM V1  \x01\x00\x00\x00\x02\x00"}),
         args=["--automate", "mod", "--automate-min", "0", "--out", "out.tp2"],
         stdout_has=['Error automating [mod/short.itm] : '
                     'Invalid_argument("index out of bounds") \n']),
    dict(name="the wrong EFF signature is printed",
         game=game_with({"mod/bad.eff": b"EFF V1.0" + bytes(300)}),
         args=["--automate", "mod", "--automate-min", "0", "--out", "out.tp2"],
         stdout_has=['Error automating [mod/bad.eff] : '
                     'Failure("not a valid EFF v2.0 file (wrong sig)") \n']),
    dict(name="several folders: the last one named comes first; a file is passed over",
         game=game_with({"one/x.itm": item(), "two/Y.SPL": spell(), "plain.itm": item()}),
         args=["--automate", "one", "--automate", "plain.itm", "--automate", "two",
               "--automate-min", "0", "--out", "out.tp2"],
         files={"out.tp2": copy("two/Y.SPL", "Y.SPL") + say("NAME1", 5)
                + say("UNIDENTIFIED_DESC", 4) + say("0x76", 7)
                + copy("one/x.itm", "x.itm") + say("NAME1", 1) + say("NAME2", 2)
                + say("DESC", 3) + say("0xa6", 6)}),
    dict(name="to standard output without --out",
         game=game_with({"mod/s.sto": store()}),
         args=["--automate", "mod", "--automate-min", "0"],
         stdout_has=[copy("mod/s.sto", "s.sto") + say("NAME2", 4)]),
    dict(name="a missing folder ends the run",
         game=game_with({}),
         args=["--automate", "nowhere", "--strfind", "Hello"],
         status=1,
         stdout_has=["\nFATAL ERROR: "],
         check=lacks("String #1")),
]
