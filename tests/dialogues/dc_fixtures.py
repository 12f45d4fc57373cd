#!/usr/bin/env python3
"""Writes the game dialogues the D compiler tests change into the folder given
(used as the game's override folder)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))

from quenkfix import dlg as D  # noqa: E402


def five():
    """State 0 has five transitions, state 1 one with an action, state 2 none,
    state 3 a transition back to state 0."""
    return D.dlg([
        D.state(10, [D.trans(reply=20 + i, target=None) for i in range(5)], trigger="True()\r\n"),
        D.state(11, [D.trans(action="A1()\r\n", target=None)]),
        D.state(12, [], trigger="False()\r\n"),
        D.state(13, [D.trans(reply=30, target=("FIVE", 0))]),
    ])


def weighted():
    """Two triggered states whose weights are swapped: 1 and 0."""
    data = D.dlg([
        D.state(1, [D.trans(target=None)], trigger="T0()\r\n"),
        D.state(2, [D.trans(target=None)], trigger="T1()\r\n"),
    ])
    data = D.patch_u32(data, 52 + 12, 1)
    return D.patch_u32(data, 52 + 16 + 12, 0)


def interject():
    """State 0 leaves by two transitions with different actions."""
    return D.dlg([
        D.state(1, [D.trans(reply=2, action="X()\r\n", target=None),
                    D.trans(reply=3, action="Y()\r\n", target=("ICT", 1))]),
        D.state(4, [D.trans(target=None)]),
    ])


def main():
    out = sys.argv[1]
    files = {
        "FIVE.DLG": five(),
        "WEIGHTED.DLG": weighted(),
        "ICT.DLG": interject(),
        "EMPTY.DLG": b"",
        "BROKEN.DLG": b"DLG V1.0" + bytes(8),
    }
    os.makedirs(out, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
