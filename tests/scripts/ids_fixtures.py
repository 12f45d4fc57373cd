#!/usr/bin/env python3
"""Writes the game folders the IDS tests read into the folder given:
bg/ (a BG game) and iwd2/ (an IWD2 game), see quenkfix/ids.py."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))

from quenkfix import ids  # noqa: E402


def main():
    out = sys.argv[1]
    ids.game(os.path.join(out, "bg"), "BG", override={
        "TRIGGER.IDS": ids.TRIGGER,
        "ACTION.IDS": ids.ACTION,
        "OBJECT.IDS": ids.OBJECT,
        "SPELL.IDS": ("obfuscated", ids.SPELL),
        "ASTYLES.IDS": ("obfuscated", ids.ASTYLES),
        "PARENS.IDS": ids.PARENS,
        "BROKEN.IDS": ids.BROKEN,
        "NOLF.IDS": ids.NO_LINE_FEED,
    })
    ids.game(os.path.join(out, "iwd2"), "IWD2", override={
        "TRIGGER.IDS": ids.PARENS,
        "ACTION.IDS": ids.ACTION,
        "PARENS.IDS": ("obfuscated", ids.PARENS),
    })
    return 0


if __name__ == "__main__":
    sys.exit(main())
