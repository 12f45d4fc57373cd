"""Single files converted on the command line: BAF files compiled to BCS, BCS
files (on disk or in the game) printed as BAF, the round trip between the two,
compile errors in the located form, scripts that cannot be read or printed,
and the effects of EFF, ITM and SPL resources listed."""
import os
import subprocess

from quenkfix import bcs as B
from quenkfix import eff, effects, itm, spl, tlk
from quenkfix.game import Game

V = "[{quenk}] Quenk version 199\n"
HEAD = (V + "[./chitin.key] 1 BIFFs, 4 resources\n[./dialog.tlk] 3 string entries\n"
        '[{quenk}] Using scripting style "BG"\n')

TRIGGER = """IDS V1.0
0x4023 True()
0x400F Global(S:Name*,S:Area*,I:Value*)
0x401C See(O:Object*)
"""
ACTION = """IDS V1.0
0 NoAction()
3 Attack(O:Target*)
30 SetGlobal(S:Name*,S:Area*,I:Value*)
161 DisplayStringHead(O:Object*,I:StrRef*)
"""
OBJECT = "IDS V1.0\n0 NOTHING\n1 Myself\n17 LastAttackerOf\n"
EA = "IDS V1.0\n0 ANYONE\n2 PC\n255 ENEMY\n"

BAF = """IF
  Global("x","GLOBAL",0)
  !See([ENEMY])
THEN
  RESPONSE #60
    SetGlobal("x","GLOBAL",1)
    Attack(LastAttackerOf(Myself))
  RESPONSE #40
    DisplayStringHead(Myself,2)
END

IF
  True()
THEN
  RESPONSE #100
    NoAction()
END

"""

# The same script, written from the BCS layout.
BCS = B.bcs("BG", [
    ([B.trigger(0x400F, str1="GLOBALx"),
      B.trigger(0x401C, negated=True, o=B.obj(ea=255))],
     [(60, [B.action(30, int1=1, str1="GLOBALx"),
            B.action(3, obj2=B.obj(ids=(1, 17, 0, 0, 0)))]),
      (40, [B.action(161, obj2=B.obj(ids=(1, 0, 0, 0, 0)), int1=2)])]),
    ([B.trigger(0x4023)], [(100, [B.action(0)])]),
])

# An archived script, and one whose action 99 is in no symbol file.
ARCH_BCS = B.bcs("BG", [([B.trigger(0x4023)], [(100, [B.action(3, obj2=B.obj(ea=2))])])])
ARCH_BAF = "IF\n  True()\nTHEN\n  RESPONSE #100\n    Attack([PC])\nEND\n\n"
# As the printer gives it back, with the text of the string reference.
BAF_PRINTED = BAF.replace("DisplayStringHead(Myself,2)", "DisplayStringHead(Myself,2)  // ~Hi~")
UNPRINTABLE = B.bcs("BG", [([B.trigger(0x4023)], [(100, [B.action(99)])])])

DIALOG = [tlk.entry("<NO TEXT>"), tlk.entry("Ouch", sound="OUCH1"), tlk.entry("Hi")]

SWORD = itm.itm(abilities=[itm.ability(effects=2, first=1)],
                equipped=[effects.feature(139, param1=1)],
                ability_effects=[effects.feature(101, param2=139), effects.feature(12)])
BLESS = spl.spl(casting=[effects.feature(0, param1=1)])


def game(folder):
    g = Game()
    a = g.archive("data\\misc.bif")
    a.add("EA", "IDS", EA)
    a.add("ARCH", "BCS", ARCH_BCS)
    a.add("SWORD", "ITM", SWORD)
    a.add("BLESS", "SPL", BLESS)
    g.dialog = list(DIALOG)
    g.override = {
        "override/trigger.ids": TRIGGER, "override/action.ids": ACTION,
        "override/object.ids": OBJECT,
        "override/hold.eff": eff.eff(139, param1=2),
        "override/bad.eff": b"EFF V1.0" + bytes(264),
    }
    g.write(folder)


