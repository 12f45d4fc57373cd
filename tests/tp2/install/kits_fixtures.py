#!/usr/bin/env python3
"""Writes, into the folder given, the game folder "game" the kit, music,
projectile, spell and archive actions run on: its tables in override, spells in
an archive and in override, and a mod folder "mymod" of loose files."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures"))

from quenkfix import game as G, tlk  # noqa: E402

SPELL = b"SPL V1  " + bytes(range(40))

TABLES = {
    # The last numbered line begins with 30; a line led by a blank is no row.
    "override/KITLIST.2DA":
        "2DA V1.0\r\n*\r\n  ROWNAME LOWER MIXED HELP KIT UNUSABLE\r\n"
        "29  FERALAN 1 2 3 FERAL 0x0 17\r\n30  STALKER 4 5 6 STALK 0x0 17\r\n 99 NOTAROW\r\n",
    # Six lines: the sixth holds a row name and four columns.
    "override/WEAPPROF.2DA":
        "2DA V1.0\r\n*\r\n  ID A B C D\r\nLS 89 0 0 0 0\r\nSS 90 1 1 1 1\r\nBS 91 2 2 2 2\r\n",
    "override/PROJECTL.IDS": "IDS V1.0\n209 ARROW\n210 FIREBALL\n",
    "override/SONGLIST.2DA": "2DA V1.0\n*\n  NAME FILE\n0 No_music ****\n12 Theme theme.mus\n",
    "override/SPELL.IDS": "IDS V1.0\n2101 WIZARD_ONE\n",
    "override/SPWI102.SPL": SPELL,
    # Empty: the slot counts as free.
    "override/SPWI103.SPL": b"",
    "override/SPWI901.SPL": SPELL * 5,
    "override/WEIRD.2DA": "2DA V1.0\n*\n  A\nonly words\n",
    # The rest of the kit tables (LUABBR.2DA and 25STWEAP.2DA are missing).
    "override/CLASWEAP.2DA": "2DA V1.0\r\n*\r\n  A B\r\nFERALAN 1 1\r\n",
    "override/ABCLASRQ.2DA": "2DA V1.0\r\n*\r\n  STR\r\nFERALAN 9\r\n",
    "override/ABCLSMOD.2DA": "2DA V1.0\r\n*\r\n  STR\r\nFERALAN 0\r\n",
    "override/ABDCDSRQ.2DA": "2DA V1.0\r\n*\r\n  STR\r\nFERALAN 0\r\n",
    "override/ABDCSCRQ.2DA": "2DA V1.0\r\n*\r\n  STR\r\nFERALAN 0\r\n",
    "override/ALIGNMNT.2DA": "2DA V1.0\r\n*\r\n  LG\r\nFERALAN 1\r\n",
    "override/DUALCLAS.2DA": "2DA V1.0\r\n*\r\n  FIGHTER\r\nFERALAN 0\r\n",
    "override/KIT.IDS": "IDS V1.0\r\n0x401e STALKER\r\n",
    "override/T1.2DA": "2DA V1.0\r\n*\r\n  KIT\r\n4  29\r\n",
}

MOD = {
    "mymod/biff/SWORD.ITM": b"ITM V1  sword" + bytes(20),
    "mymod/biff/shield.itm": b"ITM V1  shield" + bytes(20),
    "mymod/biff/fire.spl": SPELL,
    "mymod/biff/readme.txt": b"not a game file",
    "mymod/biff/sub/inner.itm": b"ITM V1  inner",
    "mymod/spell.spl": SPELL,
    "mymod/foo.pro": b"PRO V1.0" + bytes(8),
    # Games ship with a music folder.
    "music/BC1.mus": b"BC1\r\n",
    "mymod/music/MyTheme.mus": b"MyTheme\r\nA1\r\n",
    "mymod/kits/abc.2da": "2DA V1.0\r\n****\r\n  1 2\r\nABILITY1 AP_X ****\r\n",
}


def main(out):
    g = G.Game()
    spells = g.archive("data\\spells.bif")
    spells.add("SPWI101", "SPL", SPELL)
    g.dialog = [tlk.entry("<NO TEXT>"), tlk.entry("Stalker")]
    for rel, data in TABLES.items():
        g.override[rel] = data
    for rel, data in MOD.items():
        g.files[rel] = data
    g.write(os.path.join(out, "game"))


if __name__ == "__main__":
    main(sys.argv[1])
