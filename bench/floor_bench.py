#!/usr/bin/env python3
"""Times each operation of the release binary against the floor of the same
work: the plain tools that read and write the same bytes (`cat`, `tar -x`,
`split`, `ls -f`, `sync -f`), the game load for the compilers (which are given
in MB/s of source), and the build before crash safety for what crash safety
costs.

    python3 bench/floor_bench.py --quenk build/release/quenk \\
        [--base /work/bench-base/build/release/quenk] [--rounds 5] \\
        [--rows load,extract,...] [--work build/floor-bench] [--list]

The inputs (games written by the fixture writer, BAF and D sources written by
the generators below) are built once into the work folder and kept for later
runs, like game_bench.py. Every row first runs both of its commands once
untimed, which warms the page cache and checks that the quenk command did its
work (exit status 0, no ERROR printed, the files it must write present or the
counts it must print); then each round runs the quenk command (A) and its
floor (B) one after the other, A B A B. The table gives the median of A, of B
and of the per-round ratio A/B, and the spread (smallest and largest ratio).
The compiler rows give MB/s of source over the time of A less that of the
game load alone (B) in the same round. Memory rows give the peak resident size
(through GNU time) at two sizes of input and how it grows. Runs that install
work on a fresh copy of their game, written to disk before the timing starts.
"""
import argparse
import fnmatch
import os
import random
import shutil
import statistics
import subprocess
import sys
import tarfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fixtures"))

import game_bench  # noqa: E402
import install_bench  # noqa: E402
from quenkfix import dlg, itm, tlk  # noqa: E402
from quenkfix.game import Game  # noqa: E402

# Bump when a generator changes, so kept inputs are written again.
INPUT_VERSION = "1"

RESOURCES = 47000
ARCHIVES = 120
STRINGS = 90000
BIG_STRINGS = 300000
GAME_DLGS = 2000
MANY_DLGS = 8000
OVERRIDE_FILES = 130000
REPATCH_ITEMS = 5000
TLKCMP_CHANGED = 2000
OTHER_TYPES = ["ITM", "SPL", "CRE", "ARE", "BAM", "WAV", "2DA", "STO", "BCS", "EFF"]
WORDS = game_bench.WORDS


# ---------------------------------------------------------------------------
# IDS files: the symbols and prototypes that the generated scripts and
# dialogues use, numbered as their kind needs (the variable triggers and
# actions where the compiler joins scope and name), padded with generated
# entries to the sizes the games ship.

TRIGGERS = [
    (0x0002, "Attacked(O:Object*,I:Style*AStyles)"),
    (0x0020, "HitBy(O:Object*,I:Style*DmgType)"),
    (0x002F, "Heard(O:Object*,I:ID*Shoutids)"),
    (0x400F, "GlobalGT(S:Name*,S:Area*,I:Value*)"),
    (0x4034, "Global(S:Name*,S:Area*,I:Value*)"),
    (0x4035, "GlobalLT(S:Name*,S:Area*,I:Value*)"),
    (0x4023, "True()"),
    (0x4089, "OR(I:OrCount*)"),
    (0x4100, "See(O:Object*)"),
    (0x4101, "HPPercentLT(O:Object*,I:HP*)"),
    (0x4102, "HPPercentGT(O:Object*,I:HP*)"),
    (0x4103, "StateCheck(O:Object*,I:State*State)"),
    (0x4104, "InParty(O:Object*)"),
    (0x4105, "Dead(S:Name*)"),
    (0x4106, "InMyArea(O:Object*)"),
    (0x4107, "NumTimesTalkedTo(I:Num*)"),
    (0x4108, "NumTimesTalkedToGT(I:Num*)"),
    (0x4109, "PartyHasItem(S:Item*)"),
    (0x410A, "HasItem(S:ResRef*,O:Object*)"),
    (0x410B, "Range(O:Object*,I:Range*)"),
    (0x410C, "CheckStatGT(O:Object*,I:Value*,I:StatNum*Stats)"),
    (0x410D, "CheckStatLT(O:Object*,I:Value*,I:StatNum*Stats)"),
    (0x410E, "Class(O:Object*,I:Class*Class)"),
    (0x410F, "Race(O:Object*,I:Race*Race)"),
    (0x4110, "Allegiance(O:Object*,I:Allegiance*EA)"),
    (0x4111, "Gender(O:Object*,I:Sex*Gender)"),
    (0x4112, "AreaCheck(S:ResRef*)"),
    (0x4113, "Delay(I:Delay*)"),
    (0x4114, "GlobalTimerExpired(S:Name*,S:Area*)"),
    (0x4115, "GlobalTimerNotExpired(S:Name*,S:Area*)"),
    (0x4116, "Detect(O:Object*)"),
    (0x4117, "Exists(O:Object*)"),
    (0x4118, "IsValidForPartyDialog(O:Object*)"),
    (0x4119, "CombatCounter(I:Counter*)"),
    (0x411A, "HaveSpell(I:Spell*Spell)"),
    (0x411B, "ReputationLT(O:Object*,I:Reputation*)"),
    (0x411C, "ReputationGT(O:Object*,I:Reputation*)"),
    (0x411D, "TimeOfDay(I:Time*Timeoday)"),
    (0x411E, "NumInPartyGT(I:Num*)"),
    (0x411F, "Alignment(O:Object*,I:Alignment*Align)"),
]

ACTIONS = [
    (0, "NoAction()"),
    (3, "Attack(O:Target*)"),
    (7, "CreateCreature(S:NewObject*,P:Location*,I:Face*)"),
    (8, "Dialogue(O:Object*)"),
    (10, "Enemy()"),
    (22, "MoveToObject(O:Target*)"),
    (23, "MoveToPoint(P:Point*)"),
    (29, "RunAwayFrom(O:Creature*,I:Time*)"),
    (30, "SetGlobal(S:Name*,S:Area*,I:Value*)"),
    (31, "Spell(O:Target*,I:Spell*Spell)"),
    (34, "UseItem(S:Object*,O:Target*)"),
    (40, "PlayDead(I:Time*)"),
    (43, "ForceSpell(O:Target*,I:Spell*Spell)"),
    (61, "StartTimer(I:ID*,I:Time*)"),
    (63, "Wait(I:Time*)"),
    (95, "SpellPoint(P:Target*,I:Spell*Spell)"),
    (97, "ChangeAIScript(S:ScriptFile*,I:Level*Scrlev)"),
    (106, "Shout(I:ID*Shoutids)"),
    (109, "IncrementGlobal(S:Name*,S:Area*,I:Value*)"),
    (111, "DestroySelf()"),
    (115, "SetGlobalTimer(S:Name*,S:Area*,I:Time*GTimes)"),
    (137, "StartDialogueNoSet(O:Object*)"),
    (140, "GiveItemCreate(S:ResRef*,O:Object*,I:Usage1*,I:Usage2*,I:Usage3*)"),
    (150, "DisplayStringHead(O:Object*,I:StrRef*)"),
    (151, "DisplayString(O:Object*,I:StrRef*)"),
    (165, "EscapeArea()"),
    (177, "TakePartyItem(S:Item*)"),
    (199, "FaceObject(O:Object*)"),
    (210, "Continue()"),
    (225, "MoveBetweenAreas(S:Area*,P:Location*,I:Face*)"),
    (272, "CreateVisualEffectObject(S:DialogFile*,O:Target*)"),
    (300, "SpellNoDec(O:Target*,I:Spell*Spell)"),
    (301, "JoinParty()"),
    (302, "LeaveParty()"),
    (303, "AddJournalEntry(I:Entry*,I:Type*JourType)"),
    (304, "ReputationInc(I:Value*)"),
    (305, "AddexperienceParty(I:XP*)"),
    (306, "SetDialog(S:DialogFile*)"),
    (307, "EquipMostDamagingMelee()"),
    (308, "AttackReevaluate(O:Target*,I:ReevaluationPeriod*)"),
    (309, "RandomWalk()"),
    (310, "SetInterrupt(I:State*Boolean)"),
]
# Numbers the compiler treats as scope-and-name strings in some style: the
# generated entries stay clear of them.
RESERVED = {30, 109, 115, 246, 256, 268, 297, 335}

