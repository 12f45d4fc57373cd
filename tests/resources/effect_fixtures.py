#!/usr/bin/env python3
"""Writes the ITM, SPL and EFF files the effect tests read into the folder given."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))

from quenkfix import eff, itm, spl  # noqa: E402
from quenkfix.effects import feature  # noqa: E402


def sword():
    equipped = [
        feature(7, param1=3),                                   # colours: no line
        feature(0, target=2, param1=2, resource="abc"),
        feature(101, prob1=50, param2=12, timing=1),
    ]
    hit = [
        feature(12, target=2, param1=3, dice=2, sides=6, save_type=1, save_bonus=-2, timing=9),
        feature(25, prob1=0, prob2=0),                          # never happens: no line
        feature(12, target=2, prob1=75, prob2=25, timing=4),
    ]
    return itm.itm(price=500, flags=0x40, enchantment=2,
                   abilities=[itm.ability(range_=1, speed=5, to_hit=0xFFFF, dice=1, sides=8,
                                          bonus=2, flags=1, effects=3, first=3)],
                   equipped=equipped, ability_effects=hit)


def with_u32(data, off, value):
    return data[:off] + struct.pack("<i", value) + data[off + 4:]


def main():
    out = sys.argv[1]
    s = sword()
    files = {
        "sword.itm": s,
        "plain.itm": itm.itm(price=10),
        "badop.itm": itm.itm(equipped=[feature(400, prob1=0)]),
        "cut.itm": s[:len(s) - 10],
        "farfeat.itm": with_u32(itm.itm(), 106, 114 + 48 * 3),
        "negfeat.itm": with_u32(itm.itm(equipped=[feature(1)]), 106, -0x7FFFFFFF),
        "tail.itm": itm.itm(equipped=[feature(5, param1=9)]) + bytes(20),
        "v2.itm": itm.itm(equipped=[feature(3)], version=b"V2.0"),
        "spell.spl": spl.spl(abilities=[spl.ability(effects=1, first=1)],
                             casting=[feature(141, param2=4)],
                             ability_effects=[feature(17, param1=-5, resist=3)]),
        # Thirty abilities naming the same twenty blocks.
        "overlap.itm": itm.itm(abilities=[itm.ability(effects=20, first=0)] * 30,
                               ability_effects=[feature(1)] * 20),
        "table.2da": b"2DA V1.0\n0\n   A\nX 1\n",
        "heal.eff": eff.eff(17, target=2, param1=10, param2=1),
        "notes.eff": eff.eff(139, param1=1234),
    }
    os.makedirs(out, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