def put(rel, data):
    def setup(folder):
        path = os.path.join(folder, rel)
        os.makedirs(os.path.dirname(path) or folder, exist_ok=True)
        if isinstance(data, str):
            with open(path, "w", encoding="latin-1") as f:
                f.write(data)
        elif data is None:
            os.makedirs(path, exist_ok=True)
        else:
            with open(path, "wb") as f:
                f.write(data)
    return setup


def setups(*fs):
    def setup(folder):
        for f in fs:
            f(folder)
    return setup


def quenk(folder, proc, *args):
    return subprocess.run([proc.args[0]] + list(args), cwd=folder, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60)


def read(folder, rel):
    with open(os.path.join(folder, rel), "rb") as f:
        return f.read()


def _round_trip(folder, proc):
    """The compiled script printed back gives the source; compiled again it
    gives the same bytes."""
    os.makedirs(os.path.join(folder, "back"))
    os.makedirs(os.path.join(folder, "again"))
    quenk(folder, proc, "--out", "back", "out/t.bcs")
    assert read(folder, "back/t.baf") == BAF_PRINTED.encode(), read(folder, "back/t.baf")
    quenk(folder, proc, "--out", "again", "back/t.baf")
    assert read(folder, "again/t.bcs") == read(folder, "out/t.bcs")


COMPILE_ERROR = """
[bad.baf] PARSE ERROR at line 3 column 1-4
Near Text: THEN
\tsyntax error

[bad.baf]  ERROR at line 3 column 1-4
Near Text: THEN
\tParsing.Parse_error
ERROR: parsing [bad.baf]: Parsing.Parse_error
ERROR: problem loading [bad.baf]: Parsing.Parse_error

FATAL ERROR: Parsing.Parse_error
"""

UNKNOWN_TRIGGER = """
[t.baf] PARSE ERROR at line 2 column 11-11
Near Text: )
\t[Unknown] not found in TRIGGER.IDS
"""

SWORD_LIST = ("[sword.itm] has effects:\n\tDisplay string ~Ouch~ [OUCH1] #1\n"
              "\tImmunity to effect (Display string)\n\tDamage\n")
EFFECTS = ("[bless.spl] has effects:\n\tBonus to AC\n" + SWORD_LIST
           + "[hold.eff] has effects:\n\tDisplay string ~Hi~ #2\n")

