#!/usr/bin/env python3
"""Writes the game folder the compile and string-action tests copy and change:
game/ with a KEY over data/scripts.bif holding two compiled scripts (AR1000.BCS,
listed twice, and AR2000.BCS, one block each) and a table, the IDS files the
BAF compiler looks names up in, a 2DA table in override, and dialog.tlk and
dialogf.tlk in which the text "Gold" stands twice."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "fixtures"))

from quenkfix import bcs, biff, key, tlk  # noqa: E402

T = key.TYPES

IDS = {
    "TRIGGER.IDS": "IDS V1.0\n0x4023 True()\n0x400F Global(S:Name*,S:Area*,I:Value*)\n",
    "ACTION.IDS": "IDS V1.0\n0 NoAction()\n30 SetGlobal(S:Name*,S:Area*,I:Value*)\n"
                  "85 RandomFly()\n",
    "OBJECT.IDS": "IDS V1.0\n0 NOTHING\n1 Myself\n",
    "EA.IDS": "IDS V1.0\n0 ANYONE\n",
    "GENERAL.IDS": "IDS V1.0\n1 HUMANOID\n",
    "RACE.IDS": "IDS V1.0\n1 HUMAN\n",
    "CLASS.IDS": "IDS V1.0\n1 MAGE\n",
    "SPECIFIC.IDS": "IDS V1.0\n1 NORMAL\n",
    "GENDER.IDS": "IDS V1.0\n1 MALE\n",
    "ALIGN.IDS": "IDS V1.0\n0x11 LAWFUL_GOOD\n",
}

# A table whose last line has no line break and which holds an empty line.
TABLE = b"2DA V1.0\r\n0\r\n\r\n      A     B     C\r\nROW1  1     2     3\r\nROW2  4     5     6"

# Block: IF Global("x","GLOBAL",n) THEN RESPONSE #100 RandomFly() END.
def script(n):
    return bcs.bcs("BG", [([bcs.trigger(0x400F, int1=n, str1="GLOBALx")],
                           [(100, [bcs.action(85)])])])


def main():
    out = os.path.join(sys.argv[1], "game")
    archived = [("AR1000", "BCS", script(1)), ("AR2000", "BCS", script(2)),
                ("KEYTAB", "2DA", b"2DA V1.0\r\n0\r\n   X\r\nR1 1\r\n")]
    archive = biff.plain([(T[ext], data) for _, ext, data in archived])
    resources = [(name, T[ext], i, 0, 0) for i, (name, ext, _) in enumerate(archived)]
    # Listed twice, as some game KEYs do.
    resources.append(("AR1000", T["BCS"], 0, 0, 0))
    files = {
        "chitin.key": key.key([("data\\scripts.bif", len(archive), 1)], resources),
        "data/scripts.bif": archive,
        "dialog.tlk": tlk.tlk([tlk.entry(t) for t in ("Hello", "Gold", "Silver", "Gold", "Bye")]),
        "dialogf.tlk": tlk.tlk([tlk.entry(t) for t in ("Hello", "Goldf", "Silverf", "Goldf",
                                                       "Byef")]),
        "override/TABLE.2DA": TABLE,
    }
    for name, text in IDS.items():
        files["override/" + name] = text.encode("latin-1")
    for rel, data in files.items():
        path = os.path.join(out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
