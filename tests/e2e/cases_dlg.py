"""DLG files named on the command line turned into D (and TRA) files: where the
files go, the header, the options that shape the text, following links into
other dialogues, and DLG files that cannot be read."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dialogues"))

import emit_fixtures as F  # noqa: E402
from quenkfix.game import Game  # noqa: E402

V = "[{quenk}] Quenk version 199\n"
LOAD = ("[./chitin.key] 1 BIFFs, 2 resources\n[./dialog.tlk] 7 string entries\n"
        "[./dialogf.tlk] 7 string entries\n"
        '[{quenk}] Using scripting style "BG"\n')
BIF = "[./data/dlg.bif] 573 bytes, 2 files, 0 tilesets\n"


def game(folder):
    """MAIN and THIRD archived, OTHER in override."""
    g = Game()
    a = g.archive("data\\dlg.bif")
    a.add("MAIN", "DLG", F.main_dlg())
    a.add("THIRD", "DLG", F.third_dlg())
    g.dialog = list(F.DIALOG)
    g.dialogf = list(F.DIALOGF)
    g.override["override/other.dlg"] = F.other_dlg()
    # The symbol files the action texts name, so they can be reprinted.
    g.override["override/action.ids"] = (
        b"IDS V1.0\n30 SetGlobal(S:Name*,S:Area*,I:Value*)\n151 DisplayStringHead(O:Object*,"
        b"I:StrRef*)\n165 EscapeArea()\n")
    g.override["override/object.ids"] = b"IDS V1.0\n0 NOTHING\n1 Myself\n"
    g.write(folder)


HEADER = ("// creator  : {quenk} (version 199)\n// argument : MAIN.DLG\n// game     : .\n"
          "// source   : ./DATA/DLG.BIF\n// dialog   : ./dialog.tlk\n// dialogF  : ./dialogf.tlk\n\n")

MAIN_D = r"""BEGIN ~MAIN~

IF ~NumTimesTalkedTo(0)
~ THEN BEGIN 0 // from: 2.0
  SAY #1 /* ~Hello there.~ [HELLO1] */
  IF ~Global("x","GLOBAL",0)
~ THEN REPLY #3 /* ~Tell me more.~ */ DO ~SetGlobal("x","GLOBAL",1)
DisplayStringHead(Myself,4)
~ GOTO 1
  IF ~~ THEN REPLY #2 /* ~Goodbye.~ ~Farewell, lady.~ */ SOLVED_JOURNAL #4 /* ~Quest started.~ */ EXIT
  IF ~~ THEN REPLY #5 /* "I have a ~tilde~" */ FLAGS 512 EXTERN ~OTHER~ 0
END

IF ~~ THEN BEGIN 1 // from: 0.0
  SAY #2 /* ~Goodbye.~ ~Farewell, lady.~ */
  IF ~~ THEN DO ~EscapeArea()~ UNSOLVED_JOURNAL #4 /* ~Quest started.~ */ EXIT
END

IF ~True()
~ THEN BEGIN 2 // from:
  SAY #6 /* ~Hello there.~ [HELLO1] */
  IF ~~ THEN REPLY #3 /* ~Tell me more.~ */ GOTO 0
END
"""

MAIN_BARE = r"""BEGIN ~MAIN~

IF ~NumTimesTalkedTo(0)
~ THEN BEGIN 0
  SAY #1
  IF ~Global("x","GLOBAL",0)
~ THEN REPLY #3 DO ~SetGlobal("x","GLOBAL",1)
DisplayStringHead(Myself,4)
~ GOTO 1
  IF ~~ THEN REPLY #2 SOLVED_JOURNAL #4 EXIT
  IF ~~ THEN REPLY #5 FLAGS 512 EXTERN ~OTHER~ 0
END

IF ~~ THEN BEGIN 1
  SAY #2
  IF ~~ THEN DO ~EscapeArea()~ UNSOLVED_JOURNAL #4 EXIT
END

IF ~True()
~ THEN BEGIN 2
  SAY #6
  IF ~~ THEN REPLY #3 GOTO 0
