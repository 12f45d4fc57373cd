#!/usr/bin/env python3
"""Writes the files the store, map-note and saved-game patch tests read into
the folder given, each input beside the result the patch must give:

shop.sto        four items for sale (POTN08, sw1h05, SW1H01, RING06) with the
                drinks in front of them and the bought types and cures behind
first.sto, last.sto, after_potn.sto, after_sw1h.sto, before_ring.sto
                shop.sto with MISC01 (charges 1 2 3, IDENTIFIED, stock 7) put
                first, last, behind POTN08, behind sw1h05, in front of RING06
unlimited.sto   as first.sto with stock 1 and unlimited supply
plus.sto        shop.sto with SW1H01 rewritten as MISC01's record under its
                own name
dup.sto, dup_plus.sto
                SW1H01 on sale twice; the second one rewritten
*.are           areas V1.0 and V9.1 with and without notes; *_noted.are the
                same with the note (7, 8, string 1, RED) added; v20.are of
                another version
gamefix/        a game folder: save/ with two saves (one BALDUR.GAM) and a
                plain file, mpsave/ with one save, override/baldur.gam
expected/       what PATCH_GAM ~bob~ ~AR0700~ 123 456 makes of them when the
                creature patched is CREATURE below
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "fixtures"))

from quenkfix import are, gam, sto  # noqa: E402

CREATURE = b"CRE V1.0" + bytes(range(40))


def stores(files):
    items = [sto.sale_item("POTN08", (5, 0, 0), 0, 10), sto.sale_item("sw1h05", (0, 0, 0), 1, 2),
             sto.sale_item("SW1H01", (0, 0, 0), 0, 1), sto.sale_item("RING06", (0, 0, 0), 2, 3, 1)]
    new = sto.sale_item("MISC01", (1, 2, 3), 1, 7)

    def shop(sale):
        return sto.store(sale=sale, bought_types=[sto.bought(1), sto.bought(9)],
                         drinks=[sto.drink("ALE", 4, 2, 30)], cures=[sto.cure("SPPR103", 100)],
                         order=("drinks", "sale", "bought", "cures"), trailing=b"end")

    files["shop.sto"] = shop(items)
    files["first.sto"] = shop([new] + items)
    files["last.sto"] = shop(items + [new])
    files["after_potn.sto"] = shop(items[:1] + [new] + items[1:])
    files["after_sw1h.sto"] = shop(items[:2] + [new] + items[2:])
    files["before_ring.sto"] = shop(items[:3] + [new] + items[3:])
    files["unlimited.sto"] = shop([sto.sale_item("MISC01", (1, 2, 3), 1, 1, 1)] + items)
    files["plus.sto"] = shop(items[:2] + [sto.sale_item("SW1H01", (1, 2, 3), 1, 7)] + items[3:])
    files["dup.sto"] = shop(items + [items[2]])
    files["dup_plus.sto"] = shop(items + [sto.sale_item("SW1H01", (1, 2, 3), 1, 7)])


def areas(files):
    new = are.note(7, 8, 1, 4)
    old = [are.note(10, 20, 5, 2), are.note(30, 40, 6, 0)]
    body = b"area body " * 5
    for version, stem in ((b"AREAV1.0", "v10"), (b"AREAV9.1", "v91")):
        files[stem + ".are"] = are.area(version, old, body)
        files[stem + "_noted.are"] = are.area(version, old + [new], body)
        files[stem + "_none.are"] = are.area(version, None, body)
        files[stem + "_none_noted.are"] = are.area(version, [new], body)
    files["v20.are"] = b"AREAV2.0" + are.area(b"AREAV1.0", old, body)[8:]


def games(files):
    party = [gam.character(1, "PARTY1", "AR0100", 1, 2, cre=b"CRE V1.0 party one")]
    npcs = [gam.character(2, "NPC1", "AR0200", 3, 4, cre=b"CRE V1.0 first npc"),
            gam.character(3, "NPC2", "AR0300", 5, 6, cre=b"CRE V1.0 second")]
    globals_ = [gam.global_var("G1", 1), gam.global_var("G2", 2)]
    journal = [gam.journal_entry(7)]
    new = gam.character(0xFFFF, "", "AR0700", 123, 456, cre=CREATURE, bare=True)
    save = gam.game(party, npcs, globals_, journal)
    save2 = gam.game(party, [], [], journal)
    start = gam.game([], [gam.character(9, "IMOEN", "AR2600", 5, 6)], [], [gam.journal_entry(3)])

    files["gamefix/save/000000000-Quick-Save/baldur.gam"] = save
    files["gamefix/save/000000001-Auto-Save/BALDUR.GAM"] = save
    files["gamefix/save/readme.txt"] = b"not a save"
    files["gamefix/mpsave/000000002-MP/baldur.gam"] = save2
    files["gamefix/override/baldur.gam"] = start
    files["expected/save.gam"] = gam.game(party, npcs + [new], globals_, journal)
    files["expected/save2.gam"] = gam.game(party, [new], [], journal)

    # The starting game: the record goes in front of the party, which moves
    # with the party inventory and the journal; nothing else does.
    rec = bytearray(gam.RECORD_SIZE)
    rec[12:20] = gam.resref("BOB")
    rec[24:32] = gam.resref("AR0700")
    struct.pack_into("<HH", rec, 32, 123, 456)
    rec[140:148] = b"\xff" * 8
    rec[180:186] = b"\xff" * 6
    party_at, = struct.unpack_from("<I", start, 32)
    journal_at, = struct.unpack_from("<I", start, 80)
    count, = struct.unpack_from("<I", start, 52)
    out = bytearray(start[:party_at] + bytes(rec) + start[party_at:])
    struct.pack_into("<I", out, 32, party_at + 352)
    struct.pack_into("<I", out, 40, party_at + 352)
    struct.pack_into("<I", out, 80, journal_at + 352)
    struct.pack_into("<I", out, 52, count + 1)
    files["expected/start.gam"] = bytes(out)
    files["v20.gam"] = b"GAMEV2.0" + save[8:]
    files["creature.cre"] = CREATURE


def main():
    out = sys.argv[1]
    files = {}
    stores(files)
    areas(files)
    games(files)
    for name, data in files.items():
        path = os.path.join(out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
