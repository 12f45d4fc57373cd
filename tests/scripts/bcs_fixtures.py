#!/usr/bin/env python3
"""Writes the compiled scripts the script tests read into the folder given."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))

from quenkfix import bcs as B  # noqa: E402


def blocks():
    """Two blocks touching every field that each layout carries."""
    pc = B.obj(ea=2, general=1, race=3, klass=4, specific=5, gender=6, align=7,
               ids=(1, 2, 0, 0, 0), name="Imoen", faction=8, team=9, subrace=10,
               rect=(1, 2, 3, 4), avclass=11, classmsk=12)
    return [
        ([B.trigger(0x4034, int1=-5, negated=True, int2=7, int3=9, str1="GLOBALvar",
                    str2="two", o=pc, point=(12, -13)),
          B.trigger(1, o=B.obj(name="quote"))],
         [(60, [B.action(7, actor=pc, obj2=B.obj(ea=255), obj3=B.obj(name="x"), int1=1,
                         point=(100, -200), int2=3, int3=-2147483648, str1="a b",
                         str2="~tilde~")]),
          (40, [])]),
        ([], [(100, [B.action(0)])]),
    ]


def main():
    out = sys.argv[1]
    for style in ("BG", "IWD2", "PST"):
        with open(os.path.join(out, style.lower() + ".bcs"), "wb") as f:
            f.write(B.bcs(style, blocks()))


if __name__ == "__main__":
    main()