CASES = [
    dict(name="a BAF file compiles to BCS text in the current folder", game=game,
         setup=put("t.baf", BAF), args=["t.baf"],
         stdout=HEAD + "[TRIGGER.IDS] parsed\n[./data/misc.bif] 802 bytes, 4 files, 0 tilesets\n"
         "[EA.IDS] parsed\n[ACTION.IDS] parsed\n[OBJECT.IDS] parsed\n[t.baf] parsed\n",
         files={"t.bcs": BCS}),
    dict(name="a BAF file ignores an --out file and goes to the current folder", game=game,
         setup=put("t.baf", BAF), args=["--out", "x.txt", "t.baf"],
         files={"t.bcs": BCS, "x.txt": None}),
    dict(name="BAF files in a folder go to the --out folder under their base name; printed back "
         "and compiled again they give the same bytes", game=game,
         setup=setups(put("src/t.baf", BAF), put("src/Two.Baf", "IF\nTrue()\nTHEN\nRESPONSE #1\n"
                                                  "NoAction()\nEND\n"), put("out", None)),
         args=["--out", "out", "src/t.baf", "src/Two.Baf"],
         files={"out/t.bcs": BCS, "t.bcs": None, "src/t.bcs": None,
                "out/Two.bcs": lambda b: b.startswith(b"SC\nCR\nCO\nTR\n16419 ")},
         check=_round_trip),
    dict(name="a BCS file on disk prints as BAF", game=game,
         setup=setups(put("in/t.bcs", BCS), put("out", None)), args=["--out", "out", "in/t.bcs"],
         stdout_has=["[in/t.bcs] parsed\n"], files={"out/t.baf": BAF_PRINTED, "in/t.baf": None}),
    dict(name="a BCS name missing on disk is read from the game's archives", game=game,
         args=["arch.bcs"], stdout_has=["[arch.bcs] parsed\n"], files={"arch.baf": ARCH_BAF}),
    dict(name="a syntax error is reported in the located form and writes no BCS", game=game,
         setup=put("bad.baf", 'IF\n  Global("x","GLOBAL",0\nTHEN\n  RESPONSE #100\n'
                   '    NoAction()\nEND\n'),
         args=["bad.baf"], status=1,
         stdout_has=[HEAD, COMPILE_ERROR], files={"bad.bcs": None}),
    dict(name="an unknown trigger is a located error and an older BCS stays as it was", game=game,
         setup=setups(put("t.baf", "IF\n  Unknown()\nTHEN\n  RESPONSE #100\n    NoAction()\n"
                          "END\n"), put("t.bcs", b"old")),
         args=["t.baf"], status=1,
         stdout_has=[UNKNOWN_TRIGGER, "ERROR: problem loading [t.baf]: Parsing.Parse_error\n",
                     "\nFATAL ERROR: Parsing.Parse_error\n"],
         files={"t.bcs": b"old"}),
    dict(name="BCS files that cannot be read or found are reported and the run goes on",
         game=game,
         setup=setups(put("broken.bcs", b"SC\nCR\nCO\nTR\n1 2\n"), put("dir.bcs", None),
                      put("t.bcs", BCS)),
         args=["broken.bcs", "dir.bcs", "nowhere.bcs", "t.bcs"],
         stdout_has=["[broken.bcs] PARSE ERROR at line 6",
                     "ERROR: parsing [broken.bcs]: Parsing.Parse_error\n"
                     "ERROR: problem handling [broken]: Parsing.Parse_error\n",
                     "ERROR: problem handling [dir]: ",
                     "ERROR: problem handling [nowhere]: Failure(\"resource [nowhere.BCS] not "
                     "found for 'decompile BCS command'\")\n",
                     "[t.bcs] parsed\n"],
         files={"t.baf": BAF_PRINTED, "broken.baf": None, "dir.baf": None, "nowhere.baf": None}),
    dict(name="a script the printer cannot finish leaves no half-printed BAF, keeps an older one "
         "and the run goes on", game=game,
         setup=setups(put("odd.bcs", UNPRINTABLE), put("old.bcs", UNPRINTABLE),
                      put("old.baf", "kept\n"), put("t.bcs", BCS)),
         args=["odd.bcs", "old.bcs", "t.bcs"],
         stdout_has=["Cannot resolve action 0x63",
                     "ERROR: problem printing script [odd]: Not_found\n",
                     "ERROR: problem printing script [old]: Not_found\n"],
         files={"odd.baf": None, "old.baf": "kept\n", "t.baf": BAF_PRINTED}),
    dict(name="--nocom leaves the comments out of the printed BAF", game=game,
         setup=put("t.bcs", BCS), args=["--nocom", "t.bcs"], files={"t.baf": BAF}),
    dict(name="effects of items, spells and EFF files, --list-eff names first", game=game,
         args=["sword.itm", "hold.eff", "--list-eff", "SWORD.ITM", "--list-eff", "bless.spl"],
         stdout_has=[HEAD, "[bless.spl] has effects:\n\tBonus to AC\n[SWORD.ITM] has effects:\n",
                     SWORD_LIST, "[hold.eff] has effects:\n\tDisplay string ~Hi~ #2\n"]),
    dict(name="the effect listing goes to the --out file", game=game,
         args=["--out", "list.txt", "bless.spl", "sword.itm", "hold.eff"],
         stdout_lacks=["has effects"], files={"list.txt": EFFECTS}),
    dict(name="an EFF file of another version ends the run", game=game, args=["bad.eff"],
         status=1,
         stdout_has=["[bad.eff] has effects:\n",
                     '\nFATAL ERROR: Failure("not a valid EFF v2.0 file (wrong sig)")\n']),
    dict(name="an effect resource missing from the game ends the run", game=game,
         args=["none.spl"], status=1,
         stdout_has=['FATAL ERROR: Failure("resource [NONE.SPL] not found for '
                     "'list effects command'\")\n"],
         stdout_lacks=["has effects"]),
]
