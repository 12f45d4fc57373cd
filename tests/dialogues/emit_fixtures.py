#!/usr/bin/env python3
"""Dialogues and string tables that the D emitter tests print, written into the
folder given. The end-to-end cases build their game folder from the same
builders."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))

from quenkfix import dlg as D  # noqa: E402
from quenkfix import tlk as T  # noqa: E402

DIALOG = [
    T.entry("<NO TEXT>"),
    T.entry("Hello there.", sound="HELLO1"),
    T.entry("Goodbye."),
    T.entry("Tell me more."),
    T.entry("Quest started."),
    T.entry("I have a ~tilde~"),
    T.entry("Hello there.", sound="HELLO1"),
]
# Only entry 2 differs.
DIALOGF = list(DIALOG)
DIALOGF[2] = T.entry("Farewell, lady.")


def main_dlg():
    """Every part of a transition, a link out to OTHER and non-zero flags."""
    return D.dlg([
        D.state(1, [
            D.trans(reply=3, trigger="Global(\"x\",\"GLOBAL\",0)\r\n",
                    action="SetGlobal(\"x\",\"GLOBAL\",1)\r\nDisplayStringHead(Myself,4)\r\n",
                    target=("MAIN", 1)),
            D.trans(reply=2, journal=("solved", 4), target=None),
            D.trans(reply=5, target=("OTHER", 0), flags=0x200),
        ], trigger="NumTimesTalkedTo(0)\r\n"),
        D.state(2, [D.trans(journal=("unsolved", 4), action="EscapeArea()", target=None)]),
        D.state(6, [D.trans(reply=3, target=("MAIN", 0))], trigger="True()\r\n"),
    ])


def other_dlg():
    """Leads back to MAIN and on to a third dialogue."""
    return D.dlg([
        D.state(3, [D.trans(target=("MAIN", 2)), D.trans(target=("THIRD", 0))]),
        D.state(2, [D.trans(target=None)]),
    ], flags=1)


def third_dlg():
    """Leads back to OTHER: with MAIN and OTHER a loop of links."""
    return D.dlg([D.state(4, [D.trans(target=("OTHER", 0))])])


def weights_dlg():
    """State triggers stored out of state order: state 0 is tried third."""
    data = bytearray(D.dlg([
        D.state(1, [D.trans(target=None)], trigger="A()"),
        D.state(2, [D.trans(target=None)], trigger="B()"),
        D.state(3, [D.trans(target=None)], trigger="C()"),
    ]))
    # Give states 0, 1, 2 the trigger indices 2, 0, 1 and move the texts so
    # that each state keeps its own trigger.
    strig_off = int.from_bytes(data[24:28], "little")
    entries = [bytes(data[strig_off + 8 * i:strig_off + 8 * i + 8]) for i in range(3)]
    for state, index in ((0, 2), (1, 0), (2, 1)):
        data[52 + 16 * state + 12:52 + 16 * state + 16] = index.to_bytes(4, "little")
        data[strig_off + 8 * index:strig_off + 8 * index + 8] = entries[state]
    return bytes(data)


def files():
    return {
        "main.dlg": main_dlg(),
        "other.dlg": other_dlg(),
        "third.dlg": third_dlg(),
        "weights.dlg": weights_dlg(),
        "dialog.tlk": T.tlk(DIALOG),
        "dialogf.tlk": T.tlk(DIALOGF),
    }


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in files().items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
