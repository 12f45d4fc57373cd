#!/usr/bin/env python3
"""Writes the DLG files the dialogue tests read into the folder given."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))

from quenkfix import dlg as D  # noqa: E402


def basic():
    """Every kind of transition; canonical layout, so it writes back the same."""
    return D.dlg([
        D.state(100, [
            D.trans(reply=200, trigger="Global(\"x\",\"GLOBAL\",0)\r\n", action="SetGlobal(\"x\",\"GLOBAL\",1)\r\n",
                    target=("BASIC", 1)),
            D.trans(reply=201, journal=("journal", 300), target=None),
            D.trans(reply=202, journal=("solved", 301), target=("OTHER", 4), flags=0x200),
            D.trans(journal=("unsolved", 302), trigger="", target=None),
        ], trigger="NumTimesTalkedTo(0)\r\n"),
        D.state(101, [D.trans(action="EscapeArea()\r\n", target=None)]),
        D.state(102, [D.trans(reply=203, target=("BASIC", 0))], trigger="True()\r\n"),
        D.state(103, []),
    ], flags=1)


def shared_texts():
    """Two entries of one text, and a text placed before the tables."""
    data = bytearray(D.dlg([
        D.state(5, [D.trans(trigger="A()", target=None), D.trans(trigger="B()", target=None)]),
    ]))
    # The second trigger entry points at the first one's text.
    ttrig = int.from_bytes(data[32:36], "little")
    data[ttrig + 8:ttrig + 16] = data[ttrig:ttrig + 8]
    # The state table moves to the end; the old place is left as garbage.
    state_rec = data[52:68]
    data[12:16] = len(data).to_bytes(4, "little")
    data += state_rec
    return bytes(data)


def shared_trans(states, trans):
    """states states whose records all name the same trans transitions."""
    data = bytearray(D.dlg([D.state(i, [D.trans(reply=i, target=None) for _ in range(trans)] if i == 0 else [])
                            for i in range(states)]))
    for i in range(states):
        rec = 52 + 16 * i
        data[rec + 4:rec + 12] = D._u32(0) + D._u32(trans)
    return bytes(data)


def main():
    out = sys.argv[1]
    files = {
        "basic.dlg": basic(),
        "empty52.dlg": D.dlg([], flags=7),
        "short48.dlg": D.dlg([], flags_word=False),
        # The first state record lies where the flags word would be.
        "noflags.dlg": D.dlg([D.state(0x55, [D.trans(target=None)])], flags_word=False),
        "shared.dlg": shared_texts(),
        "lowtarget.dlg": D.dlg([D.state(1, [D.trans(reply=2, target=("foo", 3))])]),
        # Kind bits without the journal bit.
        "kindbits.dlg": D.dlg([D.state(1, [D.trans(reply=2, target=None, flags=D.UNSOLVED),
                                           D.trans(reply=3, target=None, flags=D.SOLVED)])]),
        "badsig.dlg": b"DLG V9.9" + bytes(44),
        # A trigger text that runs past the end of the file.
        "badtext.dlg": D.patch_u32(D.dlg([D.state(1, [D.trans(trigger="True()", target=None)])]),
                                   52 + 16 + 32 + 4, 100000),
        # State 1 names transitions past the end of the file.
        "badstate.dlg": D.patch_u32(D.dlg([D.state(1, [D.trans(target=None)]),
                                           D.state(2, [D.trans(target=None)])]),
                                    52 + 16 + 8, 1000000),
        # Transitions shared a little, and far too much.
        "sharetrans.dlg": shared_trans(2, 1),
        "overlap.dlg": shared_trans(40, 10),
        # A state count far beyond what the file holds.
        "hugecount.dlg": D.patch_u32(D.dlg([D.state(1, [])]), 8, 0xFFFFFFFF),
    }
    os.makedirs(out, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