END
"""

THIRD_BARE = "BEGIN ~THIRD~\n\nIF ~~ THEN BEGIN 0\n  SAY #4\n  IF ~~ THEN EXTERN ~OTHER~ 0\nEND\n"
OTHER_BARE = ("BEGIN ~OTHER~ 1\n\nIF ~~ THEN BEGIN 0\n  SAY #3\n  IF ~~ THEN EXTERN ~MAIN~ 2\n"
              "  IF ~~ THEN EXTERN ~THIRD~ 0\nEND\n\nIF ~~ THEN BEGIN 1\n  SAY #2\n"
              "  IF ~~ THEN EXIT\nEND\n")

# The second pass prints the origins that reading OTHER and THIRD recorded,
# and its TRA file holds every entry again.
# With a TRA file the action texts are reprinted through the script printer, so
# a string reference inside one becomes a TRA entry too.
TRANSITIVE_D = 'BEGIN ~MAIN~\n\nIF ~NumTimesTalkedTo(0)\n~ THEN BEGIN 0 // from: 2.0\n  SAY @1 /* ~Hello there.~ [HELLO1] #1 */\n  IF ~Global("x","GLOBAL",0)\n~ THEN REPLY @3 /* ~Tell me more.~ #3 */ DO ~SetGlobal("x","GLOBAL",1)\nDisplayStringHead(Myself,@2)\n~ GOTO 1\n  IF ~~ THEN REPLY @4 /* ~Goodbye.~ #2 */ SOLVED_JOURNAL @2 /* ~Quest started.~ #4 */ EXIT\n  IF ~~ THEN REPLY @5 /* "I have a ~tilde~" #5 */ FLAGS 512 EXTERN ~OTHER~ 0\nEND\n\n/* IF ~~ THEN BEGIN OTHER 0 // from: MAIN:0.2 THIRD:0.0\n  SAY @3 /* ~Tell me more.~ #3 */\n  IF ~~ THEN EXTERN ~MAIN~ 2\n  IF ~~ THEN EXTERN ~THIRD~ 0\nEND */\n\n/* IF ~~ THEN BEGIN THIRD 0 // from: OTHER:0.1\n  SAY @2 /* ~Quest started.~ #4 */\n  IF ~~ THEN EXTERN ~OTHER~ 0\nEND */\n\n/* IF ~True()\n~ THEN BEGIN MAIN 2 // from: OTHER:0.0\n  SAY @1 /* ~Hello there.~ [HELLO1] #6 */\n  IF ~~ THEN REPLY @3 /* ~Tell me more.~ #3 */ GOTO 0\nEND */\n\nIF ~~ THEN BEGIN 1 // from: 0.0\n  SAY @4 /* ~Goodbye.~ #2 */\n  IF ~~ THEN DO ~EscapeArea()\n~ UNSOLVED_JOURNAL @2 /* ~Quest started.~ #4 */ EXIT\nEND\n\nIF ~True()\n~ THEN BEGIN 2 // from: OTHER:0.0\n  SAY @1 /* ~Hello there.~ [HELLO1] #6 */\n  IF ~~ THEN REPLY @3 /* ~Tell me more.~ #3 */ GOTO 0\nEND\n'
TRANSITIVE_TRA = '// MAIN translation file\n@1   = ~Hello there.~ [HELLO1]\n@2   = ~Quest started.~\n@3   = ~Tell me more.~\n@4   = ~Goodbye.~ ~Farewell, lady.~\n@5   = "I have a ~tilde~"\n'
ONE_PASS = ("[MAIN.DLG] loaded\n[./MAIN.tra] created as translation file\n[OTHER.DLG] loaded\n"
            "[THIRD.DLG] loaded\n[MAIN.DLG] loaded\n[./MAIN.d] created from [MAIN.DLG]\n")

def _with_header(folder, proc):
    with open(os.path.join(folder, "MAIN.d"), "rb") as f:
        got = f.read().decode("latin-1")
    want = HEADER.replace("{quenk}", proc.args[0]) + MAIN_D
    assert got == want, "MAIN.d is\n" + got


CASES = [
    dict(name="an archived DLG becomes NAME.d with the header", game=game, args=["main.dlg"],
         stdout=V + LOAD + BIF + "[MAIN.DLG] loaded\n[./MAIN.d] created from [MAIN.DLG]\n",
         files={"MAIN.tra": None}, check=_with_header),
    dict(name="--nocom drops the header and every comment; a DLG in override is read from there",
         game=game, args=["--nocom", "other.dlg", "main.dlg"],
         stdout_has=["[MAIN.DLG] loaded\n", "[OTHER.DLG] loaded\n",
                     "[./MAIN.d] created from [MAIN.DLG]\n[./OTHER.d] created from [OTHER.DLG]\n"],
         files={"MAIN.d": MAIN_BARE, "OTHER.d": OTHER_BARE}),
    dict(name="--noheader keeps the comments of the text", game=game,
         args=["--noheader", "main.dlg"], files={"MAIN.d": MAIN_D}),
    dict(name="--nofrom drops the origin lists", game=game, args=["--noheader", "--nofrom", "main.dlg"],
         files={"MAIN.d": lambda b: b"// from" not in b and b"SAY #1 /* ~Hello there.~" in b}),
    dict(name="--trans --transitive: two passes, the second with every origin and every TRA entry",
         game=game, args=["--trans", "--transitive", "--noheader", "main.dlg"],
         stdout=V + LOAD + BIF + ONE_PASS.replace(
             "translation file\n", "translation file\n[ACTION.IDS] parsed\n[OBJECT.IDS] parsed\n", 1)
         + ONE_PASS.replace("[MAIN.DLG] loaded\n", "", 1),
         files={"MAIN.d": TRANSITIVE_D, "MAIN.tra": TRANSITIVE_TRA}),
    dict(name="--out naming a file: each DLG overwrites the one before", game=game,
         args=["--nocom", "--out", "both.d", "main.dlg", "third.dlg"],
         stdout_has=["[./both.d] created from [THIRD.DLG]\n", "[./both.d] created from [MAIN.DLG]\n"],
         files={"both.d": MAIN_BARE, "MAIN.d": None, "THIRD.d": None}),
    dict(name="--out naming a DLG that a later DLG is read from: each is printed as it was", game=game,
         args=["--nocom", "--out", "override/main.dlg", "main.dlg", "third.dlg", "main.dlg"],
         stdout_has=["[./override/main.dlg] created from [MAIN.DLG]\n"
                     "[./override/main.dlg] created from [THIRD.DLG]\n"
                     "[./override/main.dlg] created from [MAIN.DLG]\n"],
         files={"override/main.dlg": MAIN_BARE}),
    dict(name="--out naming an absolute file writes that file", game=game,
         args=["--nocom", "--trans", "--out", "{game}/sub.d", "third.dlg"],
         stdout_has=["[{game}/sub.tra] created as translation file\n",
                     "[{game}/sub.d] created from [THIRD.DLG]\n"],
         files={"sub.d": THIRD_BARE.replace("#4", "@1"), "sub.tra": "@1   = ~Quest started.~\n"}),
    dict(name="--out naming a folder puts NAME.d there",
         game=game, setup=lambda d: os.makedirs(d + "/out"),
         args=["--nocom", "--out", "out", "third.dlg"], files={"out/THIRD.d": THIRD_BARE}),
    dict(name="--append: every DLG into the one file, each twice with --full-from", game=game,
         setup=lambda d: open(d + "/all.d", "w").write("OLD\n"),
         args=["--nocom", "--full-from", "--append", "all.d", "main.dlg", "third.dlg"],
         files={"all.d": "OLD\n" + (THIRD_BARE + MAIN_BARE) * 2, "THIRD.d": None}),
    dict(name="state numbers and --toplevel select states", game=game,
         args=["--nocom", "main.dlg", "1-1", "--toplevel", "0"],
         files={"MAIN.d": MAIN_BARE.split("\nIF ~~ THEN BEGIN 1")[0]}),
    dict(name="--text prints the texts with their references in comments", game=game,
         args=["--noheader", "--nofrom", "--text", "third.dlg"],
         files={"THIRD.d": lambda b: b"  SAY ~Quest started.~ /* #4 */\n" in b}),
    dict(name="a DLG that is nowhere ends the run", game=game, args=["nothere.dlg", "main.dlg"],
         status=1,
         stdout=V + LOAD + BIF + "[MAIN.DLG] loaded\n\nERROR locating resource for 'DLG decompile command'\n"
         "Resource [NOTHERE.DLG] not found in KEY file:\n\t[./chitin.key]\n"
         "ERROR: problem handling [NOTHERE]: Failure(\"resource [NOTHERE.DLG] not found for "
         "'DLG decompile command'\")\n\nFATAL ERROR: Failure(\"resource [NOTHERE.DLG] not found "
         "for 'DLG decompile command'\")\n",
         files={"MAIN.d": None}),
    dict(name="a damaged DLG reads as an empty dialogue", game=game,
         setup=lambda d: open(d + "/override/bad.dlg", "wb").write(b"DLG V1.0" + bytes(20)),
         args=["--nocom", "bad.dlg"],
         stdout_has=["WARNING: BAD is not a valid DLG file (too small)\n", "[BAD.DLG] loaded\n"],
         files={"BAD.d": "BEGIN ~BAD~\n"}),
    dict(name="a D file that cannot be written ends the run and leaves no part of it", game=game,
         setup=lambda d: os.makedirs(d + "/MAIN.d"), args=["main.dlg"], status=1,
         stdout_has=["ERROR: problem creating [./MAIN.d] from [MAIN]: "], stdout_lacks=["created from"]),
]
