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


def own_entries_reported(folder, proc):
    # The folder and its parent pass whenever the file system gives folders a size.
    out = proc.stdout.decode("latin-1")
    for name in (".", ".."):
        if os.path.getsize(os.path.join(folder, "mod", name)) > 0:
            assert "Not automating [mod/%s]\n" % name in out, name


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
         check=own_entries_reported),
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


# Kit extraction: the twelve kit tables in the override folder, two kit rows
# above 1, one row at 1 and short lines that are skipped.
KIT_TABLES = {
    "KITLIST": "2DA V1.0\r\n*\r\n   ROWNAME LOWER MIXED HELP ABILITIES PROF UNUSABLE CLASS\r\n"
               "0  RESERVE 0 0 0 * 0 0 0\r\n"
               "1  BERSERKER 1 1 1 CLABFI02 0 0x00004000 2\r\n"
               "2  WIZARDSLAYER 1 2 3 CLABFI03 0 0x00008000 2\r\n"
               "short line 3\r\n"
               "3\tNOABBR 5 4 3 MISSING 0 0x00000001 2 extra words\r\n",
    "CLASWEAP": "2DA V1.0\r\n*\r\nWIZARDSLAYER 1 1 0\r\nNOABBR 0 0 0\r\n",
    "WEAPPROF": "2DA V1.0\r\n*\r\n  ID BERSERKER WIZARDSLAYER\r\nLARGE_SWORD 89 2 1\r\n"
                "DAGGER 90 0 2\r\n",
    "ABCLASRQ": "WIZARDSLAYERX 1\r\nWIZARDSLAYER 2\r\nNOABBR 3\r\n",
    "ABCLSMOD": "WIZARDSLAYER 0 0\r\nNOABBR 0 1\r\n",
    "ABDCDSRQ": "WIZARDSLAYER 17\r\nNOABBR 18\r\n",
    "ABDCSCRQ": "WIZARDSLAYER 9\r\nNOABBR 8\r\n",
    "ALIGNMNT": "WIZARDSLAYER 1 1 1\r\nNOABBR 0 0 0\r\n",
    "DUALCLAS": "WIZARDSLAYER 0 1\r\nNOABBR 1 0\r\n",
    "KITTABLE": "2DA V1.0\r\n*\r\nKITS A B C D E F G\r\nROW KITFTR KITMIX X X X X X\r\n",
    "KITFTR": "2DA V1.0\r\n*\r\nA 2\r\n",
    "KITMIX": "2DA V1.0\r\n*\r\nA 3\r\nB 2\r\n",
    "25STWEAP": "2DA V1.0\r\n*\r\n  WIZARDSLAYER NOABBR\r\nSWORD 3 4\r\nAXE 5 6\r\n",
    "LUABBR": "WIZARDSLAYER Fi2\r\nBERSERKER Fi1\r\n",
    "CLABFI03": "2DA V1.0\r\n****\r\n  1 2\r\nABILITY1 GA_SPWI101 AP_SPCL321\r\n",
    "CLABFI01": "2DA V1.0\r\n****\r\n  1\r\nABILITY1 GA_SPCL900\r\n",
}


def named_spell(strref):
    b = bytearray(spl())
    u32(b, 8, strref)
    return bytes(b)


def kit_game(female=True, tables=KIT_TABLES):
    def write(folder):
        g = Game()
        g.dialog = list(DIALOG)
        g.dialogf = list(DIALOGF) if female else None
        for name, text in tables.items():
            g.override["override/%s.2DA" % name] = text.encode("latin-1")
        g.override["override/SPWI101.SPL"] = named_spell(6)
        g.override["override/SPCL900.SPL"] = named_spell(7)
        g.write(folder)
        os.makedirs(os.path.join(folder, "kits"))
    return write


def kit_text(d, female=True):
    f = QF if female else Q
    def say(n):
        return "SAY %s\n" % Q[n] if f[n] == Q[n] else "SAY %s %s\n" % (Q[n], f[n])
    sep = "\n\n/" + "*" * 74 + "/\n\n"
    return ("ADD_KIT ~WIZARDSLAYER~\n~WIZARDSLAYER 1 1 0~\n~WIZARDSLAYER 1  2 ~\n"
            "~WIZARDSLAYERX 1~\n~WIZARDSLAYER 0 0~\n~WIZARDSLAYER 17~\n~WIZARDSLAYER 9~\n"
            "~WIZARDSLAYER 1 1 1~\n~WIZARDSLAYER 0 1~\n~%s/CLABFI03.2DA~\n~ KITMIX  KITFTR ~\n"
            "~0x00008000 2~\n~Fi2~\n~ 3  5 ~\n" % d + say(1) + say(2) + say(3) + sep
            + "ADD_KIT ~NOABBR~\n~NOABBR 0 0 0~\n~NOABBR~\n~NOABBR 3~\n~NOABBR 0 1~\n"
            "~NOABBR 18~\n~NOABBR 8~\n~NOABBR 0 0 0~\n~NOABBR 1 0~\n~%s/MISSING.2DA~\n"
            "~ KITMIX ~\n~0x00000001 2~\n~YOU~\n~ 4  6 ~\n" % d + say(5) + say(4) + say(3) + sep)


