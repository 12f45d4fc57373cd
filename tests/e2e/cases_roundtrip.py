"""Decompiled files compiled back: a DLG printed as D (with every combination
of --text, --trans, --nocom, --noheader and --nofrom) compiles to the same
bytes, with texts that hold comment marks, every delimiter and line breaks and
with references past the string table; a compiled script printed as BAF
compiles to the same bytes in each script style."""
import itertools
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from cases_convert import quenk, read  # noqa: E402
from quenkfix import dlg as D  # noqa: E402
from quenkfix import tlk  # noqa: E402
from quenkfix.game import Game  # noqa: E402

DIALOG = [
    tlk.entry("<NO TEXT>"),
    tlk.entry("Open a comment /* here", sound="OPEN1"),
    tlk.entry("and close it */ later"),
    tlk.entry("*/"),
    tlk.entry("a // line comment"),
    tlk.entry('a ~tilde~ and "double quotes"'),
    tlk.entry('100% sure, ~"all"~ of it'),
    tlk.entry('five ~~~~~ tildes and "quotes"'),
    tlk.entry("two\r\nlines"),
]
DIALOGF = list(DIALOG)
DIALOGF[4] = tlk.entry("her // line comment")

# State 0's text opens a comment and state 2's closes one, so D that carried
# them into comments as they are would lose the states between; 99 is past
# the string table. The dialogue is laid out as the compiler writes it.
NASTY = D.dlg([
    D.state(1, [
        D.trans(reply=2, target=("NASTY", 1)),
        D.trans(reply=99, journal=("solved", 3), target=None),
    ], trigger="NumTimesTalkedTo(0)\r\n"),
    D.state(4, [D.trans(reply=5, action='SetGlobal("x","GLOBAL",1)\r\nDisplayStringHead(Myself,99)\r\n',
                        target=("NASTY", 2))]),
    D.state(3, [
        D.trans(reply=6, trigger='Global("x","GLOBAL",1)\r\n', target=None),
        D.trans(reply=7, journal=("unsolved", 8), target=("OTHER", 0), flags=0x200),
    ]),
    D.state(99, [D.trans(reply=8, target=None)], trigger="True()\r\n"),
])

# Numbers that D reads as words, negative (the flags, FLAGS, target states),
# and a trigger holding a NUL byte.
ODD = D.dlg([
    D.state(1, [D.trans(reply=2, target=("ODD", 0xFFFFFFFF), flags=0x80000200),
                D.trans(target=("ELSE", 0xFFFFFFFE), trigger="True()\x00B()\r\n")]),
], flags=0xFFFFFFFF)

DLG_TRIGGERS = "IDS V1.0\n0x4023 True()\n0x400F Global(S:Name*,S:Area*,I:Value*)\n0x4024 NumTimesTalkedTo(I:Num*)\n"
DLG_ACTIONS = ("IDS V1.0\n30 SetGlobal(S:Name*,S:Area*,I:Value*)\n"
               "161 DisplayStringHead(O:Object*,I:StrRef*)\n")


def dlg_game(folder):
    g = Game()
    g.archive("data\\dlg.bif").add("NASTY", "DLG", NASTY).add("ODD", "DLG", ODD)
    g.dialog = list(DIALOG)
    g.dialogf = list(DIALOGF)
    g.override = {
        "override/trigger.ids": DLG_TRIGGERS, "override/action.ids": DLG_ACTIONS,
        "override/object.ids": "IDS V1.0\n0 NOTHING\n1 Myself\n",
    }
    g.write(folder)
    os.makedirs(os.path.join(folder, "out"))


def compiles_back(trans, wanted, name="NASTY", source=NASTY):
    """NAME.d (and NAME.tra) compile to the bytes the DLG was read from; the
    texts of wanted are in the D or TRA text as given."""
    def check(folder, proc):
        d = read(folder, name + ".d")
        tra = read(folder, name + ".tra") if trans else b""
        for part in wanted:
            assert part.encode("latin-1") in d + tra, "%r lacks %r" % (d + tra, part)
        assert b"<Invalid Strref" not in d.replace(b"/* <Invalid Strref", b"") + tra.replace(
            b"/* <Invalid Strref", b""), "an invalid reference stands as text:\n%r\n%r" % (d, tra)
        back = quenk(folder, proc, *([name + ".tra"] if trans else []), name + ".d", "--out", "out")
        assert back.returncode == 0, back.stdout.decode("latin-1")
        got = read(folder, "out/%s.dlg" % name)
        assert got == source, "compiled back differently:\n%r\n%r\n%s" % (
            got, source, back.stdout.decode("latin-1"))
        assert b"strings to add" not in back.stdout, back.stdout.decode("latin-1")
    return check


OPTIONS = ["--text", "--trans", "--nocom", "--noheader", "--nofrom"]

