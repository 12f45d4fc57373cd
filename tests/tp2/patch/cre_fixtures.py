#!/usr/bin/env python3
"""Writes the creatures the creature-patch tests read into the folder given:
for each version stem (v10, v90) a creature base_<stem>.cre and, for each
patch the tests carry out on it, <patch>_<stem>.cre as the patch must leave it,
laid out from the byte layout with every offset and count computed afresh.

The base creature knows spwi112 (lower case), SPPR101, SPWI112, SPIN101; has
memorisation records (level 0: spells 0-1), (level 1: spells 2-4), (level 2:
spell 5); items SW1H01 in WEAPON1 (selected), POTN08 in QITEM1 and INV1,
RING06 in LRING, RING07 in RRING, SHLD01 in SHIELD.

item_v22.cre is a CRE V2.2 creature with SW1H01 in WEAPON1, and
item_v22_added.cre the same after ADD_CRE_ITEM ~POTN01~ ... ~QITEM~.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "fixtures"))

from quenkfix import cre  # noqa: E402

VERSIONS = {"v10": b"CRE V1.0", "v90": b"CRE V9.0"}


def base_lists():
    return dict(
        known=[cre.known_spell("spwi112", 0, 1), cre.known_spell("SPPR101", 0, 0),
               cre.known_spell("SPWI112", 1, 1), cre.known_spell("SPIN101", 0, 2)],
        info=[("mi", 0, 2, 2, 1, 0, 2), ("mi", 1, 3, 3, 1, 2, 3), ("mi", 2, 1, 1, 1, 5, 1)],
        memorised=[("SPWI112", 1), ("SPWI110", 0), ("SPWI201", 1), ("SPWI202", 1),
                   ("SPWI203", 0), ("SPWI301", 1)],
        effects=[cre.effect(1), cre.effect(2)],
        items=[("SW1H01", (0, 0, 0, 0), 1), ("POTN08", (0, 5, 0, 0), 0),
               ("RING06", (0, 0, 0, 0), 2), ("RING07", (0, 0, 0, 0), 0),
               ("SHLD01", (0, 0, 0, 0), 0)],
        slots={9: 0, 18: 1, 21: 1, 4: 2, 5: 3, 2: 4},
        weapon=0,
    )


def build(version, lists):
    return cre.creature(
        version,
        known=lists["known"],
        info=[cre.memorization_info(*r[1:]) for r in lists["info"]],
        memorised=[cre.memorised_spell(n, f) for n, f in lists["memorised"]],
        effects=lists["effects"],
        items=[cre.item(n, v, f) for n, v, f in lists["items"]],
        slots=cre.slot_table(lists["slots"], weapon=lists["weapon"]),
    )


def changed(**changes):
    lists = base_lists()
    lists.update(changes)
    return lists


def expected():
    b = base_lists()
    out = {}
    # ADD_KNOWN_SPELL ~spwi101~ 0 ~wizard~: first, the name as written.
    out["add_known"] = changed(known=[cre.known_spell("spwi101", 0, 1)] + b["known"])
    # REMOVE_KNOWN_SPELL SPWI112: both spellings in the file go.
    out["remove_known"] = changed(known=[b["known"][1], b["known"][3]])
    # REMOVE_MEMORIZED_SPELL of SPWI202, the second of level 1's three.
    out["remove_memorised"] = changed(
        memorised=[m for m in b["memorised"] if m[0] != "SPWI202"],
        info=[("mi", 0, 2, 2, 1, 0, 2), ("mi", 1, 3, 3, 1, 2, 2), ("mi", 2, 1, 1, 1, 4, 1)])
    # REMOVE_MEMORIZED_SPELL SPWI201 SPWI301, the first spells of levels 1
    # and 2.
    out["remove_firsts"] = changed(
        memorised=[m for m in b["memorised"] if m[0] not in ("SPWI201", "SPWI301")],
        info=[("mi", 0, 2, 2, 1, 0, 2), ("mi", 1, 3, 3, 1, 2, 2), ("mi", 2, 1, 1, 1, 4, 0)])
    # ADD_MEMORIZED_SPELL ~SPWI999~ 1 ~wizard~: first of level 1, which now
    # holds four spells and can memorise four.
    memorised = list(b["memorised"])
    memorised.insert(2, ("SPWI999", 1))
    out["add_memorised"] = changed(
        memorised=memorised,
        info=[("mi", 0, 2, 2, 1, 0, 2), ("mi", 1, 4, 4, 1, 2, 4), ("mi", 2, 1, 1, 1, 6, 1)])
    # ADD_CRE_ITEM ~ring99~ #1 #2 #3 ~identified~ ~ring~: both rings are
    # taken, so LRING's ring goes to INV2 (INV1 holds the potions).
    out["add_ring"] = changed(
        items=b["items"] + [("ring99", (0, 1, 2, 3), 1)],
        slots={9: 0, 18: 1, 21: 1, 4: 5, 5: 3, 2: 4, 22: 2})
    # ADD_CRE_ITEM ~BOW01~ #0 #0 #0 ~NONE~ ~WEAPON2~ EQUIP TWOHANDED.
    out["add_bow"] = changed(
        items=b["items"] + [("BOW01", (0, 0, 0, 0), 0)],
        slots={9: 0, 18: 1, 21: 1, 4: 2, 5: 3, 22: 4, 10: 5}, weapon=1)
    # REPLACE_CRE_ITEM ~SW2H01~ #0 #0 #0 ~NONE~ ~WEAPON2 WEAPON1~ EQUIP
    # TWOHANDED: the sword is overwritten; the shield stays listed, unheld.
    items = list(b["items"])
    items[0] = ("SW2H01", (0, 0, 0, 0), 0)
    out["replace_sword"] = changed(items=items, slots={9: 0, 18: 1, 21: 1, 4: 2, 5: 3})
    return out


def v22(items, slots):
    """A CRE V2.2 creature: a 1582-byte header, the items, then the slot table;
    its item fields are at 1554 (slots offset), 1558 (items offset) and 1562
    (items count)."""
    head = bytearray(b"CRE V2.2" + bytes((i * 7 + 3) % 251 for i in range(8, 1582)))
    body = b"".join(cre.item(n, v, f) for n, v, f in items)
    struct.pack_into("<III", head, 1554, len(head) + len(body), len(head), len(items))
    return bytes(head) + body + cre.slot_table(slots)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {}
    for stem, version in VERSIONS.items():
        files["base_%s.cre" % stem] = build(version, base_lists())
        for name, lists in expected().items():
            files["%s_%s.cre" % (name, stem)] = build(version, lists)
    sword = [("SW1H01", (0, 0, 0, 0), 1)]
    files["item_v22.cre"] = v22(sword, {9: 0})
    files["item_v22_added.cre"] = v22(sword + [("POTN01", (0, 0, 0, 0), 0)], {9: 0, 18: 1})
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