OBJECTS = ["NOTHING", "Myself", "LeaderOf", "GroupOf", "WeakestOf", "StrongestOf",
           "MostDamagedOf", "LeastDamagedOf", "ProtectedBy", "ProtectorOf", "LastAttackerOf",
           "LastTargetedBy", "LastSeenBy", "LastTalkedToBy", "LastHeardBy", "NearestEnemyOf",
           "SecondNearestEnemyOf", "ThirdNearestEnemyOf", "NearestMyGroupOfType", "Nearest",
           "Player1", "Player2", "Player3", "Player4", "Player5", "Player6", "Protagonist",
           "StrongestOfMale", "LastHitter", "LastCommandedBy", "LastSummonerOf", "WorstAC",
           "BestAC", "FarthestEnemyOf", "NearestEnemyOfType", "LastMarkedObject"]
EA = [(0, "ANYONE"), (2, "PC"), (3, "FAMILIAR"), (4, "ALLY"), (5, "CONTROLLED"),
      (6, "CHARMED"), (28, "GOODBUTRED"), (29, "GOODBUTBLUE"), (30, "GOODCUTOFF"),
      (31, "NOTGOOD"), (126, "ANYTHING"), (128, "NEUTRAL"), (199, "NOTEVIL"),
      (200, "EVILCUTOFF"), (201, "EVILBUTGREEN"), (202, "EVILBUTBLUE"), (255, "ENEMY")]
GENERAL = ["GENERAL_ITEM", "HUMANOID", "ANIMAL", "DEAD", "UNDEAD", "GIANTHUMANOID", "FROZEN",
           "MONSTER"]
RACE = ["HUMAN", "ELF", "HALF_ELF", "DWARF", "HALFLING", "GNOME", "HALFORC", "ANKHEG",
        "BASILISK", "BEAR", "CARRIONCRAWLER", "DOG", "DOPPLEGANGER", "DRAGON", "ETTERCAP",
        "GHOUL", "GIBBERLING", "GNOLL", "HOBGOBLIN", "KOBOLD", "OGRE", "SKELETON", "SPIDER",
        "TROLL", "WOLF", "WYVERN", "GOLEM", "DEMONIC", "MEPHIT", "VAMPIRE"]
CLASS = ["MAGE", "FIGHTER", "CLERIC", "THIEF", "BARD", "PALADIN", "FIGHTER_MAGE",
         "FIGHTER_CLERIC", "FIGHTER_THIEF", "FIGHTER_MAGE_THIEF", "DRUID", "RANGER",
         "MAGE_THIEF", "CLERIC_MAGE", "CLERIC_THIEF", "FIGHTER_DRUID", "FIGHTER_MAGE_CLERIC",
         "CLERIC_RANGER", "SORCERER", "MONK", "SHAMAN"]
SPECIFIC = ["NORMAL", "MAGIC", "NO_MAGIC", "XXGUARD", "XXBOSS", "XXMINION"]
GENDER = ["MALE", "FEMALE", "OTHER", "NIETHER", "SUMMONED", "ILLUSIONARY"]
ALIGN = [(0x11, "LAWFUL_GOOD"), (0x12, "LAWFUL_NEUTRAL"), (0x13, "LAWFUL_EVIL"),
         (0x21, "NEUTRAL_GOOD"), (0x22, "NEUTRAL"), (0x23, "NEUTRAL_EVIL"),
         (0x31, "CHAOTIC_GOOD"), (0x32, "CHAOTIC_NEUTRAL"), (0x33, "CHAOTIC_EVIL")]
STATES = [(0x1, "STATE_SLEEPING"), (0x2, "STATE_BERSERK"), (0x4, "STATE_PANIC"),
          (0x8, "STATE_STUNNED"), (0x10, "STATE_INVISIBLE"), (0x20, "STATE_HELPLESS"),
          (0x80, "STATE_DEAD"), (0x800, "STATE_DISEASED"), (0x4000, "STATE_SILENCED"),
          (0x8000, "STATE_CHARMED"), (0x40000, "STATE_BLIND"),
          (0x80000, "STATE_IMPROVEDINVISIBILITY"), (0x100000, "STATE_CONFUSED"),
          (0x400000, "STATE_MIRRORIMAGE"), (0x80000000, "STATE_HASTED")]
SPELL_SCHOOLS = ["WIZARD", "CLERIC", "INNATE"]
SPELL_NAMES = ["MAGIC_MISSILE", "FIREBALL", "LIGHTNING_BOLT", "HASTE", "SLOW", "STONE_SKIN",
               "MIRROR_IMAGE", "BREACH", "DISPEL_MAGIC", "CURE_LIGHT_WOUNDS", "HOLD_PERSON",
               "SILENCE_15_FOOT", "BLESS", "CHANT", "TRUE_SEEING", "FLAME_STRIKE", "HEAL",
               "SANCTUARY", "GREATER_MALISON", "CHAOS", "CONFUSION", "SPIDER_SPAWN",
               "HORROR", "MELF_ACID_ARROW", "SHIELD", "BLUR", "INVISIBILITY",
               "ARMOR", "CHROMATIC_ORB", "SUMMON_MONSTER"]
STATS = ["MAXHITPOINTS", "ARMORCLASS", "THAC0", "NUMBEROFATTACKS", "SAVEVSDEATH",
         "SAVEVSWANDS", "SAVEVSPOLY", "SAVEVSBREATH", "SAVEVSSPELL", "RESISTFIRE",
         "RESISTCOLD", "RESISTELECTRICITY", "RESISTACID", "RESISTMAGIC", "LORE", "LEVEL",
         "STR", "INT", "WIS", "DEX", "CON", "CHR", "XP", "GOLD", "MORALE", "REPUTATION",
         "HATEDRACE", "LEVEL2", "LEVEL3", "KIT"]
SMALL_IDS = {
    "ASTYLES": ["MELEE", "RANGED", "SPELL"],
    "DMGTYPE": ["CRUSHING", "ACID", "COLD", "ELECTRICITY", "FIRE", "PIERCING", "POISON",
                "MAGIC", "MISSILE", "SLASHING"],
    "SHOUTIDS": ["ALERT", "HELP", "ASSIST", "ATTACK_ME", "REGROUP"],
    "SCRLEV": ["OVERRIDE", "AREA", "SPECIFICS", "CLASS", "RACE", "GENERAL", "DEFAULT"],
    "GTIMES": ["ONE_ROUND", "TWO_ROUNDS", "ONE_TURN", "ONE_HOUR", "EIGHT_HOURS", "ONE_DAY",
               "TWO_DAYS", "ONE_WEEK"],
    "JOURTYPE": ["QUEST", "QUEST_DONE", "INFO", "USER"],
    "TIMEODAY": ["DAY", "DUSK", "NIGHT", "MORNING"],
    "BOOLEAN": ["FALSE", "TRUE"],
}


def ids_texts():
    """(NAME, text) of every IDS file of the generated games: 60 files, as the
    games have, TRIGGER.IDS of 300 entries and ACTION.IDS of 400."""
    out = []
    lines = ["IDS V1.0"] + ["0x%04X %s" % (n, p) for n, p in TRIGGERS]
    used = {n for n, _ in TRIGGERS}
    n = 0x4200
    while len(lines) < 301:
        lines.append("0x%04X TriggerNo%d(O:Object*,I:Value*)" % (n, n))
        n += 1
    out.append(("TRIGGER", "\n".join(lines) + "\n"))
    lines = ["IDS V1.0"] + ["%d %s" % (n, p) for n, p in ACTIONS]
    used = {n for n, _ in ACTIONS}
    n = 0
    while len(lines) < 401:
        if n not in used and n not in RESERVED:
            lines.append("%d ActionNo%d(O:Target*,I:Value*)" % (n, n))
        n += 1
    out.append(("ACTION", "\n".join(lines) + "\n"))
    numbered = {"OBJECT": list(enumerate(OBJECTS)), "EA": EA, "ALIGN": ALIGN, "STATE": STATES,
                "GENERAL": list(enumerate(GENERAL, 1)), "RACE": list(enumerate(RACE, 1)),
                "CLASS": list(enumerate(CLASS, 1)), "SPECIFIC": list(enumerate(SPECIFIC, 1)),
                "GENDER": list(enumerate(GENDER, 1)), "STATS": list(enumerate(STATS, 1))}
    spells = []
    for s, school in enumerate(SPELL_SCHOOLS):
        for k in range(700):
            name = SPELL_NAMES[k] if k < len(SPELL_NAMES) else "SPELL_%03d" % k
            spells.append(((s + 1) * 1000 + k, "%s_%s" % (school, name)))
    numbered["SPELL"] = spells
    for name, symbols in SMALL_IDS.items():
        numbered[name] = list(enumerate(symbols))
    for name, entries in numbered.items():
        # Flag tables in hexadecimal, as the games write them.
        form = "0x%08X %s\n" if name == "STATE" else "%d %s\n"
        out.append((name, "IDS V1.0\n" + "".join(form % e for e in entries)))
    k = 0
    while len(out) < 60:
        out.append(("EXTRA%02d" % k,
                    "IDS V1.0\n" + "".join("%d EXTRA%02d_%d\n" % (i, k, i)
                                           for i in range(8 + (k * 37) % 140))))
        k += 1
    return out


