"""D files compiled from the command line into a folder, read back as the game
would read them: interjections, chains, IF_FILE_EXISTS, COPY_TRANS and the
failures that leave the folder empty."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dialogues"))

import emit_fixtures as F  # noqa: E402
from quenkfix.game import Game  # noqa: E402


def game(folder):
    """MAIN and THIRD archived, OTHER in override (seven strings), an empty
    out folder for the compiled dialogues."""
    g = Game()
    a = g.archive("data\\dlg.bif")
    a.add("MAIN", "DLG", F.main_dlg())
    a.add("THIRD", "DLG", F.third_dlg())
    g.dialog = list(F.DIALOG)
    g.dialogf = list(F.DIALOGF)
    g.override["override/other.dlg"] = F.other_dlg()
    g.override["override/action.ids"] = (
        b"IDS V1.0\n30 SetGlobal(S:Name*,S:Area*,I:Value*)\n165 EscapeArea()\n")
    g.write(folder)
    os.makedirs(os.path.join(folder, "out"))


def with_d(text):
    def setup(folder):
        with open(os.path.join(folder, "x.d"), "w", encoding="latin-1") as f:
            f.write(text)
    return setup


def _esc(s):
    return s.replace("\r", "\\r").replace("\n", "\\n")


def show(data):
    """One line per state (number, state trigger, text), one per transition
    (trigger, reply, action, journal, target), read from the DLG layout."""
    u = lambda off: struct.unpack_from("<I", data, off)[0]  # noqa: E731
    n_states, states, _, trans = u(8), u(12), u(16), u(20)
    strig, ttrig, acts = u(24), u(32), u(40)

    def text(table, i):
        off, length = struct.unpack_from("<II", data, table + 8 * i)
        return data[off:off + length].decode("latin-1")

    out = ""
    for i in range(n_states):
        say, first, count, trig = struct.unpack_from("<IIII", data, states + 16 * i)
        out += "%d" % i
        if trig != 0xFFFFFFFF:
            out += " ~%s~" % _esc(text(strig, trig))
        out += " SAY #%d\n" % say
        for k in range(first, first + count):
            flags, reply, journal, t, a = struct.unpack_from("<IIIII", data, trans + 32 * k)
            name = data[trans + 32 * k + 20:trans + 32 * k + 28].rstrip(b"\0").decode("latin-1")
            target = u(trans + 32 * k + 28)
            out += "  "
            if flags & 0x2:
                out += "~%s~ " % _esc(text(ttrig, t))
            if flags & 0x1:
                out += "R#%d " % reply
            if flags & 0x4:
                out += "DO ~%s~ " % _esc(text(acts, a))
            if flags & 0x10:
                out += "J#%d " % journal
            out += "-> EXIT\n" if flags & 0x8 else "-> %s %d\n" % (name, target)
    return out


MAIN_0 = ("0 ~NumTimesTalkedTo(0)\\r\\n~ SAY #1\n"
          "  ~Global(\"x\",\"GLOBAL\",0)\\r\\n~ R#3 "
          "DO ~SetGlobal(\"x\",\"GLOBAL\",1)\\r\\nDisplayStringHead(Myself,4)\\r\\n~ -> MAIN 1\n"
          "  R#2 J#4 -> EXIT\n"
          "  R#5 -> OTHER 0\n")
MAIN_1 = "1 SAY #2\n  DO ~EscapeArea()~ J#4 -> EXIT\n"
MAIN_2 = "2 ~True()\\r\\n~ SAY #6\n  R#3 -> MAIN 0\n"
OTHER_AS_READ = "0 SAY #3\n  -> MAIN 2\n  -> THIRD 0\n1 SAY #2\n  -> EXIT\n"


def dlg_is(expected):
    def check(data):
        got = show(data)
        if got != expected:
            sys.stderr.write("compiled dialogue:\n" + got)
        return got == expected
    return check


ICT2_WARNING = ("WARNING: I_C_T2: the interjection point (MAIN 0) has multiple exit transitions "
                "that have different actions!\nFirst Action: SetGlobal(\"x\",\"GLOBAL\",1)\r\n"
                "DisplayStringHead(Myself,4)\r\n\nOther Action: \"\"\n")

CASES = [
    dict(name="I_C_T2: the first exit's action moves to the entry, the chain's exits lose theirs",
         game=game,
         setup=with_d("I_C_T2 ~MAIN~ 0 MyVar\n == ~OTHER~ ~Other speaks~ DO ~EscapeArea()~\nEND\n"),
         args=["x.d", "--out", "out"],
         stdout_has=[ICT2_WARNING, ICT2_WARNING],
         files={
             "out/MAIN.dlg": dlg_is(
                 MAIN_0 +
                 "  ~Global(\"MyVar\",\"GLOBAL\",0)~ DO ~SetGlobal(\"MyVar\",\"GLOBAL\",1)\\r\\n"
                 "SetGlobal(\"x\",\"GLOBAL\",1)\\r\\nDisplayStringHead(Myself,4)\\r\\n~ "
                 "-> OTHER 2\n" + MAIN_1 + MAIN_2),
             "out/OTHER.dlg": dlg_is(
                 OTHER_AS_READ +
                 "2 SAY #7\n"
                 "  ~Global(\"x\",\"GLOBAL\",0)\\r\\n~ R#3 DO ~EscapeArea()\\r\\n~ -> MAIN 1\n"
                 "  R#2 DO ~EscapeArea()\\r\\n~ J#4 -> EXIT\n"
                 "  R#5 DO ~EscapeArea()\\r\\n~ -> OTHER 0\n"),
         }),
    dict(name="CHAIN with an entry condition, conditional lines and a second speaker",
         game=game,
         setup=with_d("CHAIN IF WEIGHT #2 ~Tc()~ THEN ~MAIN~ x ~l1~ DO ~EscapeArea()~\n"
                      " = IF ~C2()~ THEN ~l2~\n == ~OTHER~ ~o1~\nEND ~MAIN~ 1\n"),
         args=["x.d", "--out", "out"],
         files={
             # l1 goes on to o1 (no condition) and, when C2() holds, to l2;
             # the array holds the farthest line first.
             "out/MAIN.dlg": dlg_is(
                 MAIN_0 + MAIN_1 + MAIN_2 +
                 "3 ~Tc()~ SAY #7\n"
                 "  DO ~EscapeArea()\\r\\n~ -> OTHER 2\n"
                 "  ~C2()~ DO ~EscapeArea()\\r\\n~ -> MAIN 4\n"
                 "4 SAY #8\n  -> OTHER 2\n"),
             "out/OTHER.dlg": dlg_is(OTHER_AS_READ + "2 SAY #9\n  -> MAIN 1\n"),
         }),
    dict(name="IF_FILE_EXISTS drops what names a dialogue the game lacks, and nothing else",
         game=game,
         setup=with_d("APPEND IF_FILE_EXISTS ~MISSING~\n"
                      "  IF ~~ THEN BEGIN a SAY ~never~ IF ~~ THEN EXIT END\nEND\n"
                      "EXTEND_BOTTOM ~OTHER~ 1\n"
                      "  IF ~~ THEN EXTERN IF_FILE_EXISTS ~MISSING~ 0\n"
                      "  IF ~~ THEN EXTERN ~MISSING~ 0\n"
                      "  IF ~~ THEN EXTERN IF_FILE_EXISTS ~THIRD~ 0\nEND\n"
                      "INTERJECT ~OTHER~ 1 V == IF_FILE_EXISTS ~MISSING~ ~gone~ "
                      "== ~THIRD~ ~kept~ END ~OTHER~ 0\n"),
         args=["x.d", "--out", "out"],
         stdout_has=["WARNING: couldn't find the file MISSING.DLG for EXTERN\n"],
         files={
             "out/MISSING.dlg": None,
             "out/MAIN.dlg": None,
             "out/OTHER.dlg": dlg_is(
                 "0 SAY #3\n  -> MAIN 2\n  -> THIRD 0\n1 SAY #2\n  -> EXIT\n"
                 "  -> MISSING 0\n  -> THIRD 0\n"
                 "  ~Global(\"V\",\"GLOBAL\",0)~ DO ~SetGlobal(\"V\",\"GLOBAL\",1)~ -> THIRD 1\n"),
             "out/THIRD.dlg": dlg_is("0 SAY #4\n  -> OTHER 0\n1 SAY #7\n  -> OTHER 0\n"),
         }),
    dict(name="REPLACE keeps the old transitions through COPY_TRANS of the state it replaces",
         game=game,
         setup=with_d("REPLACE ~MAIN~\n  IF ~~ THEN BEGIN 1 SAY ~new~ COPY_TRANS ~MAIN~ 1 END\nEND\n"
                      "ADD_TRANS_ACTION ~MAIN~ BEGIN 1 END BEGIN END ~EscapeArea()~\n"),
         args=["x.d", "--out", "out"],
         files={"out/MAIN.dlg": dlg_is(
             MAIN_0 + "1 SAY #7\n  DO ~EscapeArea()\\r\\nEscapeArea()~ J#4 -> EXIT\n" + MAIN_2)}),
    dict(name="a label that no state has fails the run after listing the known ones",
         game=game,
         setup=with_d("APPEND ~MAIN~\n  IF ~~ THEN BEGIN a SAY ~a~ IF ~~ THEN GOTO nowhere END\n"
                      "END\nAPPEND ~OTHER~ IF ~~ THEN BEGIN b SAY ~b~ IF ~~ THEN EXIT END END\n"),
         args=["x.d", "--out", "out"], status=1,
         stdout_has=["ERROR: Cannot resolve internal symbolic label [nowhere] for DLG [MAIN]\n"
                     "Known labels: 0 1 2 a\n"
                     "ERROR: postprocessing [MAIN]: Failure(\"cannot resolve label\")\n",
                     "\nFATAL ERROR: Failure(\"cannot resolve label\")\n"],
         check=lambda folder, proc: _assert_empty(folder)),
    dict(name="COPY_TRANS of a state the dialogue lacks fails the run, nothing is written",
         game=game,
         setup=with_d("APPEND ~MAIN~ IF ~~ THEN BEGIN a SAY ~a~ COPY_TRANS ~OTHER~ 2 END END\n"),
         args=["x.d", "--out", "out"], status=1,
         stdout_has=["ERROR: COPY_TRANS OTHER state #2 out of range 0-2, SKIPPED\n"
                     "ERROR: Cannot process COPY_TRANS\n"
                     "ERROR: processing COPY_TRANS [x.d]: Failure(\"COPY_TRANS out of range\")\n"],
         check=lambda folder, proc: _assert_empty(folder)),
]


def _assert_empty(folder):
    left = os.listdir(os.path.join(folder, "out"))
    assert not left, "out holds %s" % left
