#!/usr/bin/env python3
"""Times the BAF and D compilers of the quenk binary on generated inputs of
the sizes real mods have.

    python3 bench/compile_bench.py --quenk build/release/quenk
        [--work /tmp/quenk-compile-bench] [--runs 5] [--only baf|d|many]

The game (IDS files of a real game's size, a 20,000-string dialog.tlk, 24
archived dialogues that the D text extends) and the inputs are written once by
the fixture writer (tests/fixtures/quenkfix) into the work folder and kept
there for later runs:

- baf: a 44 KB AI script (IF/THEN/END blocks of several triggers, objects
  with specifiers and object functions, actions with strings and points,
  RESPONSE #n), compiled 64 times in one command (64 copies under their own
  names);
- d: a 118 KB D file over 47 dialogues (BEGIN, states with several
  transitions, replies, triggers, actions, journal entries, EXTERN, CHAIN,
  INTERJECT, INTERJECT_COPY_TRANS, APPEND, EXTEND_BOTTOM);
- many: 1,600 generated D files of about 6 KB, one dialogue each, in one
  command.

Each figure is the median of --runs runs (page cache warm): wall clock and
the CPU time (user and system) of the process. MB/s are of source and of the
compile alone: "load" is the same command without input files (start-up,
loading the game), taken off each figure.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fixtures"))

from quenkfix import dlg, tlk  # noqa: E402
from quenkfix.game import Game  # noqa: E402

WORDS = ("the of and to a in that is was he for it with as his on be at by had not are but "
         "from or have an they which one you were her all she there would their we him been "
         "has when who will more no if out so said what up its about into than them can only "
         "Candlekeep Imoen Gorion sword spell dragon tavern gold").split()

# Triggers and actions the inputs use, with prototypes as a game's IDS files
# write them; filler entries give the files a real game's size.
TRIGGERS = [
    (0x0002, "Attacked(O:Object*,I:Style*AStyles)"),
    (0x0004, "Heard(O:Object*,I:ID*Shoutids)"),
    (0x000B, "HitBy(O:Object*,I:Style*DMGtype)"),
    (0x000F, "SpellCast(O:Object*,I:Spell*Spell)"),
    (0x0017, "TookDamage()"),
    (0x0022, "Die()"),
    (0x4002, "Allegiance(O:Object*,I:Allegiance*EA)"),
    (0x4003, "Class(O:Object*,I:Class*Class)"),
    (0x4004, "Exists(O:Object*)"),
    (0x4005, "False()"),
    (0x4006, "General(O:Object*,I:General*GENERAL)"),
    (0x400A, "HasItem(S:ResRef*,O:Object*)"),
    (0x400C, "HPLT(O:Object*,I:Hit Points*)"),
    (0x400D, "HPPercentLT(O:Object*,I:Hit Points*)"),
    (0x400E, "HPGT(O:Object*,I:Hit Points*)"),
    (0x4017, "Race(O:Object*,I:Race*Race)"),
    (0x4018, "Range(O:Object*,I:Range*)"),
    (0x4019, "Reputation(O:Object*,I:Reputation*)"),
    (0x401C, "See(O:Object*)"),
    (0x401D, "Specifics(O:Object*,I:Specifics*Specific)"),
    (0x4023, "True()"),
    (0x4026, "Delay(I:Delay*)"),
    (0x4027, "NumTimesTalkedTo(I:Num*)"),
    (0x4029, "Global(S:Name*,S:Area*,I:Value*)"),
    (0x402A, "GlobalGT(S:Name*,S:Area*,I:Value*)"),
    (0x402B, "GlobalLT(S:Name*,S:Area*,I:Value*)"),
    (0x4030, "CheckStat(O:Object*,I:Value*,I:StatNum*Stats)"),
    (0x4031, "CheckStatGT(O:Object*,I:Value*,I:StatNum*Stats)"),
    (0x4032, "CheckStatLT(O:Object*,I:Value*,I:StatNum*Stats)"),
    (0x4034, "HaveSpell(I:Spell*Spell)"),
    (0x4036, "StateCheck(O:Object*,I:State*State)"),
    (0x4039, "InParty(O:Object*)"),
    (0x403C, "AreaCheck(S:ResRef*)"),
    (0x4043, "OR(I:OrCount*)"),
    (0x4051, "PartyHasItem(S:Item*)"),
    (0x4063, "InMyArea(O:Object*)"),
    (0x4068, "Gender(O:Object*,I:Sex*Gender)"),
    (0x4070, "Alignment(O:Object*,I:Alignment*Align)"),
    (0x4074, "PartyGoldGT(I:Amount*)"),
    (0x4075, "PartyGoldLT(I:Amount*)"),
    (0x407C, "CombatCounter(I:Counter*)"),
    (0x4089, "Dead(S:Name*)"),
    (0x4090, "InWeaponRange(O:Object*)"),
    (0x409D, "ActionListEmpty()"),
    (0x40A5, "RandomNum(I:Range*,I:Value*)"),
    (0x40C4, "GlobalTimerExpired(S:Name*,S:Area*)"),
    (0x40C5, "GlobalTimerNotExpired(S:Name*,S:Area*)"),
]

ACTIONS = [
    (0, "NoAction()"),
    (3, "Attack(O:Target*)"),
    (7, "MoveToPoint(P:Point*)"),
    (8, "MoveToObject(O:Target*)"),
    (10, "Enemy()"),
    (23, "MoveToPointNoInterrupt(P:Point*)"),
    (29, "RunAwayFrom(O:Creature*,I:Time*)"),
    (30, "SetGlobal(S:Name*,S:Area*,I:Value*)"),
    (31, "Spell(O:Target*,I:Spell*Spell)"),
    (34, "UseItem(S:Object*,O:Target*)"),
    (39, "Wait(I:Time*)"),
    (40, "Face(I:Direction*)"),
    (43, "ForceSpell(O:Target*,I:Spell*Spell)"),
    (49, "MoveViewPoint(P:Target*,I:ScrollSpeed*Scroll)"),
    (61, "StartTimer(I:ID*,I:Time*)"),
    (62, "Dialogue(O:Object*)"),
    (63, "Help()"),
    (68, "EquipMostDamagingMelee()"),
    (72, "ChangeAIScript(S:ScriptFile*,I:Level*Scrlev)"),
    (84, "Continue()"),
    (85, "RandomWalk()"),
    (86, "SetHP(I:Hit Points*)"),
    (97, "SetGlobalTimer(S:Name*,S:Area*,I:Time*GTimes)"),
    (106, "Shout(I:ID*Shoutids)"),
    (109, "IncrementGlobal(S:Name*,S:Area*,I:Value*)"),
    (111, "DestroySelf()"),
    (113, "ForceSpellPoint(P:Target*,I:Spell*Spell)"),
    (115, "SetInterrupt(I:State*Boolean)"),
    (133, "TakePartyGold(I:Gold*)"),
    (134, "GivePartyGold(I:Gold*)"),
    (137, "Dialog(O:Object*)"),
    (140, "GiveItem(S:Object*,O:Target*)"),
    (142, "CreateItem(S:ResRef*,I:Usage1*,I:Usage2*,I:Usage3*)"),
    (143, "DestroyItem(S:ResRef*)"),
    (146, "DisplayString(O:Object*,I:StrRef*)"),
    (147, "ChangeEnemyAlly(O:Object*,I:Value*EA)"),
    (151, "SetNumTimesTalkedTo(I:Num*)"),
    (155, "StartCutSceneMode()"),
    (156, "EndCutSceneMode()"),
    (163, "SpellPoint(P:Target*,I:Spell*Spell)"),
    (177, "ChangeGender(O:Object*,I:Gender*Gender)"),
    (193, "AddexperienceParty(I:XP*)"),
    (200, "AttackReevaluate(O:Target*,I:ReevaluationPeriod*)"),
    (207, "MoveToPointNoRecticle(P:Point*)"),
    (227, "CreateCreature(S:NewObject*,P:Location*,I:Face*)"),
    (230, "ApplySpell(O:Target*,I:Spell*Spell)"),
    (231, "RealSetGlobalTimer(S:Name*,S:Area*,I:Time*GTimes)"),
    (235, "ClearAllActions()"),
    (252, "SetName(I:StrRef*)"),
    (254, "ApplySpellRES(S:RES*,O:Target*)"),
    (267, "DisplayStringHead(O:Object*,I:StrRef*)"),
    (269, "JumpToPoint(P:Point*)"),
    (272, "ActionOverride(O:Actor*,A:Action*)"),
    (303, "CreateCreatureObject(S:ResRef*,O:Object*,I:Usage1*,I:Usage2*,I:Usage3*)"),
    (311, "SpellNoDec(O:Target*,I:Spell*Spell)"),
    (318, "SpellRES(S:RES*,O:Target*)"),
    (341, "SetGlobalTimerRandom(S:Name*,S:Area*,I:Min*,I:Max*)"),
    (342, "EscapeAreaMove(S:Area*,I:X*,I:Y*,I:Face*)"),
    (346, "SmallWait(I:Time*)"),
    (354, "StartDialogueNoSet(O:Object*)"),
    (369, "ReallyForceSpellRES(S:RES*,O:Target*)"),
]

OBJECTS = ["NOTHING", "Myself", "LeaderOf", "GroupOf", "WeakestOf", "StrongestOf",
           "MostDamagedOf", "LeastDamagedOf", "ProtectedBy", "ProtectorOf", "LastAttackerOf",
           "LastTargetedBy", "NearestEnemyOf", "LastCommandedBy", "Nearest", "LastHitter",
           "LastHeardBy", "LastSeenBy", "LastTalkedToBy", "LastHelp", "LastTrigger",
           "LastSummonerOf", "Player1", "Player2", "Player3", "Player4", "Player5", "Player6",
           "Protagonist", "StrongestOfMale", "NearestEnemyOfType", "SecondNearestEnemyOf",
           "ThirdNearestEnemyOf", "NearestMyGroupOfType", "FarthestEnemyOf", "WorstAC",
           "BestAC", "Player1Fill", "Player2Fill", "Player3Fill"]

EA = [(0, "ANYONE"), (1, "INANIMATE"), (2, "PC"), (3, "FAMILIAR"), (4, "ALLY"),
      (5, "CONTROLLED"), (6, "CHARMED"), (28, "GOODBUTRED"), (29, "GOODBUTBLUE"),
      (30, "GOODCUTOFF"), (31, "NOTGOOD"), (126, "ANYTHING"), (128, "NEUTRAL"),
      (198, "NOTEVIL"), (199, "EVILCUTOFF"), (200, "EVILBUTGREEN"), (201, "EVILBUTBLUE"),
      (255, "ENEMY")]
GENERAL = [(0, "GENERAL_ITEM"), (1, "HUMANOID"), (2, "ANIMAL"), (3, "DEAD"), (4, "UNDEAD"),
           (5, "GIANTHUMANOID"), (6, "FROZEN"), (255, "MONSTER")]
RACE = ["HUMAN", "ELF", "HALF_ELF", "DWARF", "HALFLING", "GNOME", "HALFORC", "ANKHEG", "BASILISK",
        "BEAR", "CARRIONCRAWLER", "DOG", "DOPPLEGANGER", "DRAGON", "ETTERCAP", "GHOUL",
        "GIBBERLING", "GNOLL", "HOBGOBLIN", "KOBOLD", "OGRE", "SKELETON", "SPIDER", "TROLL",
        "WOLF", "WYVERN", "ORC", "GOLEM", "DEMONIC", "MEPHIT", "IMP", "ELEMENTAL", "GOBLIN"]
CLASS = ["MAGE", "FIGHTER", "CLERIC", "THIEF", "BARD", "PALADIN", "FIGHTER_MAGE",
         "FIGHTER_CLERIC", "FIGHTER_THIEF", "FIGHTER_MAGE_THIEF", "DRUID", "RANGER", "MAGE_THIEF",
         "CLERIC_MAGE", "CLERIC_THIEF", "FIGHTER_DRUID", "FIGHTER_MAGE_CLERIC", "CLERIC_RANGER",
         "SORCERER", "MONK", "SHAMAN"]
GENDER = [(1, "MALE"), (2, "FEMALE"), (3, "OTHER"), (4, "NIETHER"), (5, "BOTH"), (6, "SUMMONED"),
          (7, "ILLUSIONARY"), (8, "EXTRA"), (9, "SUMMONED_DEMON")]
ALIGN = [(0x11, "LAWFUL_GOOD"), (0x12, "LAWFUL_NEUTRAL"), (0x13, "LAWFUL_EVIL"),
         (0x21, "NEUTRAL_GOOD"), (0x22, "NEUTRAL"), (0x23, "NEUTRAL_EVIL"), (0x31, "CHAOTIC_GOOD"),
         (0x32, "CHAOTIC_NEUTRAL"), (0x33, "CHAOTIC_EVIL"), (0x01, "MASK_GOOD"),
         (0x02, "MASK_GENEUTRAL"), (0x03, "MASK_EVIL")]
STATES = [(0x00000001, "STATE_SLEEPING"), (0x00000002, "STATE_BERSERK"),
          (0x00000004, "STATE_PANIC"), (0x00000008, "STATE_STUNNED"),
          (0x00000010, "STATE_INVISIBLE"), (0x00000020, "STATE_HELPLESS"),
          (0x00000080, "STATE_SILENCED"), (0x00000800, "STATE_DEAD"),
          (0x00008000, "STATE_CHARMED"), (0x00080000, "STATE_BLIND"),
          (0x00000FC0, "STATE_REALLY_DEAD"), (0x0000002F, "STATE_DISABLED")]
STATS = ["MAXHITPOINTS", "ARMORCLASS", "ACCRUSHINGMOD", "THAC0", "NUMBEROFATTACKS",
         "SAVEVSDEATH", "SAVEVSWANDS", "SAVEVSPOLY", "SAVEVSBREATH", "SAVEVSSPELL",
         "RESISTFIRE", "RESISTCOLD", "RESISTELECTRICITY", "RESISTACID", "RESISTMAGIC", "LORE",
         "LOCKPICKING", "STEALTH", "TRAPS", "PICKPOCKET", "FATIGUE", "INTOXICATION", "LUCK",
         "LEVEL", "SEX", "STR", "INT", "WIS", "DEX", "CON", "CHR", "XPVALUE", "XP", "GOLD",
         "MORALEBREAK", "REPUTATION", "HATEDRACE", "LEVEL2", "LEVEL3", "KIT"]
SPELL_NAMES = ["BLESS", "CURE_LIGHT_WOUNDS", "COMMAND", "ARMOR", "BURNING_HANDS",
               "MAGIC_MISSILE", "SHIELD", "SLEEP", "HOLD_PERSON", "SILENCE_15_FOOT", "FIREBALL",
               "HASTE", "SLOW", "LIGHTNING_BOLT", "STONE_SKIN", "MINOR_GLOBE_OF_INVULNERABILITY",
               "BREACH", "DISPEL_MAGIC", "FLAME_STRIKE", "HEAL", "TRUE_SIGHT", "CHAOS",
               "DEATH_SPELL", "MIRROR_IMAGE", "INVISIBILITY", "WEB", "CONFUSION", "FEEBLEMIND"]

SMALL_IDS = {
    "ASTYLES": ["MELEE", "RANGED"],
    "DMGTYPE": ["CRUSHING", "ACID", "COLD", "ELECTRICITY", "FIRE", "PIERCING", "POISON",
                "MAGIC", "MISSILE", "SLASHING", "MAGICFIRE", "MAGICCOLD", "STUNNING"],
    "SHOUTIDS": ["ALERT", "HELP", "ASSIST", "RETREAT", "CALL_FOR_HELP", "FOLLOW"],
    "SCROLL": ["VERY_FAST", "FAST", "AVERAGE", "SLOW", "VERY_SLOW", "INSTANT"],
    "SCRLEV": ["OVERRIDE", "AREA", "SPECIFICS", "CLASS", "RACE", "GENERAL", "DEFAULT"],
    "GTIMES": ["ONE_ROUND", "TWO_ROUNDS", "THREE_ROUNDS", "ONE_TURN", "ONE_HOUR", "ONE_DAY",
               "ONE_WEEK"],
    "BOOLEAN": ["FALSE", "TRUE"],
    "SPECIFIC": ["NORMAL", "MAGE_ALL", "FIGHTER_ALL", "CLERIC_ALL", "THIEF_ALL", "BARD_ALL",
                 "PALADIN_ALL", "DRUID_ALL", "RANGER_ALL", "MONK_ALL"],
}


def ids_text(pairs, header=True, hex_=False):
    lines = ["IDS V1.0"] if header else []
    for n, s in pairs:
        lines.append(("0x%04X %s" if hex_ else "%d %s") % (n, s))
    return "\r\n".join(lines) + "\r\n"


def trigger_ids():
    pairs = list(TRIGGERS)
    used = {n for n, _ in pairs}
    rng = random.Random(5)
    n = 0x4100
    while len(pairs) < 400:
        if n not in used:
            args = ",".join(["O:Object*", "I:Value*", "S:Name*"][:rng.randrange(0, 3)])
            pairs.append((n, "ModTrigger%03X(%s)" % (n & 0xFFF, args)))
        n += 1
    return ids_text(pairs, hex_=True)


def action_ids():
    pairs = list(ACTIONS)
    used = {n for n, _ in pairs}
    n = 1
    while len(pairs) < 450:
        if n not in used:
            pairs.append((n, "ModAction%03d(O:Target*,I:Value*)" % n))
        n += 1
    return ids_text(pairs, header=False)


def spell_ids():
    pairs = []
    for school, base in (("CLERIC", 1100), ("WIZARD", 2100), ("INNATE", 2900)):
        for level in range(9):
            for i, name in enumerate(SPELL_NAMES):
                pairs.append((base + 100 * level + i + 1, "%s_%s%s" % (
                    school, name, "" if level == 0 else "_L%d" % (level + 1))))
    return ids_text(pairs, header=False)


def game_ids():
    files = {
        "TRIGGER": trigger_ids(),
        "ACTION": action_ids(),
        "OBJECT": ids_text(list(enumerate(OBJECTS)) +
                           [(100 + i, "MODOBJECT%d" % i) for i in range(60)]),
        "EA": ids_text(EA),
        "GENERAL": ids_text(GENERAL),
        "RACE": ids_text([(i + 1, r) for i, r in enumerate(RACE)] +
                         [(150 + i, "MODRACE%d" % i) for i in range(100)]),
        "CLASS": ids_text([(i + 1, c) for i, c in enumerate(CLASS)] +
                          [(200 + i, "MODCLASS%d" % i) for i in range(50)]),
        "GENDER": ids_text(GENDER),
        "ALIGN": ids_text(ALIGN),
        "STATE": ids_text(STATES, hex_=True),
        "STATS": ids_text([(i + 1, s) for i, s in enumerate(STATS)] +
                          [(60 + i, "MODSTAT%d" % i) for i in range(140)]),
        "SPELL": spell_ids(),
    }
    for name, symbols in SMALL_IDS.items():
        files[name] = ids_text(list(enumerate(symbols)))
    return files


# ------------------------------------------------------------------ BAF

def baf_object(rng):
    k = rng.randrange(10)
    if k == 0:
        return "Myself"
    if k == 1:
        return "[PC]"
    if k == 2:
        return "[ENEMY]"
    if k == 3:
        return "[%s.%s.%s.%s]" % (rng.choice(["ENEMY", "EVILCUTOFF", "GOODCUTOFF", "NEUTRAL"]),
                                  rng.choice(["HUMANOID", "0", "UNDEAD", "MONSTER"]),
                                  rng.choice(RACE[:12] + ["0"]), rng.choice(CLASS[:10]))
    if k == 4:
        return "NearestEnemyOf(Myself)"
    if k == 5:
        return "LastAttackerOf(%s)" % rng.choice(["Myself", "Player1", "[PC]"])
    if k == 6:
        return "NearestEnemyOfType([%s.0.0.0.%s])" % (
            rng.choice(["GOODCUTOFF", "EVILCUTOFF"]),
            rng.choice(["MAGE_ALL", "CLERIC_ALL", "FIGHTER_ALL", "THIEF_ALL"]))
    if k == 7:
        return "\"%s%02d\"" % (rng.choice(["Imoen", "Guard", "Minsc", "Jaheira", "Wolf"]),
                               rng.randrange(20))
    if k == 8:
        return "Player%d" % rng.randrange(1, 7)
    return "LastSeenBy(Myself)"


def spell(rng):
    return "%s_%s" % (rng.choice(["CLERIC", "WIZARD"]), rng.choice(SPELL_NAMES))


def baf_trigger(rng):
    k = rng.randrange(16)
    neg = "!" if rng.randrange(4) == 0 else ""
    o = baf_object(rng)
    return [
        lambda: "%sSee(%s)" % (neg, o),
        lambda: "%sStateCheck(%s,%s)" % (neg, o, rng.choice(STATES)[1]),
        lambda: "HPPercentLT(%s,%d)" % (o, rng.randrange(10, 90)),
        lambda: "%sHaveSpell(%s)" % (neg, spell(rng)),
        lambda: "%sGlobal(\"%s\",\"%s\",%d)" % (
            neg, rng.choice(["AI_State", "Chapter", "Mode", "Cast", "Fled"]),
            rng.choice(["LOCALS", "GLOBAL", "AR0100"]), rng.randrange(8)),
        lambda: "Range(%s,%d)" % (o, rng.randrange(2, 30)),
        lambda: "%sCheckStatGT(%s,%d,%s)" % (neg, o, rng.randrange(40), rng.choice(STATS)),
        lambda: "%sHasItem(\"%s\",%s)" % (neg, rng.choice(["POTN08", "SW1H01", "SCRL05"]), o),
        lambda: "%sClass(%s,%s)" % (neg, o, rng.choice(CLASS)),
        lambda: "GlobalTimerExpired(\"%s\",\"LOCALS\")" % rng.choice(["CastTimer", "Wait"]),
        lambda: "%sAllegiance(%s,%s)" % (neg, o, rng.choice(EA[1:])[1]),
        lambda: "RandomNum(%d,%d)" % (rng.randrange(2, 10), rng.randrange(1, 3)),
        lambda: "%sInParty(%s)" % (neg, o),
        lambda: "CombatCounter(0)",
        lambda: "ActionListEmpty()",
        lambda: "%sAttacked(%s,%s)" % (neg, o, rng.choice(["MELEE", "RANGED"])),
    ][k]()


def point(rng):
    return "[%d.%d]" % (rng.randrange(3000), rng.randrange(3000))


def baf_action(rng):
    k = rng.randrange(16)
    o = baf_object(rng)
    return [
        lambda: "Spell(%s,%s)" % (o, spell(rng)),
        lambda: "SetGlobal(\"%s\",\"%s\",%d)" % (rng.choice(["AI_State", "Chapter", "Mode"]),
                                                 rng.choice(["LOCALS", "GLOBAL"]),
                                                 rng.randrange(8)),
        lambda: "AttackReevaluate(%s,%d)" % (o, rng.randrange(15, 60)),
        lambda: "MoveToPoint(%s)" % point(rng),
        lambda: "CreateCreature(\"%s\",%s,%d)" % (rng.choice(["GUARD01", "WOLF", "OGRE02"]),
                                                  point(rng), rng.randrange(16)),
        lambda: "DisplayStringHead(Myself,%d)" % rng.randrange(20000),
        lambda: "SetGlobalTimer(\"%s\",\"LOCALS\",%s)" % (rng.choice(["CastTimer", "Wait"]),
                                                          rng.choice(SMALL_IDS["GTIMES"])),
        lambda: "ActionOverride(%s,%s)" % (o, rng.choice([
            "Attack(NearestEnemyOf(Myself))", "MoveToPoint(%s)" % point(rng), "DestroySelf()"])),
        lambda: "RunAwayFrom(%s,%d)" % (o, rng.randrange(30, 120)),
        lambda: "UseItem(\"%s\",%s)" % (rng.choice(["POTN08", "POTN52", "WAND05"]), o),
        lambda: "EquipMostDamagingMelee()",
        lambda: "ForceSpellPoint(%s,%s)" % (point(rng), spell(rng)),
        lambda: "IncrementGlobal(\"%s\",\"GLOBAL\",1)" % rng.choice(["Kills", "Casts"]),
        lambda: "Shout(%s)" % rng.choice(SMALL_IDS["SHOUTIDS"]),
        lambda: "ChangeEnemyAlly(%s,%s)" % (o, rng.choice(["ENEMY", "NEUTRAL"])),
        lambda: "Continue()",
    ][k]()


def baf_script(seed, size):
    rng = random.Random(seed)
    out = []
    total = 0
    while total < size:
        lines = ["IF"]
        for _ in range(rng.randrange(2, 6)):
            lines.append("  " + baf_trigger(rng))
        lines.append("THEN")
        for _ in range(rng.choice([1, 1, 1, 2, 3])):
            lines.append("  RESPONSE #%d" % rng.choice([100, 50, 40, 20, 10]))
            for _ in range(rng.randrange(1, 5)):
                lines.append("    " + baf_action(rng))
        lines.append("END")
        block = "\n".join(lines) + "\n\n"
        out.append(block)
        total += len(block)
    return "".join(out)


# ------------------------------------------------------------------ D

def sentence(rng, lo=4, hi=24):
    return " ".join(rng.choice(WORDS) for _ in range(rng.randrange(lo, hi))).capitalize() + "."


def d_trigger(rng):
    return rng.choice([
        lambda: "Global(\"%s\",\"GLOBAL\",%d)" % (rng.choice(["Quest", "Met", "Chapter"]),
                                                  rng.randrange(5)),
        lambda: "NumTimesTalkedTo(%d)" % rng.randrange(3),
        lambda: "PartyHasItem(\"%s\")" % rng.choice(["MISC01", "SW1H01", "AMUL01"]),
        lambda: "!InParty(\"%s\")" % rng.choice(["Imoen", "Minsc", "Jaheira"]),
        lambda: "CheckStatGT(LastTalkedToBy,%d,CHR)" % rng.randrange(8, 18),
        lambda: "PartyGoldGT(%d)" % rng.randrange(50, 5000),
    ])()


def d_action(rng):
    return rng.choice([
        lambda: "SetGlobal(\"%s\",\"GLOBAL\",%d)" % (rng.choice(["Quest", "Met", "Chapter"]),
                                                     rng.randrange(5)),
        lambda: "GiveItem(\"%s\",LastTalkedToBy)" % rng.choice(["MISC01", "POTN08"]),
        lambda: "TakePartyGold(%d)" % rng.randrange(10, 500),
        lambda: "AddexperienceParty(%d)" % rng.randrange(100, 9000),
        lambda: "Enemy()",
        lambda: "ActionOverride(\"%s\",EscapeAreaMove(\"AR%04d\",%d,%d,0))" % (
            rng.choice(["Guard01", "Imoen"]), rng.randrange(100, 2000), rng.randrange(3000),
            rng.randrange(3000)),
    ])()


def d_target(rng, labels, externs):
    k = rng.randrange(6)
    if k == 0:
        return "EXIT"
    if k == 1 and externs:
        dlg_name, label = rng.choice(externs)
        return "EXTERN ~%s~ %s" % (dlg_name, label)
    return "GOTO %s" % rng.choice(labels)


def d_transition(rng, labels, externs):
    action = " DO ~%s~" % d_action(rng) if rng.randrange(3) == 0 else ""
    journal = " JOURNAL ~%s~" % sentence(rng, 10, 30) if rng.randrange(8) == 0 else ""
    target = d_target(rng, labels, externs)
    if rng.randrange(3) == 0:
        return "  IF ~%s~ THEN REPLY ~%s~%s%s %s" % (d_trigger(rng), sentence(rng), action,
                                                    journal, target)
    if target.startswith("GOTO "):
        target = "+ " + target[5:]
    return "  ++ ~%s~%s%s %s" % (sentence(rng), action, journal, target)


def d_states(rng, n_states, prefix, externs):
    labels = ["%s%d" % (prefix, i) for i in range(n_states)]
    out = []
    for i, label in enumerate(labels):
        trig = "~%s~" % d_trigger(rng) if i == 0 else "~~"
        weight = "WEIGHT #%d " % i if i == 0 and rng.randrange(4) == 0 else ""
        out.append("IF %s%s %s" % (weight, trig, label))
        say = "SAY ~%s~" % sentence(rng, 8, 40)
        if rng.randrange(10) == 0:
            say += " [SND%04d]" % rng.randrange(9999)
        if rng.randrange(12) == 0:
            say += " = ~%s~" % sentence(rng)
        out.append("  " + say)
        for _ in range(rng.randrange(1, 5)):
            out.append(d_transition(rng, labels, externs))
        out.append("END\n")
    return "\n".join(out)


GAME_DLGS = ["GDLG%02d" % i for i in range(24)]


def game_dialogue(i, rng):
    states = []
    for s in range(20):
        trans = [dlg.trans(reply=rng.randrange(20000), target=(GAME_DLGS[i], (s + 1) % 20),
                           trigger="Global(\"G%d\",\"GLOBAL\",%d)" % (i, s) if s % 3 == 0
                           else None)
                 for _ in range(2)]
        trans.append(dlg.trans(reply=rng.randrange(20000),
                               action="SetGlobal(\"G\",\"GLOBAL\",1)"))
        states.append(dlg.state(rng.randrange(20000), trans,
                                trigger="NumTimesTalkedTo(%d)" % s if s < 3 else None))
    return dlg.dlg(states)


def d_file(seed, size):
    """BEGINs, APPENDs, EXTEND_BOTTOMs, CHAINs, INTERJECTs and I_C_Ts over 47
    dialogues: 23 made here, the 24 of the game."""
    rng = random.Random(seed)
    made = ["MODDLG%02d" % i for i in range(23)]
    parts = []
    externs = [(g, str(rng.randrange(20))) for g in GAME_DLGS]
    per_begin = max(3, size // (len(made) * 490))
    for i, name in enumerate(made):
        parts.append("BEGIN ~%s~\n" % name)
        ext = [(m, "s%d_0" % j) for j, m in enumerate(made) if j < i][-4:] + externs[:4]
        parts.append(d_states(rng, per_begin, "s%d_" % i, ext))
    for j, g in enumerate(GAME_DLGS):
        k = j % 6
        if k in (0, 1):
            parts.append("APPEND ~%s~\n" % g)
            parts.append(d_states(rng, 3, "a%d_" % j, [(made[0], "s0_0")]))
            parts.append("END\n")
        elif k == 2:
            parts.append("EXTEND_BOTTOM ~%s~ %d %d\n" % (g, rng.randrange(20), rng.randrange(20)))
            for _ in range(3):
                parts.append(d_transition(rng, [str(rng.randrange(20))], [(made[1], "s1_0")])
                             + "\n")
            parts.append("END\n")
        elif k == 3:
            parts.append("CHAIN IF ~%s~ THEN ~%s~ c%d\n  ~%s~\n" % (d_trigger(rng), g, j,
                                                                   sentence(rng)))
            for _ in range(4):
                parts.append("  == ~%s~ ~%s~\n" % (rng.choice(made), sentence(rng)))
            parts.append("EXIT\n")
        elif k == 4:
            parts.append("INTERJECT ~%s~ %d i%dVar\n" % (g, rng.randrange(20), j))
            for _ in range(3):
                parts.append("  == ~%s~ IF ~InParty(\"Imoen\")~ THEN ~%s~\n" % (
                    rng.choice(made), sentence(rng)))
            parts.append("END ~%s~ %d\n" % (g, rng.randrange(20)))
        else:
            parts.append("INTERJECT_COPY_TRANS ~%s~ %d ict%dVar\n" % (g, rng.randrange(20), j))
            for _ in range(3):
                parts.append("  == ~%s~ IF ~InParty(\"Minsc\")~ THEN ~%s~ DO ~%s~\n" % (
                    rng.choice(made), sentence(rng), d_action(rng)))
            parts.append("END\n")
    return "".join(parts)


def small_d_file(i, size):
    rng = random.Random(1000 + i)
    externs = [("GEN%05d" % (i - 1), "s0")] if i else []
    return "BEGIN ~GEN%05d~\n" % i + d_states(rng, max(3, size // 490), "s", externs)


# ------------------------------------------------------------------ running

def write_all(work):
    game_dir = os.path.join(work, "game")
    if os.path.exists(os.path.join(work, "done")):
        return game_dir
    shutil.rmtree(work, ignore_errors=True)
    g = Game()
    a = g.archive("data\\scripts.bif")
    for name, text in game_ids().items():
        a.add(name, "IDS", text)
    rng = random.Random(7)
    d = g.archive("data\\dialog.bif")
    for i, name in enumerate(GAME_DLGS):
        d.add(name, "DLG", game_dialogue(i, rng))
    trng = random.Random(2)
    g.dialog = [tlk.entry(sentence(trng, 3, 30)) for _ in range(20000)]
    g.write(game_dir)

    def put(rel, text):
        path = os.path.join(work, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="latin-1", newline="\n") as f:
            f.write(text)

    baf = baf_script(11, 44 * 1024)
    for i in range(64):
        put("baf/ai%02d.baf" % i, baf)
    put("big.d", d_file(13, 118 * 1024))
    for i in range(1600):
        put("many/g%05d.d" % i, small_d_file(i, 7 * 1024))
    open(os.path.join(work, "done"), "w").close()
    return game_dir


def timed(argv, cwd):
    """(wall seconds, CPU seconds) of one run into a fresh out folder."""
    out = os.path.join(cwd, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    null = os.open(os.devnull, os.O_WRONLY)
    err = os.open(os.path.join(cwd, "stderr.txt"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
    here = os.getcwd()
    os.chdir(cwd)
    try:
        t = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, null, 1),
                                           (os.POSIX_SPAWN_DUP2, err, 2)])
        _, status, usage = os.wait4(pid, 0)
        elapsed = time.perf_counter() - t
    finally:
        os.chdir(here)
        os.close(null)
        os.close(err)
    if status != 0:
        with open(os.path.join(cwd, "stderr.txt"), encoding="latin-1") as f:
            sys.exit("%s failed:\n%s" % (" ".join(argv[:6]), f.read()))
    return elapsed, usage.ru_utime + usage.ru_stime


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quenk", required=True)
    ap.add_argument("--work", default="/tmp/quenk-compile-bench")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--only", choices=["baf", "d", "many"])
    args = ap.parse_args()
    quenk = os.path.abspath(args.quenk)
    work = os.path.abspath(args.work)
    game = write_all(work)
    base = [quenk, "--game", game, "--out", "out"]
    rows = {
        "baf": sorted(os.path.join("baf", f) for f in os.listdir(os.path.join(work, "baf"))),
        "d": ["big.d"],
        "many": sorted(os.path.join("many", f) for f in os.listdir(os.path.join(work, "many"))),
    }
    runs = [timed(base, work) for _ in range(args.runs)]
    load = statistics.median(r[0] for r in runs)
    load_cpu = statistics.median(r[1] for r in runs)
    # MB/s of the compile alone: the time of the same command without input
    # (starting, loading the game) taken off.
    print("%-6s %10s %9s %9s %9s %9s" % ("input", "bytes", "seconds", "cpu", "MB/s", "cpu MB/s"))
    print("%-6s %10s %9.3f %9.3f %9s %9s" % ("load", "-", load, load_cpu, "-", "-"))
    for name, files in rows.items():
        if args.only and name != args.only:
            continue
        size = sum(os.path.getsize(os.path.join(work, f)) for f in files)
        runs = [timed(base + files, work) for _ in range(args.runs)]
        t = statistics.median(r[0] for r in runs)
        cpu = statistics.median(r[1] for r in runs)
        print("%-6s %10d %9.3f %9.3f %9.1f %9.1f" % (
            name, size, t, cpu, size / max(t - load, 1e-6) / 1e6,
            size / max(cpu - load_cpu, 1e-6) / 1e6))


if __name__ == "__main__":
    main()