# ---------------------------------------------------------------------------
# Text generators: an AI script and the dialogues of a large mod.

def sentence(rng, lo=4, hi=22):
    words = [rng.choice(WORDS) for _ in range(rng.randrange(lo, hi))]
    return " ".join(words).capitalize() + rng.choice([".", "!", "?", "..."])


def obj(rng):
    return rng.choice([
        "NearestEnemyOf(Myself)", "LastSeenBy(Myself)", "Myself", "LastAttackerOf(Myself)",
        "[ENEMY]", "[PC]", "[ENEMY.0.0.MAGE]", "[ENEMY.HUMANOID.0.CLERIC]", "Player1",
        "SecondNearestEnemyOf(Myself)", "MostDamagedOf(Myself)", "\"Imoen\"",
        "LastTargetedBy(LastSeenBy(Myself))", "[GOODCUTOFF]", "NearestEnemyOfType([EVILCUTOFF])",
        "Protagonist", "[ENEMY.MONSTER.TROLL]", "WeakestOf(Myself)"])


def var(rng):
    return '"XX%s%d","%s"' % (rng.choice(["Fight", "Spell", "Timer", "Met", "Shout"]),
                              rng.randrange(40), rng.choice(["LOCALS", "GLOBAL", "MYAREA"]))


def spell(rng):
    return "%s_%s" % (rng.choice(SPELL_SCHOOLS[:2]), rng.choice(SPELL_NAMES))


def baf_trigger(rng):
    return rng.choice([
        lambda: "See(%s)" % obj(rng),
        lambda: "HPPercentLT(Myself,%d)" % rng.choice([25, 33, 50, 75]),
        lambda: "!StateCheck(%s,%s)" % (obj(rng), rng.choice(STATES)[1]),
        lambda: "Global(%s,%d)" % (var(rng), rng.randrange(4)),
        lambda: "GlobalLT(%s,%d)" % (var(rng), rng.randrange(1, 5)),
        lambda: "!GlobalTimerNotExpired(%s)" % var(rng),
        lambda: "HaveSpell(%s)" % spell(rng),
        lambda: "Range(%s,%d)" % (obj(rng), rng.choice([4, 8, 15, 30])),
        lambda: "CheckStatLT(%s,%d,%s)" % (obj(rng), rng.randrange(5, 30), rng.choice(STATS)),
        lambda: "Class(%s,%s)" % (obj(rng), rng.choice(CLASS)),
        lambda: "!Allegiance(%s,%s)" % (obj(rng), rng.choice(EA[1:])[1]),  # not the keyword
        lambda: "Attacked(%s,%s)" % (obj(rng), rng.choice(SMALL_IDS["ASTYLES"])),
        lambda: "Heard([ANYONE],%s)" % rng.choice(SMALL_IDS["SHOUTIDS"]),
        lambda: "CombatCounter(0)",
        lambda: "Delay(%d)" % rng.randrange(2, 10),
        lambda: "TimeOfDay(%s)" % rng.choice(SMALL_IDS["TIMEODAY"]),
        lambda: "Dead(\"XXBoss%d\")" % rng.randrange(10),
    ])()


def baf_action(rng):
    return rng.choice([
        lambda: "Spell(%s,%s)" % (obj(rng), spell(rng)),
        lambda: "ForceSpell(%s,%s)" % (obj(rng), spell(rng)),
        lambda: "SpellPoint([%d.%d],%s)" % (rng.randrange(4000), rng.randrange(4000),
                                            spell(rng)),
        lambda: "Attack(%s)" % obj(rng),
        lambda: "AttackReevaluate(%s,%d)" % (obj(rng), rng.choice([15, 30, 45])),
        lambda: "SetGlobal(%s,%d)" % (var(rng), rng.randrange(4)),
        lambda: "IncrementGlobal(%s,1)" % var(rng),
        lambda: "SetGlobalTimer(%s,%s)" % (var(rng), rng.choice(SMALL_IDS["GTIMES"])),
        lambda: "DisplayStringHead(Myself,~%s~)" % sentence(rng, 3, 12),
        lambda: "DisplayString(Myself,%d)" % rng.randrange(STRINGS),
        lambda: "MoveToPoint([%d.%d])" % (rng.randrange(4000), rng.randrange(4000)),
        lambda: "RunAwayFrom(%s,%d)" % (obj(rng), rng.choice([30, 45, 90])),
        lambda: "Shout(%s)" % rng.choice(SMALL_IDS["SHOUTIDS"]),
        lambda: "EquipMostDamagingMelee()",
        lambda: "UseItem(\"POTN%02d\",Myself)" % rng.randrange(60),
        lambda: "ActionOverride(\"XXMinion%d\",Attack(%s))" % (rng.randrange(5), obj(rng)),
        lambda: "CreateCreature(\"XXSUMM%02d\",[%d.%d],%d)" % (
            rng.randrange(20), rng.randrange(4000), rng.randrange(4000), rng.randrange(16)),
        lambda: "Wait(%d)" % rng.randrange(1, 4),
        lambda: "RandomWalk()",
    ])()


def baf_script(target_bytes, seed=44):
    """An AI script: blocks of two to five triggers (negations, OR groups,
    objects of every form, variables with their scope), one to three weighted
    responses of one to four actions (spells, objects, points, strings)."""
    rng = random.Random(seed)
    blocks = []
    size = 0
    while size < target_bytes:
        triggers = [baf_trigger(rng) for _ in range(rng.randrange(2, 6))]
        if rng.random() < 0.2:
            triggers.insert(rng.randrange(len(triggers)), "OR(2)")
            triggers.append(baf_trigger(rng))
        responses = []
        for _ in range(rng.choice([1, 1, 1, 2, 3])):
            acts = [baf_action(rng) for _ in range(rng.randrange(1, 5))]
            responses.append("  RESPONSE #%d\n%s" % (rng.choice([100, 80, 50, 20, 10]),
                                                     "".join("    %s\n" % a for a in acts)))
        block = "IF\n%sTHEN\n%sEND\n\n" % ("".join("  %s\n" % t for t in triggers),
                                         "".join(responses))
        blocks.append(block)
        size += len(block)
    return "".join(blocks), len(blocks)


def d_trigger(rng):
    return rng.choice([
        lambda: 'Global("XXQuest%d","GLOBAL",%d)' % (rng.randrange(30), rng.randrange(5)),
        lambda: "NumTimesTalkedTo(%d)" % rng.randrange(3),
        lambda: "NumTimesTalkedToGT(%d)" % rng.randrange(3),
        lambda: 'InParty("XXNpc%d")' % rng.randrange(6),
        lambda: '!Dead("XXBoss%d")' % rng.randrange(10),
        lambda: 'PartyHasItem("XXMISC%02d")' % rng.randrange(40),
        lambda: 'AreaCheck("AR%04d")' % rng.randrange(100, 6000),
        lambda: 'IsValidForPartyDialog("XXNpc%d")' % rng.randrange(6),
        lambda: "CheckStatGT(LastTalkedToBy,%d,%s)" % (rng.randrange(8, 18),
                                                     rng.choice(["CHR", "INT", "WIS", "STR"])),
        lambda: "ReputationGT(Player1,%d)" % rng.randrange(5, 18),
        lambda: "Gender(LastTalkedToBy,%s)" % rng.choice(GENDER[:2]),
        lambda: "Class(LastTalkedToBy,%s)" % rng.choice(CLASS),
    ])()


