#!/usr/bin/env python3
"""Writes the game folders the value-evaluator tests read into the folder given:

soa/  a BG2 game: movies FLYTHR01.MVE in a plain archive; a block-compressed
      archive data\\25stuff.bif holding CMP.ITM; strings "<NO TEXT>", "Hello",
      "Shared", "Alone"; override/test.dlg whose states say 1, 2, 2; override/
      gender.ids; override/note.txt holding "a needle in a haystack", an empty
      override/empty.txt and override/cut.dlg whose state count passes its end.
tob/  the same game with SARADUSH.MVE added.
iwd/  an IWD game: AVALANCH.MVE only.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "fixtures"))

from quenkfix import dlg, game, tlk  # noqa: E402


def base(movies):
    g = game.Game()
    m = g.archive("data\\movies.bif")
    for name in movies:
        m.add(name, "MVE", b"MOVE" + name.encode("latin-1"))
    c = g.archive("data\\25stuff.bif", form="compressed", block_size=64)
    c.add("CMP", "ITM", b"ITM V1  " + bytes(100))
    g.dialog = [tlk.entry("<NO TEXT>"), tlk.entry("Hello"), tlk.entry("Shared"),
                tlk.entry("Alone")]
    g.override["override/test.dlg"] = dlg.dlg([dlg.state(1), dlg.state(2), dlg.state(2)])
    g.override["override/gender.ids"] = b"IDS V1.0\r\n1 MALE\r\n2 FEMALE\r\n"
    g.override["override/note.txt"] = b"a needle in a haystack"
    g.override["override/empty.txt"] = b""
    # A header claiming 1000 states in a file of one.
    g.override["override/cut.dlg"] = dlg.patch_u32(dlg.dlg([dlg.state(1)]), 8, 1000)
    return g


def main():
    out = sys.argv[1]
    base(["FLYTHR01"]).write(os.path.join(out, "soa"))
    base(["FLYTHR01", "SARADUSH"]).write(os.path.join(out, "tob"))
    base(["AVALANCH"]).write(os.path.join(out, "iwd"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
