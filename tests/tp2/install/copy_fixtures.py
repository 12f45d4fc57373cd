#!/usr/bin/env python3
"""Writes the game the COPY tests install into, as <folder>/game: a KEY over
one archive of items, a saved game, a string table and an empty override
folder. The mod's own files are written by the tests themselves."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures"))

from quenkfix import game, tlk  # noqa: E402


def main(folder):
    g = game.Game()
    items = g.archive("data\\items.bif")
    items.add("SW1H01", "ITM", b"ITM V1  first sword with needle")
    items.add("SW1H02", "ITM", b"ITM V1  second sword")
    items.add("SW1H03", "ITM", b"ITM V1  third")
    items.add("SW2H01", "ITM", b"ITM V1  two-handed")
    items.add("MISC01", "ITM", b"ITM V1  misc")
    items.add("BALDUR", "GAM", b"GAMEV2.0 world")
    g.dialog = [tlk.entry("Hello")]
    g.files["save/000000001-Quick-Save/BALDUR.gam"] = b"GAMEV2.0 saved 1"
    g.files["save/000000002-Auto-Save/baldur.gam"] = b"GAMEV2.0 saved 2"
    g.files["save/notes.txt"] = b"not a save"
    g.write(os.path.join(folder, "game"))


if __name__ == "__main__":
    main(sys.argv[1])