def d_triggers(rng, sep=" "):
    return sep.join(d_trigger(rng) for _ in range(rng.randrange(1, 3)))


def d_action(rng):
    return rng.choice([
        lambda: 'SetGlobal("XXQuest%d","GLOBAL",%d)' % (rng.randrange(30), rng.randrange(5)),
        lambda: 'IncrementGlobal("XXCount%d","GLOBAL",1)' % rng.randrange(10),
        lambda: 'GiveItemCreate("XXMISC%02d",Player1,1,0,0)' % rng.randrange(40),
        lambda: 'TakePartyItem("XXMISC%02d")' % rng.randrange(40),
        lambda: "EscapeArea()",
        lambda: "Enemy()",
        lambda: "AddexperienceParty(%d)" % rng.choice([250, 500, 1000, 5000]),
        lambda: 'SetGlobalTimer("XXTimer%d","GLOBAL",%s)' % (rng.randrange(10),
                                                           rng.choice(SMALL_IDS["GTIMES"])),
        lambda: 'ChangeAIScript("XXAI%02d",DEFAULT)' % rng.randrange(20),
        lambda: "JoinParty()",
        lambda: "ReputationInc(%d)" % rng.choice([-2, -1, 1, 2]),
        lambda: "AddJournalEntry(%d,QUEST)" % rng.randrange(STRINGS),
        lambda: 'CreateCreature("XXGUARD%d",[%d.%d],%d)' % (
            rng.randrange(9), rng.randrange(4000), rng.randrange(4000), rng.randrange(16)),
        lambda: 'ActionOverride("XXNpc%d",LeaveParty())' % rng.randrange(6),
        lambda: "StartDialogueNoSet(Player1)",
    ])()


def d_actions(rng, sep=" "):
    return sep.join(d_action(rng) for _ in range(rng.randrange(1, 4)))


def text(rng, sound=0.1):
    t = "~%s~" % " ".join(sentence(rng) for _ in range(rng.randrange(1, 4)))
    if rng.random() < sound:
        t += " [XXSND%03d]" % rng.randrange(1000)
    return t


def d_state(rng, label, labels, own, others):
    """One state block of dialogue `own`: a trigger now and then, a text,
    two to four transitions with replies, triggers, actions, journal entries
    and targets in this dialogue, in another, or the exit."""
    head = "IF ~%s~ THEN BEGIN %s" % (d_triggers(rng) if rng.random() < 0.3 else "", label)
    lines = [head, "  SAY %s" % text(rng, 0.3)]
    for _ in range(rng.randrange(2, 5)):
        parts = []
        trig = d_triggers(rng) if rng.random() < 0.4 else ""
        if rng.random() < 0.85:
            parts.append("REPLY %s" % text(rng, 0))
        if rng.random() < 0.3:
            parts.append("DO ~%s~" % d_actions(rng))
        if rng.random() < 0.08:
            parts.append("JOURNAL %s" % text(rng, 0))
        r = rng.random()
        if r < 0.6:
            target = "GOTO %s" % rng.choice(labels)
        elif r < 0.75 and others:
            dlg_name, dlg_label = rng.choice(others)
            target = "EXTERN ~%s~ %s" % (dlg_name, dlg_label)
        else:
            target = "EXIT"
        if rng.random() < 0.3 and parts and parts[0].startswith("REPLY"):
            lines.append("  + ~%s~ + %s %s" % (trig, parts[0][6:], " ".join(parts[1:] + [target])
                                              .replace("GOTO ", "+ ")))
        else:
            lines.append("  IF ~%s~ THEN %s" % (trig, " ".join(parts + [target])))
    lines.append("END\n")
    return "\n".join(lines)


def d_new_dialogue(rng, name, states, others):
    labels = ["%s_%d" % (name.lower(), i) for i in range(states)]
    out = ["BEGIN ~%s~\n" % name]
    for label in labels:
        out.append(d_state(rng, label, labels, name, others))
    return "\n".join(out), labels


def d_game_change(rng, game_dlg, own, own_labels, k):
    """A change to a dialogue of the game: an interjection copying the
    state's transitions, transitions added at its bottom, new states
    appended, or a chain between the game's speaker and the mod's."""
    state = rng.randrange(5)
    kind = k % 4
    if kind == 0:
        return ("INTERJECT_COPY_TRANS ~%s~ %d XXIct%s%d\n"
                "  == ~%s~ IF ~InParty(\"%s\")~ THEN %s\n"
                "  == ~%s~ %s\nEND\n" % (game_dlg, state, own, k, own, own, text(rng),
                                         game_dlg, text(rng)))
    if kind == 1:
        return ("EXTEND_BOTTOM ~%s~ %d\n"
                "  IF ~%s~ THEN REPLY %s EXTERN ~%s~ %s\n"
                "  IF ~~ THEN REPLY %s DO ~%s~ EXIT\nEND\n"
                % (game_dlg, state, d_triggers(rng), text(rng, 0), own, rng.choice(own_labels),
                   text(rng, 0), d_actions(rng)))
    if kind == 2:
        label = "xx_%s_%d" % (own.lower(), k)
        return ("APPEND ~%s~\n%sEND\n"
                % (game_dlg, d_state(rng, label, [label], game_dlg, [(own, own_labels[0])])))
    lines = ["CHAIN IF ~Global(\"XXBanter%d\",\"GLOBAL\",1)~ THEN ~%s~ xx_chain_%s_%d"
             % (k, game_dlg, own.lower(), k), "  %s" % text(rng)]
    lines.append("  DO ~SetGlobal(\"XXBanter%d\",\"GLOBAL\",2)~" % k)
    for j in range(rng.randrange(2, 6)):
        lines.append("  == ~%s~ %s" % (own if j % 2 == 0 else game_dlg, text(rng)))
    lines.append("EXIT\n")
    return "\n".join(lines)


def d_mod_file(i, rng, game_dlgs):
    """One D file of a large mod, about 6 KB: a new dialogue of eight states
    and one change to a dialogue of the game."""
    name = "XX%05d" % i
    body, labels = d_new_dialogue(rng, name, 8, [])
    change = d_game_change(rng, rng.choice(game_dlgs), name, labels, i)
    return "// %s\n%s\n%s" % (name, body, change)


def d_big_file(game_dlgs, target_bytes=118 * 1024):
    """One D file of an NPC mod, about 118 KB: seven new dialogues that talk to
    each other and changes to 40 dialogues of the game (47 in all)."""
    rng = random.Random(118)
    names = ["XXNPC%d" % i for i in range(7)]
    parts, all_labels = [], []
    for n in names:
        text_, labels = d_new_dialogue(rng, n, 14, [(m, "%s_0" % m.lower()) for m in names
                                                    if m != n])
        parts.append(text_)
        all_labels.append(labels)
    k = 0
    targets = game_dlgs[:40]
    while True:
        g = targets[k % 40]
        j = k % 7
        parts.append(d_game_change(rng, g, names[j], all_labels[j], k))
        k += 1
        if k >= 40 and sum(len(p) + 1 for p in parts) >= target_bytes:
            break
    return "\n".join(parts)


# ---------------------------------------------------------------------------
# Dialogues of the game, written by the fixture writer.

def game_dialogue(i, rng, names):
    """A DLG of the game: 5 to 40 states of one to four transitions, texts
    from the string table, triggers and actions the IDS files know, targets in
    the same dialogue, in another one, or the exit."""
    n = rng.randrange(5, 41)
    states = []
    for s in range(n):
        trans = []
        for _ in range(rng.randrange(1, 5)):
            r = rng.random()
            if r < 0.55:
                target = (names[i], rng.randrange(n))
            elif r < 0.7:
                target = (rng.choice(names), 0)
            else:
                target = None
            trans.append(dlg.trans(
                reply=rng.randrange(STRINGS) if rng.random() < 0.8 else None,
                journal=("journal", rng.randrange(STRINGS)) if rng.random() < 0.05 else None,
                trigger=d_triggers(rng, "\r\n") + "\r\n" if rng.random() < 0.35 else None,
                action=d_actions(rng, "\r\n") + "\r\n" if rng.random() < 0.25 else None,
                target=target))
        trigger = d_triggers(rng, "\r\n") + "\r\n" if rng.random() < 0.2 else None
        states.append(dlg.state(rng.randrange(STRINGS), trans, trigger=trigger))
    return dlg.dlg(states)


