#!/usr/bin/env python3
"""Writes the standard test game (dialog.tlk and dialogf.tlk of 4 strings)
into the folder given."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))

from quenkfix import game  # noqa: E402

if __name__ == "__main__":
    game.write_standard(sys.argv[1])
