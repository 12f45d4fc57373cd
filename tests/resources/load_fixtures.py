#!/usr/bin/env python3
"""Writes the game folder the lookup tests read into the folder given: the
standard test game with a few more override files."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))

from quenkfix import game, obfuscate  # noqa: E402


def main():
    g = game.standard()
    g.override["override/ENC.IDS"] = obfuscate.obfuscate(b"IDS V1.0\r\n7 SEVEN\r\n")
    g.override["override/enc.bcs"] = b"\xff\xffSC\n"
    g.override["override/empty.itm"] = b""
    g.override["override/sw1h01.itm"] = b"ITM V1  loose"
    g.files["loose.dlg"] = b"in the current folder"
    g.write(sys.argv[1])


if __name__ == "__main__":
    main()