def dialogue_names(n):
    return ["GD%05d" % i for i in range(n)]


# ---------------------------------------------------------------------------
# Running and timing.

def which(tool):
    path = shutil.which(tool)
    if not path:
        raise SystemExit("no %s on this machine" % tool)
    return path


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)


def sync(folder):
    subprocess.run([which("sync"), "-f", folder], check=True)


def timed(steps, peak=False):
    """(wall seconds, peak resident kB) of the steps run one after the other;
    each step is (argv, cwd). The peak is taken only when asked: a child that
    this script spawns inherits the script's own peak in its resource usage
    (the kernel charges the memory it leaves at exec to it), so the size comes
    from GNU time, whose child is a fork of a small process."""
    total, top = 0.0, 0
    report = os.path.join(os.environ.get("TMPDIR", "/tmp"), "floor-bench-peak.%d" % os.getpid())
    for argv, cwd in steps:
        if peak:
            argv = [which("time"), "-f", "%M", "-o", report] + argv
        t, _ = game_bench.run(argv, cwd)
        total += t
        if peak:
            with open(report) as f:
                top = max(top, int(f.read().split()[-1]))
            os.remove(report)
    return total, top


def check_run(steps):
    """Runs the steps with their output caught and stops the benchmark with
    that output when one fails; returns what they printed."""
    printed = []
    for argv, cwd in steps:
        r = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT)
        text = r.stdout.decode("latin-1")
        if r.returncode != 0:
            raise SystemExit("failed (exit %d) in %s: %s\n%s"
                             % (r.returncode, cwd, " ".join(argv)[:400], text[-3000:]))
        printed.append(text)
    return "".join(printed)


class Job:
    """One side of a row: untimed preparation, then the timed steps."""

    def __init__(self, steps, before=None):
        self.steps = steps
        self.before = before

    def run(self, check=False, peak=False):
        if self.before:
            self.before()
        steps = self.steps() if callable(self.steps) else self.steps
        if check:
            t0 = time.perf_counter()
            self.printed = check_run(steps)
            return time.perf_counter() - t0, 0
        return timed(steps, peak)


class Row:
    """kind "ratio": A against its floor B. "mbps": A's source megabytes over
    A's time less B's (the load of the same game). "base": the same command of
    this build (A) and of the build before crash safety (B). "memory": peak
    resident size of A (the larger input) and B (the smaller)."""

    def __init__(self, key, what, kind, prepare, a, b, check=None, floor="", mb=None,
                 after_check=None, scale=None):
        self.key, self.what, self.kind = key, what, kind
        self.prepare, self.a, self.b = prepare, a, b
        self.check, self.floor, self.mb = check, floor, mb
        self.after_check = after_check
        self.scale = scale  # memory rows: how many times larger A's input is than B's


# ---------------------------------------------------------------------------
# The inputs.

