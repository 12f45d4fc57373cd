#!/usr/bin/env python3
"""Writes the game folders the script tests read into the folder given: bg/,
iwd1/, iwd2/ and pst/ games with the IDS files the BAF compiler and the printer
look things up in, a few resources the presence checks and the printer's
comments find, and a string table for those comments."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))

from quenkfix import ids, tlk  # noqa: E402

TRIGGER = """IDS V1.0
0x0001 Acquired(S:ResRef*)
0x0002 AttackedBy(O:Object*,I:Style*AStyles)
0x4023 True()
0x400F Global(S:Name*,S:Area*,I:Value*)
0x4030 OR(I:OrCount*)
0x4031 HaveSpellRES(S:Spell*)
0x4040 Dead(S:Name*)
0x401C See(O:Object*)
0x4050 Shared(S:Name*)
0x4050 Shared(O:Object*)
0x4051 HasItem(S:ResRef*,O:Object*)
0x4052 Range(O:Object*,I:Range*)
0x4053 Twice(O:First*,I:A*,I:B*,I:C*)
0x4054 NearPoint(P:Point*)
0x4055 Kind(I:Race*Race)
0x40A6 Both(S:Name1*,S:Area1*,S:Name2*,S:Area2*)
0x4056 FourInts(I:A*,I:B*,I:C*,I:D*)
0x4057 Wraps(A:Action*)
0x0121 Scoped(S:Name*,S:Area*)
"""

ACTION = """IDS V1.0
0 NoAction()
3 Attack(O:Target*)
7 CreateCreature(S:NewObject*,P:Location*,I:Face*)
30 SetGlobal(S:Name*,S:Area*,I:Value*)
31 Spell(O:Target*,I:Spell*Spell)
49 MoveViewPoint(P:Target*,I:ScrollSpeed*Scroll)
85 RandomFly()
120 StartCutScene(S:CutScene*)
150 StartStore(S:Store*,O:Target*)
160 ApplySpellRES(S:RES*,O:Target*)
161 DisplayStringHead(O:Object*,I:StrRef*)
200 TwoStrings(S:First*,S:Second*)
201 TwoObjects(O:First*,O:Second*,I:N*)
202 Points(P:Where*,O:Who*)
243 Both2(S:Name1*,S:Area1*,S:Name2*,S:Area2*)
272 CreateVisualEffect(S:Effect*,P:Location*)
289 Joined(S:Both*)
289 Joined3(S:First*,S:Name*,S:Scope*)
350 TwoAreas(S:First*,S:Second*)
351 MarkSpellAndObject(S:Spells*,O:Target*,I:Flags*)
"""

OBJECT = """IDS V1.0
0 NOTHING
1 Myself
2 LeaderOf
17 LastAttackerOf
18 NearestEnemyOf
21 Player1
"""

EA = "IDS V1.0\n0 ANYONE\n2 PC\n128 NEUTRAL\n255 ENEMY\n"
GENERAL = "IDS V1.0\n1 HUMANOID\n2 ANIMAL\n"
RACE = "IDS V1.0\n1 HUMAN\n2 ELF\n"
CLASS = "IDS V1.0\n1 MAGE\n2 FIGHTER\n"
SPECIFIC = "IDS V1.0\n1 NORMAL\n"
GENDER = "IDS V1.0\n1 MALE\n2 FEMALE\n"
ALIGN = "IDS V1.0\n0x11 LAWFUL_GOOD\n"
SPELL = "1101 CLERIC_BLESS\n2101 WIZARD_ARMOR\n"
ASTYLES = "IDS V1.0\n1 MELEE\n2 RANGED\n"
SCROLL = "IDS V1.0\n0 NORMAL\n1 FAST\n"
SUBRACE = "IDS V1.0\n0 NONE\n1 DROW\n"
ALIGNMNT = "IDS V1.0\n0x11 LAWFUL_GOOD\n"
AVCLASS = "IDS V1.0\n1 BARBARIAN\n"
CLASSMSK = "IDS V1.0\n1 MASK_ONE\n"
FACTION = "IDS V1.0\n1 DUSTMEN\n"
TEAM = "IDS V1.0\n1 BLUE\n"


def u32(n):
    return struct.pack("<I", n)


def game(out, style):
    files = {
        "TRIGGER.IDS": TRIGGER, "ACTION.IDS": ACTION, "OBJECT.IDS": OBJECT,
        "GENERAL.IDS": GENERAL, "RACE.IDS": RACE, "CLASS.IDS": CLASS,
        "SPECIFIC.IDS": SPECIFIC, "GENDER.IDS": GENDER, "ALIGN.IDS": ALIGN,
        "SPELL.IDS": ("obfuscated", SPELL), "ASTYLES.IDS": ASTYLES, "SCROLL.IDS": SCROLL,
        "ALIGNMNT.IDS": ALIGNMNT, "AVCLASS.IDS": AVCLASS, "CLASSMSK.IDS": CLASSMSK,
        "FACTION.IDS": FACTION, "TEAM.IDS": TEAM,
        # Resources the presence checks and the comments find: a creature
        # and an item naming strings 1 and 2 at offset 12, a spell naming 3
        # at offset 8, and files of the types the checks try.
        "BOB.CRE": b"CRE V1.0" + b"\0" * 4 + u32(1) + b"\0" * 8,
        "SWORD.ITM": b"ITM V1  " + b"\0" * 4 + u32(2),
        "BLESS.SPL": b"SPL V1  " + u32(3),
        "SHORT.CRE": b"CRE V1.0\0\0",
        "EMPTY.ITM": b"",
        "GLOW.BAM": b"BAM V1  ",
        "AR1000.ARE": b"AREAV1.0",
        "SHOP.STO": b"STORV1.0",
    }
    if style == "IWD2":
        files["SUBRACE.IDS"] = SUBRACE
    ids.game(out, style, override=files, archived=[("EA", EA)])
    table = [tlk.entry("Hello"), tlk.entry("Bob the Tester"), tlk.entry("Sword\nof Testing"),
             tlk.entry("Blessing")]
    with open(os.path.join(out, "dialog.tlk"), "wb") as f:
        f.write(tlk.tlk(table))


def main():
    out = sys.argv[1]
    for style in ("BG", "IWD1", "IWD2", "PST"):
        game(os.path.join(out, style.lower()), style)
    return 0


if __name__ == "__main__":
    sys.exit(main())
