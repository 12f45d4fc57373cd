"""The comparisons of dialogues and compiled scripts on small games written by
the fixture writer: the REPLACE text between two DLGs, the script patch between
two BCS files with the TP2 text that applies it, applying a script patch, and
the strings of one TRA file that another lacks."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dialogues"))

import emit_fixtures as F  # noqa: E402
from quenkfix import bcs as B  # noqa: E402
from quenkfix import dlg as D  # noqa: E402
from quenkfix.game import Game  # noqa: E402


def changed_main():
    """MAIN with state 1 saying another text and state 2 leading elsewhere."""
    return D.dlg([
        D.state(1, [
            D.trans(reply=3, trigger="Global(\"x\",\"GLOBAL\",0)\r\n",
                    action="SetGlobal(\"x\",\"GLOBAL\",1)\r\nDisplayStringHead(Myself,4)\r\n",
                    target=("MAIN", 1)),
            D.trans(reply=2, journal=("solved", 4), target=None),
            D.trans(reply=5, target=("OTHER", 0), flags=0x200),
        ], trigger="NumTimesTalkedTo(0)\r\n"),
        D.state(3, [D.trans(journal=("unsolved", 4), action="EscapeArea()", target=None)]),
        D.state(6, [D.trans(reply=2, target=("OTHER", 1))], trigger="True()\r\n"),
    ])


def look(weight=100):
    """One block: when see Myself, set a global; the weight tells versions apart."""
    return B.trigger(0x4040, o=B.obj(ids=(1, 0, 0, 0, 0))), \
        [(weight, [B.action(30, str1="xGLOBAL", int1=1)])]


def attack(weight=100):
    return B.trigger(0x0002, o=B.obj(ids=(17, 0, 0, 0, 0))), \
        [(weight, [B.action(3, obj2=B.obj(ids=(17, 0, 0, 0, 0)))])]


def script(*blocks):
    return B.bcs("BG", [([t], r) for t, r in blocks])


OLD_BCS = script(look(), attack())
NEW_BCS = script(look(), attack(40))
OTHER_BCS = script(attack(7))


def game(folder):
    """MAIN.DLG and OLD.BCS archived; OTHER.DLG, NEW.BCS and UNRELATED.BCS in
    override; the changed MAIN in new/ and a copy of MAIN in copy/."""
    g = Game()
    a = g.archive("data\\game.bif")
    a.add("MAIN", "DLG", F.main_dlg())
    a.add("OLD", "BCS", OLD_BCS)
    g.dialog = list(F.DIALOG)
    g.dialogf = list(F.DIALOGF)
    g.override["override/other.dlg"] = F.other_dlg()
    g.override["override/new.bcs"] = NEW_BCS
    g.override["override/unrelated.bcs"] = OTHER_BCS
    g.files["new/main.dlg"] = changed_main()
    g.files["copy/main.dlg"] = F.main_dlg()
    g.write(folder)


# The patch from OLD to NEW: one hunk around the changed weight of the second
# block, which lies more than 20 lines into the script.
OLD_LINES = OLD_BCS.decode("latin-1").split("\n")[:-1]
NEW_LINES = NEW_BCS.decode("latin-1").split("\n")[:-1]
CHANGED = next(i for i, (o, n) in enumerate(zip(OLD_LINES, NEW_LINES)) if o != n)


def old_to_new():
    """The hunk around the changed line, with 20 lines of context each side."""
    lo, hi = max(0, CHANGED - 20), min(len(OLD_LINES), CHANGED + 21)
    out = "@@ -%d,%d +%d,%d @@\n" % (lo + 1, hi - lo, lo + 1, hi - lo)
    for i in range(lo, hi):
        if i == CHANGED:
            out += "-" + OLD_LINES[i] + "\n+" + NEW_LINES[i] + "\n"
        else:
            out += " " + OLD_LINES[i] + "\n"
    return out


def indented(text):
    return "".join("    " + line + "\n" for line in text.split("\n")[:-1])


TP2 = ("// TP2 patch to turn old.bcs into new.bcs.  For example using:\n"
       "COPY_EXISTING ~old.bcs~ ~override/old.bcs~\n\tAPPLY_BCS_PATCH ~new.bcs.patch~\n")


def files(*pairs):
    def write(folder):
        for rel, data in pairs:
            put(rel, data)(folder)
    return write


def put(rel, data):
    def write(folder):
        path = os.path.join(folder, rel)
        os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
        with open(path, "wb") as f:
            f.write(data.encode("latin-1") if isinstance(data, str) else data)
    return write


CASES = [
    # --dcmp-from/--dcmp-to
    dict(name="--dcmp: the changed states of the second DLG inside REPLACE, on standard output",
         game=game, args=["--out", "o.txt", "--dcmp-from", "main.dlg", "--dcmp-to",
                          "./new/main.dlg"],
         stdout_has=["[main.DLG] loaded\n[main.DLG] loaded\nREPLACE ~MAIN~\n\n"
                     "\nIF ~~ THEN BEGIN 1 // from: 0.0\n  SAY #3 /* ~Tell me more.~ */\n"
                     "  IF ~~ THEN DO ~EscapeArea()~ UNSOLVED_JOURNAL #4 /* ~Quest started.~ */"
                     " EXIT\nEND\n"
                     "\nIF ~True()\n~ THEN BEGIN 2 // from:\n"
                     "  SAY #6 /* ~Hello there.~ [HELLO1] */\n"
                     "  IF ~~ THEN REPLY #2 /* ~Goodbye.~ ~Farewell, lady.~ */ EXTERN ~OTHER~ 1\n"
                     "END\n\nEND\n"],
         files={"o.txt": None}),
    dict(name="--dcmp: identical dialogues give an empty REPLACE", game=game,
         args=["--nocom", "--dcmp-from", "./copy/main.dlg", "--dcmp-to", "main.dlg"],
         stdout_has=["[main.DLG] loaded\nREPLACE ~MAIN~\n\n\nEND\n"]),
    dict(name="--dcmp: dialogues of different lengths end the run", game=game,
         args=["--dcmp-from", "main.dlg", "--dcmp-to", "other.dlg"], status=1,
         stdout_has=["[other.DLG] loaded\n",
                     '\nFATAL ERROR: Failure("different number of states")\n'],
         stdout_lacks=["REPLACE"]),
    dict(name="--dcmp: a missing dialogue ends the run", game=game,
         args=["--dcmp-from", "nothere.dlg", "--dcmp-to", "main.dlg"], status=1,
         stdout_has=["\nERROR locating resource for 'DLG compare command'\n"
                     "Resource [nothere.dlg] not found in KEY file:\n\t[./chitin.key]\n"
                     "\nFATAL ERROR: Failure(\"resource [nothere.dlg] not found for "
                     "'DLG compare command'\")\n"]),
    dict(name="--dcmp needs both options", game=game, args=["--dcmp-from", "main.dlg"],
         stdout_lacks=["REPLACE", "loaded"]),

    # --bcmp-from/--bcmp-to
    dict(name="--bcmp-from/--bcmp-to: the patch file beside B, the TP2 text to --out", game=game,
         args=["--bcmp-from", "old.bcs", "--bcmp-to", "new.bcs", "--out", "o.tp2"],
         stdout_lacks=["Failed", "APPLY_BCS_PATCH"],
         files={"new.bcs.patch": old_to_new(), "o.tp2": TP2}),
    dict(name="--bcmp-from/--bcmp-to on identical scripts give an empty patch", game=game,
         args=["--bcmp-from", "new.bcs", "--bcmp-to", "./override/new.bcs"],
         stdout_has=["// TP2 patch to turn new.bcs into ./override/new.bcs.  For example using:\n"
                     "COPY_EXISTING ~new.bcs~ ~override/new.bcs~\n"
                     "\tAPPLY_BCS_PATCH ~./override/new.bcs.patch~\n"],
         files={"override/new.bcs.patch": ""}),
    dict(name="--bcmp-from: a missing script is reported and the run goes on", game=game,
         args=["--bcmp-from", "gone.bcs", "--bcmp-to", "new.bcs", "--string", "3"],
         stdout_has=["\nERROR locating resource for 'BCS patch command'\n"
                     "Resource [gone.bcs] not found in KEY file:\n\t[./chitin.key]\n"
                     "Failed to create patch for [gone.bcs] to [new.bcs] : Failure(\"resource "
                     "[gone.bcs] not found for 'BCS patch command'\")\n",
                     "String #3 is ~Tell me more.~\n"],
         stdout_lacks=["TP2 patch"], files={"new.bcs.patch": None}),
    dict(name="--bcmp-from: a patch file that cannot be written is reported", game=game,
         setup=lambda d: os.makedirs(d + "/new.bcs.patch"),
         args=["--bcmp-from", "old.bcs", "--bcmp-to", "new.bcs"],
         stdout_has=["create_patch: couldn't create patch: ",
                     "Failed to create patch for [old.bcs] to [new.bcs] : Not_found\n"],
         stdout_lacks=["TP2 patch"]),

    # --bcmp-orig/--bcmp-patch
    dict(name="the patch written in one run turns A into B through --bcmp-orig", game=game,
         args=["--bcmp-from", "old.bcs", "--bcmp-to", "new.bcs",
               "--bcmp-orig", "old.bcs", "--bcmp-patch", "new.bcs.patch"],
         stdout_has=[TP2, "Saving new file to old.bcs.new\n"],
         stdout_lacks=["CHUNK", "WARNING"], files={"old.bcs.new": NEW_BCS}),
    dict(name="--bcmp-orig: a patch already applied changes nothing and writes nothing",
         game=game, setup=put("p.patch", old_to_new()),
         args=["--bcmp-orig", "new.bcs", "--bcmp-patch", "p.patch"],
         stdout_has=["*** CHUNK ALREADY APPLIED:\n" + indented(old_to_new()) + "\n",
                     "WARNING: 1 chunks in patch file p.patch already applied.\n"
                     "File new.bcs unchanged by patch p.patch.\n"],
         files={"new.bcs.new": None}),
    dict(name="--bcmp-orig: an empty patch leaves the script unchanged", game=game,
         setup=put("empty.patch", ""),
         args=["--bcmp-orig", "./override/new.bcs", "--bcmp-patch", "./empty.patch"],
         stdout_has=["File ./override/new.bcs unchanged by patch ./empty.patch.\n"],
         stdout_lacks=["CHUNK", "Saving"], files={"override/new.bcs.new": None}),
    dict(name="--bcmp-orig: failed chunks write nothing; the failure is reported, the run goes on",
         game=game, setup=put("p.patch", old_to_new()),
         args=["--bcmp-orig", "unrelated.bcs", "--bcmp-patch", "p.patch", "--string", "3"],
         stdout_has=["!!! FAILED PATCH CHUNK:\n" + indented(old_to_new()) + "\n",
                     "ERROR: Cannot apply patch p.patch (1 bad chunks).\n"
                     "Failed to patch file [unrelated.bcs] with patch [p.patch] : "
                     "Failure(\"Cannot Apply Patch\")\n",
                     "String #3 is ~Tell me more.~\n"],
         files={"unrelated.bcs.new": None}),
    dict(name="--bcmp-orig: a missing patch file is reported and the run goes on", game=game,
         args=["--bcmp-orig", "old.bcs", "--bcmp-patch", "gone.patch"],
         stdout_has=["Failed to patch file [old.bcs] with patch [gone.patch] : Failure(\"resource "
                     "[gone.patch] not found for 'BCS patch compare command'\")\n"],
         files={"old.bcs.new": None}),

    # --tcmp-from/--tcmp-to
    dict(name="--tcmp: the entries whose numbers B lacks, by number, to --out", game=game,
         setup=files(("a.tra", "@1 = ~one~\n@5 = ~five~ [SND5]\n@2 = ~two~\n@3 = #4\n"
                                "@4 = @1\n@9 = ~nine~\n"),
                     ("b.tra", "@1 = ~uno~\n@4 = ~cuatro~\n@9 = ~nueve~\n")),
         args=["--tcmp-from", "a.tra", "--tcmp-to", "b.tra", "--out", "o.tp2"],
         stdout_has=["[a.tra] parsed (6 translation strings)\n",
                     "[b.tra] parsed (3 translation strings)\n"],
         files={"o.tp2": "\n// Strings in [a.tra] that are not in [b.tra]:\n@2       = ~two~\n"
                         "@3       = ~~Quest started.~~\n@5       = ~five~\n\n\n"}),
    dict(name="--tcmp: B holding every number says so", game=game,
         setup=files(("a.tra", "@1 = ~one~\n"), ("b.tra", "@1 = ~uno~\n@2 = ~dos~\n")),
         args=["--tcmp-from", "a.tra", "--tcmp-to", "b.tra"],
         stdout_has=["\n// All Strings in [a.tra] are also in [b.tra]\n"]),
    dict(name="--tcmp on folders: each regular file of A against B's, a missing one reported",
         game=game,
         setup=files(("en/x.tra", "@1 = ~one~\n@2 = ~two~\n"), ("en/y.tra", "@7 = ~seven~\n"),
                     ("en/sub/z.tra", "@3 = ~three~\n"), ("fr/x.tra", "@2 = ~deux~\n"),
                     ("fr/sub/z.tra", "")),
         args=["--tcmp-from", "en", "--tcmp-to", "fr", "--out", "o.tp2", "--string", "3"],
         stdout_has=["Skipping [en/y.tra] and [fr/y.tra] : Sys_error(\"fr/y.tra: No such file "
                     "or directory\")\n", "String #3 is ~Tell me more.~\n"],
         stdout_lacks=["z.tra"],
         files={"o.tp2": "\n// Strings in [en/x.tra] that are not in [fr/x.tra]:\n"
                         "@1       = ~one~\n\n\n"
                         "\nThe ENTIRE FILE [fr/y.tra] is missing:\n"
                         "\tSys_error(\"fr/y.tra: No such file or directory\")\n"}),
    dict(name="--tcmp: a TRA file that does not parse is reported and the run goes on",
         game=game, setup=files(("a.tra", "@1 = ~one~\n@2 ~two~\n"), ("b.tra", "@1 = ~x~\n")),
         args=["--tcmp-from", "a.tra", "--tcmp-to", "b.tra", "--string", "3"],
         stdout_has=["\nThe ENTIRE FILE [b.tra] is missing:\n\tParsing.Parse_error\n"
                     "Skipping [a.tra] and [b.tra] : Parsing.Parse_error\n",
                     "String #3 is ~Tell me more.~\n"]),
]