SPELL_TP2 = [copy("kits/SPWI101.SPL", "SPWI101.SPL") + say("NAME1", 6),
             copy("kits/SPCL900.SPL", "SPCL900.SPL") + say("NAME1", 7)]

CLABFI01 = KIT_TABLES["CLABFI01"]


def kit_pieces(d):
    """The kit text cut where the screen's messages come between its lines."""
    t = kit_text(d)
    cuts = [t.index("ADD_KIT ~NOABBR~"), t.index("~%s/MISSING" % d), t.index("~YOU~")]
    return [t[:cuts[0]], t[cuts[0]:cuts[1]], t[cuts[1]:cuts[2]], t[cuts[2]:]]


KITS = kit_pieces("kits")


def spells_automated(folder, proc):
    out = proc.stdout.decode("latin-1")
    for c in SPELL_TP2:
        assert c in out, c

CASES += [
    dict(name="kits above 1 into an output folder, with their tables and spells",
         game=kit_game(),
         args=["--extract-kits", "1", "--out", "kits"],
         stdout_has=["Kit.extract: Processing WIZARDSLAYER\n", KITS[0],
                     "Kit.extract: Processing NOABBR\n", KITS[1],
                     "\nERROR locating resource for 'extract kit'\n"
                     "Resource [MISSING.2DA] not found in KEY file:\n", KITS[2],
                     "Kit.extract: cannot find line starting with ~NOABBR~\n", KITS[3],
                     "\nERROR locating resource for 'extract kit'\n"
                     "Resource [SPCL321.SPL] not found in KEY file:\n"],
         stdout_lacks=["BERSERKER", "RESERVE", "Kit.extract: ~", "\nCOPY ~kits/MISSING"],
         files={"kits/CLABFI03.2DA": KIT_TABLES["CLABFI03"], "kits/MISSING.2DA": CLABFI01,
                "kits/SPWI101.SPL": named_spell(6), "kits/SPCL900.SPL": named_spell(7),
                "kits/SPCL321.SPL": None, "kits/CLABFI02.2DA": None},
         check=spells_automated),
    dict(name="kits without a female table, into the current folder",
         game=kit_game(female=False),
         args=["--extract-kits", "1", "--out", "kit.tp2"],
         files={"kit.tp2": lambda b: kit_file_is(b, ".", False),
                "CLABFI03.2DA": KIT_TABLES["CLABFI03"], "SPWI101.SPL": named_spell(6)},
         stdout_has=["Not automating [./chitin.key]\n"]),
    dict(name="a failing kit row ends the run at once with status 1",
         game=kit_game(tables=dict(KIT_TABLES, KITLIST=KIT_TABLES["KITLIST"]
                                   + "4x BAD 1 2 3 CLABFI02 0 1 2\r\n")),
         args=["--extract-kits", "2", "--out", "kit.tp2", "--strfind", "Hello"],
         status=1,
         stdout_has=['\nKit.extract: ~4x BAD 1 2 3 CLABFI02 0 1 2~\n\tFailure("int_of_string")\n\n'],
         stdout_lacks=["String #1", "Processing BAD"],
         files={"kit.tp2": kit_text(".")[kit_text(".").index("ADD_KIT ~NOABBR~"):]}),
    dict(name="a kit table that cannot be loaded ends the run",
         game=kit_game(tables={k: v for k, v in KIT_TABLES.items() if k != "LUABBR"}),
         args=["--extract-kits", "1"],
         status=1,
         stdout_has=["Resource [LUABBR.2DA] not found in KEY file:\n", "\nFATAL ERROR: "],
         stdout_lacks=["ADD_KIT"]),
    dict(name="an ability table name that is no resource name fails its row",
         game=kit_game(tables=dict(KIT_TABLES, KITLIST="9 EVIL 1 1 1 ../../x 0 1 2\r\n")),
         args=["--extract-kits", "1"],
         status=1,
         stdout_has=['\tFailure("invalid resource name [../../x] in KITLIST")\n']),
]


def kit_file_is(b, d, female):
    text = b.decode("latin-1")
    head = kit_text(d, female)
    if not text.startswith(head):
        print(diff_text(head, text[:len(head) + 200]))
        return False
    rest = text[len(head):]
    want = sorted([copy(d + "/SPWI101.SPL", "SPWI101.SPL") + say("NAME1", 6, female),
                   copy(d + "/SPCL900.SPL", "SPCL900.SPL") + say("NAME1", 7, female)])
    got = sorted("\nCOPY " + p for p in rest.split("\nCOPY ")[1:])
    ok = rest.startswith("\nCOPY ") and got == want
    if not ok:
        print("rest:", repr(rest))
    return ok


def diff_text(a, b):
    import difflib
    return "".join(difflib.unified_diff(a.splitlines(True), b.splitlines(True)))