# What some combinations must print: texts whole inside strings and TRA
# lines, broken up inside comments, and 99 kept as a reference.
WANTED = {
    (): ["SAY #1 /* ~Open a comment / * here~ [OPEN1] */",
         "SAY #3 /* ~* /~ */", "REPLY #99 /* <Invalid Strref 99> */"],
    ("--text",): ["SAY ~Open a comment /* here~ [OPEN1] /* #1 */", "SAY ~*/~ /* #3 */",
                  "REPLY #99 /* <Invalid Strref 99> */", "~a // line comment~ ~her // line comment~"],
    ("--text", "--nocom"): ["SAY ~*/~\n", "REPLY #99 SOLVED_JOURNAL ~*/~ EXIT",
                            "SAY #99\n"],
    ("--trans",): ["@1   = ~Open a comment /* here~ [OPEN1]\n", "~* /~ #3 */",
                   "/* <Invalid Strref 99> #99 */", "= #99\n", "= ~~~~~100% sure, ~\"all\"~ of it~~~~~\n",
                   "DisplayStringHead(Myself,@"],
}

CASES = [
    dict(name="DLG to D " + (" ".join(opts) or "with no options") + " compiles to the same DLG",
         game=dlg_game, args=list(opts) + ["nasty.dlg"],
         files={"NASTY.tra": None} if "--trans" not in opts else {},
         check=compiles_back("--trans" in opts, WANTED.get(opts, [])))
    for n in range(len(OPTIONS) + 1) for opts in itertools.combinations(OPTIONS, n)
] + [
    dict(name="DLG to D %s: negative numbers and a NUL byte compile back" % (opts or "as is"),
         game=dlg_game, args=[opts, "odd.dlg"] if opts else ["odd.dlg"],
         check=compiles_back(False, wanted, "ODD", ODD))
    for opts, wanted in [
        ("", ["BEGIN ~ODD~ ~-1~ //", "FLAGS ~-2147483136~ GOTO ~-1~", "EXTERN ~ELSE~ ~-2~",
              "IF ~True()\x00B()\n~ THEN"]),
        ("--nocom", ["BEGIN ~ODD~ ~-1~\n"]),
    ]
]

# The script on which the BAF fuzz target stopped: Both has four string
# formals, which only IWD2 joins into the two strings of a trigger.
FUZZ_BAF = ('IF\n Both()\n  ! See([PC  \n])\n\nTHEN\n  RESPONSE #60//  RandomFly() S   '
            'TwoStrings("firs%","second")\nEND\n')
WIDE_BAF = ('IF\n  Both("a","GLOBAL","b","LOCALS")\nTHEN\n  RESPONSE #100\n'
            '    TwoStrings("50%","x")\n    RandomFly()\nEND\n')


def baf_game(folder):
    g = Game()
    g.archive("data\\misc.bif").add("EA", "IDS", "IDS V1.0\n0 ANYONE\n2 PC\n255 ENEMY\n")
    g.dialog = [tlk.entry("<NO TEXT>")]
    g.override = {
        "override/trigger.ids": "IDS V1.0\n0x401C See(O:Object*)\n"
                                "0x40A6 Both(S:Name1*,S:Area1*,S:Name2*,S:Area2*)\n",
        "override/action.ids": "IDS V1.0\n85 RandomFly()\n200 TwoStrings(S:First*,S:Second*)\n",
        "override/object.ids": "IDS V1.0\n0 NOTHING\n1 Myself\n",
    }
    g.write(folder)
    for sub in ("out", "back", "again"):
        os.makedirs(os.path.join(folder, sub))
    with open(os.path.join(folder, "fuzz.baf"), "w", encoding="latin-1") as f:
        f.write(FUZZ_BAF)
    with open(os.path.join(folder, "wide.baf"), "w", encoding="latin-1") as f:
        f.write(WIDE_BAF)


def script_round_trip(style, printed):
    """Compiled, printed and compiled again: the same bytes, and the printed
    text as given."""
    def check(folder, proc):
        for name in ("fuzz", "wide"):
            back = quenk(folder, proc, "--script-style", style, "--out", "back", "out/%s.bcs" % name)
            assert back.returncode == 0, back.stdout.decode("latin-1")
            assert b"ERROR" not in back.stdout, back.stdout.decode("latin-1")
            again = quenk(folder, proc, "--script-style", style, "--out", "again",
                          "back/%s.baf" % name)
            assert again.returncode == 0, again.stdout.decode("latin-1")
            assert read(folder, "again/%s.bcs" % name) == read(folder, "out/%s.bcs" % name), name
        assert read(folder, "back/fuzz.baf") == printed.encode("latin-1"), read(folder, "back/fuzz.baf")
    return check


CASES += [
    dict(name="BAF with a prototype wider than the fields round-trips in the %s style" % style,
         game=baf_game, args=["--script-style", style, "--out", "out", "fuzz.baf", "wide.baf"],
         check=script_round_trip(style, printed))
    for style, printed in [
        ("BG", 'IF\n  Both("","","","")\n  !See([PC])\nTHEN\n  RESPONSE #60\nEND\n\n'),
        ("IWD1", 'IF\n  Both("","","","")\n  !See([PC])\nTHEN\n  RESPONSE #60\nEND\n\n'),
        ("IWD2", 'IF\n  Both("","","","")\n  !See([PC])\nTHEN\n  RESPONSE #60\nEND\n\n'),
        ("PST", 'IF\n  Both("","","","")\n  !See([PC])\nTHEN\n  RESPONSE #60\nEND\n\n'),
    ]
]