class Inputs:
    def __init__(self, work, quenk, base):
        self.work = work
        self.quenk = quenk
        self.base = base
        self.scratch = os.path.join(work, "scratch")
        os.makedirs(self.scratch, exist_ok=True)

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def done(self, folder):
        try:
            with open(os.path.join(folder, "done")) as f:
                return f.read() == INPUT_VERSION
        except OSError:
            return False

    def mark(self, folder):
        with open(os.path.join(folder, "done"), "w") as f:
            f.write(INPUT_VERSION)

    def say(self, what):
        print("  writing %s ..." % what, flush=True)

    # The main game: 47,000 resources over 120 archives, 2,000 of them
    # dialogues and 60 IDS files, and two string tables of 90,000 strings.
    def main_game(self):
        folder = self.path("main")
        if self.done(folder):
            return folder
        self.say("the main game (%d resources, 2 x %d strings)" % (RESOURCES, STRINGS))
        shutil.rmtree(folder, ignore_errors=True)
        rng = random.Random(1)
        pool = bytes(rng.randrange(256) for _ in range(1 << 16)) * 2
        g = Game()
        ids = g.archive("data\\scripts.bif")
        for name, body in ids_texts():
            ids.add(name, "IDS", body)
        dialogues = g.archive("data\\dialog.bif")
        names = dialogue_names(GAME_DLGS)
        drng = random.Random(2)
        dlg_dir = self.path("inputs", "dlg2000")
        fresh(dlg_dir)
        for i, n in enumerate(names):
            data = game_dialogue(i, drng, names)
            dialogues.add(n, "DLG", data)
            with open(os.path.join(dlg_dir, n + ".DLG"), "wb") as f:
                f.write(data)
        others = [g.archive("data\\area%03d.bif" % j) for j in range(ARCHIVES - 2)]
        for i in range(RESOURCES - GAME_DLGS - len(ids.files)):
            size = rng.randrange(100, 4000)
            start = rng.randrange(0, len(pool) // 2)
            others[i % len(others)].add("R%07d" % i, OTHER_TYPES[i % len(OTHER_TYPES)],
                                        pool[start:start + size])
        g.dialog = game_bench.strings(STRINGS, 2)
        g.dialogf = game_bench.strings(STRINGS, 3)
        g.write(folder)
        # What extraction writes, as a tar for its floor.
        with tarfile.open(self.path("inputs", "resources.tar"), "w") as t:
            for name, data in g.resources():
                info = tarfile.TarInfo(name)
                info.size = len(data)
                t.addfile(info, _Reader(data))
        # The second table of the comparison: the same strings, one in 45
        # changed (2,000 of 90,000), as between two versions of a game.
        strings = game_bench.strings(STRINGS, 2)
        for i in range(0, STRINGS, STRINGS // TLKCMP_CHANGED):
            f, s, v, p, t = strings[i]
            strings[i] = (f, s, v, p, t + " (changed)")
        with open(self.path("inputs", "dialog-v2.tlk"), "wb") as f:
            f.write(tlk.tlk(strings))
        self.mark(folder)
        return folder

    def linked_game(self, name, tables=None):
        """A folder that shares the main game's KEY, archives and (unless
        tables are given) string tables through hard links."""
        main = self.main_game()
        folder = self.path(name)
        os.makedirs(folder, exist_ok=True)
        names = ["chitin.key"] + ([] if tables else ["dialog.tlk", "dialogf.tlk"])
        for n in names:
            dst = os.path.join(folder, n)
            if os.path.lexists(dst):
                os.remove(dst)
            os.link(os.path.join(main, n), dst)
        data = os.path.join(folder, "data")
        if not os.path.lexists(data):
            os.symlink(os.path.join(main, "data"), data)
        return folder

    def tlk38_game(self):
        folder = self.path("tlk38")
        if not self.done(folder):
            self.say("two string tables of %d strings (38 MB each)" % BIG_STRINGS)
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            for n, seed in (("dialog.tlk", 2), ("dialogf.tlk", 3)):
                with open(os.path.join(folder, n), "wb") as f:
                    f.write(tlk.tlk(game_bench.strings(BIG_STRINGS, seed)))
            self.mark(folder)
        return self.linked_game("tlk38", tables=True)

    def override_game(self):
        folder = self.path("ovr130k")
        if not self.done(folder):
            self.say("an override folder of %d files" % OVERRIDE_FILES)
            shutil.rmtree(folder, ignore_errors=True)
            rng = random.Random(130)
            pool = bytes(rng.randrange(256) for _ in range(1 << 14)) * 2
            g = Game()
            g.key_name = None
            g.dialog = None
            kinds = ["itm", "spl", "cre", "bcs", "dlg", "bam", "wav", "eff", "2da", "sto"]
            for i in range(OVERRIDE_FILES):
                ext = kinds[i % len(kinds)]
                if ext == "itm":
                    data = itm.itm(price=i % 5000)
                else:
                    start = rng.randrange(len(pool) // 2)
                    data = pool[start:start + rng.randrange(100, 900)]
                g.override["override/xx%06d.%s" % (i, ext)] = data
            g.write(folder)
            self.mark(folder)
        return self.linked_game("ovr130k")

    def dlg8k_game(self):
        """A game whose KEY lists 8,000 dialogues (the first 2,000 those of
        the main game) besides its IDS files; the main game's tables."""
        folder = self.path("dlg8k")
        if not self.done(folder):
            self.say("a game of %d dialogues" % MANY_DLGS)
            shutil.rmtree(folder, ignore_errors=True)
            g = self._dialogue_game(MANY_DLGS)
            g.dialog = None
            g.write(folder)
            self.mark(folder)
        main = self.main_game()
        for n in ("dialog.tlk", "dialogf.tlk"):
            dst = os.path.join(folder, n)
            if os.path.lexists(dst):
                os.remove(dst)
            os.link(os.path.join(main, n), dst)
        return folder

    def _dialogue_game(self, n_dlgs):
        g = Game()
        ids = g.archive("data\\scripts.bif")
        for name, body in ids_texts():
            ids.add(name, "IDS", body)
        dialogues = g.archive("data\\dialog.bif")
        names = dialogue_names(min(n_dlgs, GAME_DLGS))
        drng = random.Random(2)
        for i in range(n_dlgs):
            if i == GAME_DLGS:
                names = dialogue_names(n_dlgs)
            dialogues.add("GD%05d" % i, "DLG", game_dialogue(i, drng, names))
        return g

    def sources(self):
        """The BAF script x64, the 118 KB D file and 1,600 D files."""
        folder = self.path("inputs", "src")
        if self.done(folder):
            return folder
        self.say("the BAF and D sources")
        fresh(folder)
        script, blocks = baf_script(44 * 1024)
        with open(os.path.join(folder, "ai.baf"), "w", encoding="latin-1") as f:
            f.write(script)
        with open(os.path.join(folder, "ai64.baf"), "w", encoding="latin-1") as f:
            f.write(script * 64)
        with open(os.path.join(folder, "blocks"), "w") as f:
            f.write("%d\n" % blocks)
        names = dialogue_names(200)
        with open(os.path.join(folder, "npc.d"), "w", encoding="latin-1") as f:
            f.write(d_big_file(names))
        many = os.path.join(folder, "d1600")
        os.makedirs(many)
        rng = random.Random(1600)
        for i in range(1600):
            with open(os.path.join(many, "xx%05d.d" % i), "w", encoding="latin-1") as f:
                f.write(d_mod_file(i, rng, names))
        self.mark(folder)
        return folder

    def compile_game(self, n_files):
        """A game of 200 dialogues, the IDS files and the main game's string
        tables, with a mod of one component that compiles n_files D files
        (about 6 KB each)."""
        folder = self.path("compile%d" % n_files)
        if not self.done(folder):
            self.say("a mod of %d D files" % n_files)
            shutil.rmtree(folder, ignore_errors=True)
            g = self._dialogue_game(200)
            g.dialog = None
            g.write(folder)
            d = os.path.join(folder, "compmod", "d")
            os.makedirs(d)
            os.makedirs(os.path.join(folder, "compmod", "backup"))
            os.makedirs(os.path.join(folder, "override"))  # as every game has
            rng = random.Random(2000)
            names = dialogue_names(200)
            for i in range(n_files):
                with open(os.path.join(d, "xx%05d.d" % i), "w", encoding="latin-1") as f:
                    f.write(d_mod_file(i, rng, names))
            with open(os.path.join(folder, "setup-compmod.tp2"), "w") as f:
                f.write("BACKUP ~compmod/backup~\nAUTHOR ~bench@example.org~\n"
                        "BEGIN ~Dialogues~\nCOMPILE ~compmod/d~\n")
            self.mark(folder)
        main = self.main_game()
        for n in ("dialog.tlk", "dialogf.tlk"):
            shutil.copyfile(os.path.join(main, n), os.path.join(folder, n))
        return folder

    def install_game(self):
        folder = self.path("install", "game")
        install_bench.write_game(folder)
        items = self.path("install", "items.bin")
        if not os.path.exists(items):
            with open(items, "wb") as f:
                f.write(itm.itm(price=10) * install_bench.ITEMS)
        return folder

    def repatch_game(self):
        folder = self.path("repatch")
        if not self.done(folder):
            self.say("a game of %d items for the re-patch" % REPATCH_ITEMS)
            shutil.rmtree(folder, ignore_errors=True)
            g = Game()
            body = itm.itm(price=10)
            for a in range(5):
                arch = g.archive("data\\items%02d.bif" % a)
                for i in range(a, REPATCH_ITEMS, 5):
                    arch.add("IT%05d" % i, "ITM", body)
            g.dialog = [tlk.entry("String %d" % i) for i in range(10000)]
            g.dialogf = list(g.dialog)
            g.write(folder)
            os.makedirs(os.path.join(folder, "repatch", "backup"))
            os.makedirs(os.path.join(folder, "override"))  # as every game has
            with open(os.path.join(folder, "setup-repatch.tp2"), "w") as f:
                f.write("BACKUP ~repatch/backup~\nAUTHOR ~bench@example.org~\n"
                        "BEGIN ~Every item costs one more~\n"
                        "COPY_EXISTING_REGEXP GLOB ~^.*\\.itm$~ ~override~\n"
                        "  READ_LONG 0x34 price\n  WRITE_LONG 0x34 (price + 1)\n"
                        "BEGIN ~Every item costs twice as much~\n"
                        "COPY_EXISTING_REGEXP GLOB ~^.*\\.itm$~ ~override~\n"
                        "  READ_LONG 0x34 price\n  WRITE_LONG 0x34 (price * 2)\n")
            self.mark(folder)
        return folder


class _Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def read(self, n=-1):
        if n < 0:
            n = len(self.data) - self.at
        out = self.data[self.at:self.at + n]
        self.at += len(out)
        return out


# ---------------------------------------------------------------------------
# The rows.

def count_files(folder, suffix=""):
    try:
        return sum(1 for n in os.listdir(folder) if n.lower().endswith(suffix))
    except OSError:
        return 0


def expect(cond, message):
    if not cond:
        raise SystemExit("check failed: " + message)


def rows(inp):
    q = inp.quenk
    cat, tar, split, ls = which("cat"), which("tar"), which("split"), which("ls")
    sync_bin = which("sync")
    out = os.path.join(inp.scratch, "out")
    floor_out = os.path.join(inp.scratch, "floor")
    main = inp.path("main")
    tables = ["chitin.key", "dialog.tlk", "dialogf.tlk"]
    r = []

    def load_rows(key, what, prepare, n_strings):
        folder = inp.path(key if key != "load" else "main")
        job = Job([([q, "--game", "."], folder)])

        def check():
            for line in ("%d resources" % RESOURCES, "[./dialog.tlk] %d string entries" % n_strings,
                         "[./dialogf.tlk] %d string entries" % n_strings):
                expect(line in job.printed, "the load did not say %r" % line)

        r.append(Row(key, what, "ratio", prepare, job, Job([([cat] + tables, folder)]),
                     check=check, floor="`cat` of KEY + both TLKs"))

    load_rows("load", "load KEY + both TLKs (`--game .`, 47k resources, 2 x 90k strings)",
              inp.main_game, STRINGS)
    load_rows("tlk38", "load with two 38 MB TLKs (300k strings each)", inp.tlk38_game,
              BIG_STRINGS)

    def check_extract():
        expect(count_files(out) == RESOURCES, "%d files extracted, not %d"
               % (count_files(out), RESOURCES))

    r.append(Row("extract", "extract 47k resources (`--biff-get '.*'`, 105 MB)", "ratio",
                 inp.main_game,
                 Job([([q, "--game", ".", "--out", out, "--biff-get", ".*"], main)],
                     before=lambda: fresh(out)),
                 Job([([tar, "-x", "-f", inp.path("inputs", "resources.tar"), "-C", floor_out],
                       main)], before=lambda: fresh(floor_out)),
                 check=check_extract, floor="`tar -x` of the same files"))

    # Installing: each run on a fresh copy of the game, written to disk before
    # the timing starts, so that a sync in the run waits for its own files only.
    def copy_of(source, name):
        run = inp.path("run-" + name)

        def make():
            shutil.rmtree(run, ignore_errors=True)
            shutil.copytree(source, run, symlinks=True)
            sync(run)
        return run, make

    inst_src = inp.path("install", "game")
    inst_run, inst_copy = copy_of(inst_src, "install")
    install0 = [q, "setup-benchmod.tp2", "--force-install", "0", "--tlkout", "dialog.tlk"]

    def check_install0():
        n = count_files(os.path.join(inst_run, "override"), ".itm")
        expect(n == install_bench.ITEMS, "%d items in override, not %d"
               % (n, install_bench.ITEMS))

    def floor_split_before():
        fresh(floor_out)
        sync(floor_out)

    r.append(Row("install", "install 20k COPY_EXISTING + READ/WRITE_LONG (crash safety on)",
                 "ratio", inp.install_game,
                 Job([(install0, inst_run)], before=inst_copy),
                 Job([([split, "-b", str(len(itm.itm(price=10))), "-a", "5",
                        inp.path("install", "items.bin"), os.path.join(floor_out, "x")],
                       floor_out), ([sync_bin, "-f", floor_out], floor_out)],
                     before=floor_split_before),
                 check=check_install0, floor="`split` of the same bytes + `sync -f`"))

    src = inp.path("inputs", "src")
    baf_mb = lambda: os.path.getsize(os.path.join(src, "ai64.baf")) / 1e6  # noqa: E731

    def check_baf():
        with open(os.path.join(src, "blocks")) as f:
            blocks = int(f.read())
        with open(os.path.join(out, "ai64.bcs"), "rb") as f:
            n = f.read().count(b"CR\n")
        expect(n == 2 * 64 * blocks, "%d blocks compiled, not %d" % (n // 2, 64 * blocks))

    def load_only(folder):
        return Job([([q, "--game", "."], folder)])

    def prep_sources():
        inp.main_game()
        inp.sources()

    r.append(Row("baf", "BAF compile (a 44 KB AI script x64, 2.9 MB)", "mbps", prep_sources,
                 Job([([q, "--game", ".", "--out", out, os.path.join(src, "ai64.baf")], main)],
                     before=lambda: fresh(out)),
                 load_only(main), check=check_baf, mb=baf_mb,
                 floor="the load alone"))

    def check_dlgs(n):
        def check():
            expect(count_files(out, ".dlg") == n, "%d dialogues written, not %d"
                   % (count_files(out, ".dlg"), n))
        return check

    r.append(Row("d-big", "D compile, a 118 KB D file with 47 DLGs", "mbps", prep_sources,
                 Job([([q, "--game", ".", "--out", out, os.path.join(src, "npc.d")], main)],
                     before=lambda: fresh(out)),
                 load_only(main), check=check_dlgs(47),
                 mb=lambda: os.path.getsize(os.path.join(src, "npc.d")) / 1e6,
                 floor="the load alone"))

    many = os.path.join(src, "d1600")
    many_files = lambda: [os.path.join(many, n) for n in sorted(os.listdir(many))]  # noqa: E731

    def check_many():
        n = count_files(out, ".dlg")
        expect(n >= 1600, "%d dialogues written, fewer than 1,600" % n)

    r.append(Row("d-many", "D compile, 1,600 generated D files (6 KB each) in one command",
                 "mbps", prep_sources,
                 Job(lambda: [([q, "--game", ".", "--out", out] + many_files(), main)],
                     before=lambda: fresh(out)),
                 load_only(main), check=check_many,
                 mb=lambda: sum(os.path.getsize(p) for p in many_files()) / 1e6,
                 floor="the load alone"))

    # TP2 COMPILE of 2,000 D files: the floor reads the D files and writes
    # what the run wrote (its DLGs and dialog.tlk) and syncs them.
    def compile_row(n_files):
        src_game = inp.path("compile%d" % n_files)
        run, make = copy_of(src_game, "compile%d" % n_files)
        tarball = inp.path("inputs", "compile%d-out.tar" % n_files)
        cmd = [q, "setup-compmod.tp2", "--yes", "--tlkout", "dialog.tlk"]

        def check():
            n = count_files(os.path.join(run, "override"), ".dlg")
            expect(n >= n_files, "%d dialogues in override, fewer than %d" % (n, n_files))

        def after_check():
            with tarfile.open(tarball, "w") as t:
                ov = os.path.join(run, "override")
                for name in sorted(os.listdir(ov)):
                    if name.lower().endswith(".dlg"):
                        t.add(os.path.join(ov, name), arcname=name)
                t.add(os.path.join(run, "dialog.tlk"), arcname="dialog.tlk")

        d_dir = os.path.join(src_game, "compmod", "d")
        floor = Job(lambda: [([cat] + [os.path.join(d_dir, n) for n in sorted(os.listdir(d_dir))],
                              src_game),
                             ([tar, "-x", "-f", tarball, "-C", floor_out], floor_out),
                             ([sync_bin, "-f", floor_out], floor_out)],
                    before=floor_split_before)
        return run, make, cmd, check, after_check, floor

    run2k, make2k, cmd2k, check2k, after2k, floor2k = compile_row(2000)
    r.append(Row("tp2-compile", "TP2 component compiling 2,000 D files (12 MB) with `--tlkout`",
                 "ratio", lambda: inp.compile_game(2000),
                 Job([(cmd2k, run2k)], before=make2k), floor2k, check=check2k,
                 after_check=after2k,
                 floor="`cat` of the D + `tar -x` of the DLGs and dialog.tlk written + `sync -f`"))

    # Decompiling every dialogue of the game; the floor writes the DLG and D
    # files of the run.
    def decompile_row(folder_fn, n):
        tarball = inp.path("inputs", "decompile%d.tar" % n)
        args = ["%s.dlg" % name for name in dialogue_names(n)]

        def check():
            expect(count_files(out, ".d") == n, "%d D files written, not %d"
                   % (count_files(out, ".d"), n))

        def after_check():
            with tarfile.open(tarball, "w") as t:
                dlgs = inp.path("inputs", "dlg2000")
                for name in sorted(os.listdir(dlgs)):
                    t.add(os.path.join(dlgs, name), arcname=name)
                for name in sorted(os.listdir(out)):
                    t.add(os.path.join(out, name), arcname=name)

        return (Job(lambda: [([q, "--game", ".", "--out", out] + args, folder_fn())],
                    before=lambda: fresh(out)),
                check, after_check, tarball)

    dec_a, dec_check, dec_after, dec_tar = decompile_row(lambda: main, GAME_DLGS)
    r.append(Row("decompile", "decompile all 2,000 DLGs of a game to D", "ratio",
                 inp.main_game, dec_a,
                 Job([([tar, "-x", "-f", dec_tar, "-C", floor_out], floor_out)],
                     before=lambda: fresh(floor_out)),
                 check=dec_check, after_check=dec_after,
                 floor="`tar -x` of the same DLG and D files"))

    cmp_out = os.path.join(inp.scratch, "tlkcmp.txt")

    def check_tlkcmp():
        with open(cmp_out, "rb") as f:
            n = f.read().count(b"STRING_SET")
        expect(n == STRINGS // (STRINGS // TLKCMP_CHANGED), "%d STRING_SET lines" % n)

    r.append(Row("tlkcmp", "compare two 90k-string TLKs (`--tlkcmp-from/-to`, 2,000 differ)",
                 "ratio", inp.main_game,
                 Job([([q, "--game", ".", "--out", cmp_out, "--tlkcmp-from", "dialog.tlk",
                        "--tlkcmp-to", inp.path("inputs", "dialog-v2.tlk")], main)]),
                 Job([([cat, "dialog.tlk", inp.path("inputs", "dialog-v2.tlk")], main)]),
                 check=check_tlkcmp, floor="`cat` of both"))

    ovr = inp.path("ovr130k")

    def check_ovr():
        expect(os.path.getsize(os.path.join(out, "ai.bcs")) > 0, "no ai.bcs")

    r.append(Row("override", "load + compile a BAF (44 KB) with a 130k-file override folder",
                 "ratio", lambda: (inp.override_game(), inp.sources()),
                 Job([([q, "--game", ".", "--out", out, os.path.join(src, "ai.baf")], ovr)],
                     before=lambda: fresh(out)),
                 Job([([cat] + tables + ["data/scripts.bif"], ovr),
                      ([ls, "-f", "override"], ovr)]),
                 check=check_ovr, floor="`cat` of KEY/TLKs/IDS + `ls -f override`"))

    # What crash safety costs: the same commands in the build before it.
    def base_rows(key, what, prepare, source_fn, words, check):
        def run_for(binary, tag):
            holder = {}

            def make():
                run = inp.path("run-%s-%s" % (key, tag))
                shutil.rmtree(run, ignore_errors=True)
                shutil.copytree(source_fn(), run, symlinks=True)
                sync(run)
                holder["run"] = run
            return holder, make

        ha, make_a = run_for(q, "now")
        hb, make_b = run_for(inp.base, "base")
        install = words + ["--yes"]
        uninstall = words + ["--uninstall"]
        r.append(Row(key + "-install", what + ": install", "base", prepare,
                     Job(lambda: [([q] + install, ha["run"])], before=make_a),
                     Job(lambda: [([inp.base] + install, hb["run"])], before=make_b),
                     check=lambda: check(ha["run"]), floor="the build before crash safety"))

        def installed(holder, make, binary):
            def before():
                make()
                check_run([([binary] + install, holder["run"])])
                sync(holder["run"])
            return before

        def check_gone():
            n = count_files(os.path.join(ha["run"], "override"), ".itm")
            expect(n == 0, "%d items left in override after the uninstall" % n)

        r.append(Row(key + "-uninstall", what + ": uninstall (the install on disk first)",
                     "base", prepare,
                     Job(lambda: [([q] + uninstall, ha["run"])],
                         before=installed(ha, make_a, q)),
                     Job(lambda: [([inp.base] + uninstall, hb["run"])],
                         before=installed(hb, make_b, inp.base)),
                     check=check_gone, floor="the build before crash safety"))

    def check_bench_install(run):
        n = count_files(os.path.join(run, "override"), ".itm")
        expect(n == install_bench.ITEMS + 2000, "%d items in override" % n)

    base_rows("crash-bench", "crash safety, the install bench (20k items, 2k APPEND, 2k strings)",
              inp.install_game, lambda: inst_src,
              ["setup-benchmod.tp2", "--tlkout", "dialog.tlk"], check_bench_install)

    def check_repatch(run):
        n = count_files(os.path.join(run, "override"), ".itm")
        expect(n == REPATCH_ITEMS, "%d items in override" % n)
        b = count_files(os.path.join(run, "repatch", "backup", "1"))
        expect(b > 0, "no backups of the second component")

    base_rows("crash-repatch", "crash safety, 5,000 COPY_EXISTING+patch re-patched by a second "
              "component", inp.repatch_game, lambda: inp.path("repatch"),
              ["setup-repatch.tp2", "--tlkout", "dialog.tlk"], check_repatch)

    # Memory: the peak resident size at two sizes of the input.
    dec8_a, dec8_check, _, _ = decompile_row(inp.dlg8k_game, MANY_DLGS)
    dec2_a = decompile_row(inp.dlg8k_game, GAME_DLGS)[0]
    r.append(Row("mem-decompile", "memory (peak RSS): decompiling 8,000 DLGs (against 2,000)",
                 "memory", inp.dlg8k_game, dec8_a, dec2_a,
                 check=dec8_check, floor="2,000 DLGs", scale=MANY_DLGS / GAME_DLGS))
    run8k, make8k, cmd8k, check8k, _, _ = compile_row(8000)
    r.append(Row("mem-tp2-compile",
                 "memory (peak RSS): a TP2 compiling 48 MB of D (against 12 MB)", "memory",
                 lambda: (inp.compile_game(8000), inp.compile_game(2000)),
                 Job([(cmd8k, run8k)], before=make8k), Job([(cmd2k, run2k)], before=make2k),
                 check=check8k, floor="12 MB of D", scale=4))
    return r


# ---------------------------------------------------------------------------

def fmt_time(s):
    return "%.0f ms" % (s * 1e3) if s < 10 else "%.1f s" % s


def measure(row, rounds):
    print("%s: checking ..." % row.key, flush=True)
    row.a.run(check=True)
    expect("ERROR" not in row.a.printed, "the run printed an error:\n%s" % row.a.printed[-3000:])
    if row.check:
        row.check()
    if row.after_check:
        row.after_check()
    row.b.run(check=True)
    if row.kind == "base":
        expect("ERROR" not in row.b.printed, "the build before crash safety printed an error:\n%s"
               % row.b.printed[-3000:])
    if row.kind == "memory":
        rounds = 1
    ta, tb, pa, pb = [], [], [], []
    peak = row.kind == "memory"
    for i in range(rounds):
        t, p = row.a.run(peak=peak)
        ta.append(t)
        pa.append(p)
        t, p = row.b.run(peak=peak)
        tb.append(t)
        pb.append(p)
        print("  round %d: %s / %s" % (i + 1, fmt_time(ta[-1]), fmt_time(tb[-1])), flush=True)
    a, b = statistics.median(ta), statistics.median(tb)
    if row.kind == "memory":
        ma, mb = max(pa) / 1024, max(pb) / 1024
        return ("%.0f MB (%s)" % (ma, fmt_time(a)), "%.0f MB at %s (%s)" % (mb, row.floor,
                                                                          fmt_time(b)),
                "%.2fx for %gx the input" % (ma / mb, row.scale),
                "+%.0f MB per %s more" % ((ma - mb) / (row.scale - 1), row.floor))
    if row.kind == "mbps":
        mb = row.mb()
        rates = [mb / max(x - y, 1e-6) for x, y in zip(ta, tb)]
        return (fmt_time(a), "%s (%s)" % (fmt_time(b), row.floor),
                "%.1f MB/s" % statistics.median(rates),
                "%.1f-%.1f MB/s" % (min(rates), max(rates)))
    ratios = [x / y for x, y in zip(ta, tb)]
    return (fmt_time(a), "%s (%s)" % (fmt_time(b), row.floor),
            "%.2fx" % statistics.median(ratios), "%.2f-%.2fx" % (min(ratios), max(ratios)))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--quenk", required=True, help="the release binary to measure")
    ap.add_argument("--base", default="/work/bench-base/build/release/quenk",
                    help="the build before crash safety, for the crash-* rows")
    ap.add_argument("--work", default=os.path.join(HERE, "..", "build", "floor-bench"),
                    help="where the inputs are kept (default build/floor-bench)")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--rows", default="*",
                    help="comma-separated row names or patterns (see --list)")
    ap.add_argument("--list", action="store_true", help="list the rows and stop")
    a = ap.parse_args()
    inp = Inputs(os.path.abspath(a.work), os.path.abspath(a.quenk), os.path.abspath(a.base))
    all_rows = rows(inp)
    if a.list:
        for row in all_rows:
            print("%-22s %s" % (row.key, row.what))
        return
    wanted = [p.strip() for p in a.rows.split(",") if p.strip()]
    chosen = [row for row in all_rows if any(fnmatch.fnmatch(row.key, p) for p in wanted)]
    if not chosen:
        raise SystemExit("no row matches %s (see --list)" % a.rows)
    if any(row.kind == "base" for row in chosen) and not os.path.exists(inp.base):
        raise SystemExit("no build before crash safety at %s (see --base)" % inp.base)
    print("preparing the inputs in %s (once) ..." % inp.work, flush=True)
    results, loads = [], []
    for row in chosen:
        row.prepare()
        loads.append(os.getloadavg()[0])
        results.append((row, measure(row, a.rounds)))
    loads.append(os.getloadavg()[0])
    print("\n%d rounds (memory rows: one); load average %.1f-%.1f over the rows (%d cores)\n"
          % (a.rounds, min(loads), max(loads), os.cpu_count()))
    print("| operation | quenk | floor | median ratio | spread |")
    print("|---|---|---|---|---|")
    for row, (qa, fb, ratio, spread) in results:
        print("| %s | %s | %s | %s | %s |" % (row.what, qa, fb, ratio, spread))


if __name__ == "__main__":
    main()
