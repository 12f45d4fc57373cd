"""Kits, spells, projectiles, music, archives and the standard macros, installed
from a TP2 file into a small game and uninstalled again; a kit added to a game
with both weapon tables."""
import os
import re

from e2e_checks import game_files_as_before
from quenkfix import tlk
from quenkfix.game import Game

SPELL = b"SPL V1  " + bytes(range(40))
PRO = b"PRO V1.0" + bytes(8)
SWORD = b"ITM V1  sword" + bytes(20)
CLAB = b"2DA V1.0\r\n****\r\n  1\r\nABILITY1 AP_X\r\n"

TP2 = r"""BACKUP ~mymod/backup~
AUTHOR ~me~
LOAD qj#factorial

BEGIN ~Content~
OUTER_SPRINT which ~spell~
ADD_SPELL ~mymod/%which%.spl~ 2 1 ~WIZ_NEW~
ADD_PROJECTILE ~mymod/foo.pro~
ADD_MUSIC ~MyTheme~ ~mymod/MyTheme.mus~
OUTER_SET qj#factorial_index = 5
OUTER_SET qj#factorial_result = 1
OUTER_PATCH ~~ BEGIN LAUNCH_PATCH_MACRO qj#factorial END
PRINT ~spell %WIZ_NEW% projectile %foo% music %MyTheme% factorial %qj#factorial_result%~

BEGIN ~Kit~
ADD_KIT ~MYKIT~ ~MYKIT 1 1~ ~MYKIT 1 2 3~ ~MYKIT 9~ ~MYKIT 0~ ~MYKIT 1~ ~MYKIT 2~
  ~MYKIT 3~ ~MYKIT 4~ ~mymod/kits/clabmy.2da~ ~T1~ ~0x4000 4~ ~Ftr~ ~$ 1 2~
  SAY ~my kit~ SAY ~My Kit~ SAY ~A kit of mine~
PRINT ~kit %MYKIT%~

BEGIN ~Archive~
MAKE_BIFF ~mybif~ BEGIN ~mymod/biff~ ~.*\.itm~ END
"""


def squeezed(b):
    """Runs of blanks as one, line ends as line feeds."""
    return re.sub(b" +", b" ", b.replace(b"\r\n", b"\n"))


def build():
    g = Game()
    spells = g.archive("data\\spells.bif")
    spells.add("SPWI101", "SPL", SPELL)
    g.dialog = [tlk.entry("Hello")]
    g.override["override/SPELL.IDS"] = "IDS V1.0\r\n2101 WIZARD_ONE\r\n"
    g.override["override/SPWI102.SPL"] = SPELL
    g.override["override/PROJECTL.IDS"] = "IDS V1.0\n209 ARROW\n210 FIREBALL\n"
    g.override["override/SONGLIST.2DA"] = "2DA V1.0\n*\n  NAME FILE\n0 No_music ****\n12 Theme t.mus\n"
    g.files["music/t.mus"] = b"t\r\n"
    g.files["mymod/spell.spl"] = SPELL
    g.files["mymod/foo.pro"] = PRO
    g.files["mymod/MyTheme.mus"] = b"MyTheme\r\n"
    g.files["mymod/biff/SWORD.ITM"] = SWORD
    g.files["mymod/biff/readme.txt"] = b"not packed"
    # The kit tables; LUABBR.2DA and 25STWEAP.2DA are missing, as they may be.
    for table, row in [("CLASWEAP", "A B"), ("ABCLASRQ", "STR"), ("ABCLSMOD", "STR"),
                       ("ABDCDSRQ", "STR"), ("ABDCSCRQ", "STR"), ("ALIGNMNT", "LG"),
                       ("DUALCLAS", "FIGHTER")]:
        g.override["override/%s.2DA" % table] = "2DA V1.0\r\n*\r\n  %s\r\nFERALAN 1\r\n" % row
    g.override["override/KITLIST.2DA"] = (
        "2DA V1.0\r\n*\r\n  ROWNAME LOWER MIXED HELP KIT UNUSABLE\r\n"
        "30  STALKER 4 5 6 STALK 0x0 17\r\n")
    g.override["override/WEAPPROF.2DA"] = (
        "2DA V1.0\r\n*\r\n  ID A B\r\nLS 89 0 0\r\nSS 90 1 1\r\nBS 91 2 2\r\n")
    g.override["override/KIT.IDS"] = "IDS V1.0\r\n0x401e STALKER\r\n"
    g.override["override/T1.2DA"] = "2DA V1.0\r\n*\r\n  KIT\r\n4  29\r\n"
    g.files["mymod/kits/clabmy.2da"] = CLAB
    g.files["setup-mymod.tp2"] = TP2
    return g


def game(folder):
    build().write(folder)


def script(folder):
    with open(os.path.join(folder, "s.txt"), "wb") as f:
        f.write(b"setup-mymod.tp2 0 I 0 1 2\nsetup-mymod.tp2 0 U 0 1 2\n")


ORIGINAL = build()


def misspelt(folder):
    g = Game()
    g.dialog = [tlk.entry("Hello")]
    g.files["setup-x.tp2"] = ("BACKUP ~x/backup~\nAUTHOR ~me~\nLOAD qj#factorial qj#factorail\n"
                              "BEGIN ~One~\nPRINT ~never~\n")
    g.write(folder)


# Both weapon tables present, their first header words different.
WEAPON_TABLES_TP2 = """BACKUP ~mod/backup~
AUTHOR ~me~
BEGIN ~Kit~
ADD_KIT ~MYKIT~ ~MYKIT 1 1~ ~MYKIT 1 2 3~ ~MYKIT 9~ ~MYKIT 0~ ~MYKIT 1~ ~MYKIT 2~
  ~MYKIT 3~ ~MYKIT 4~ ~mod/clabmy.2da~ ~~ ~0x4000 4~ ~Ftr~ ~7 8 9~
  SAY ~my kit~ SAY ~My Kit~ SAY ~A kit of mine~
"""


def weapon_tables_game(folder):
    g = Game()
    g.dialog = [tlk.entry("Hello")]
    for table in ["CLASWEAP", "ABCLASRQ", "ABCLSMOD", "ABDCDSRQ", "ABDCSCRQ", "ALIGNMNT",
                  "DUALCLAS", "LUABBR"]:
        g.override["override/%s.2DA" % table] = "2DA V1.0\r\n*\r\n  X\r\nFERALAN 1\r\n"
    g.override["override/KITLIST.2DA"] = (
        "2DA V1.0\r\n*\r\n  ROWNAME LOWER MIXED HELP KIT UNUSABLE\r\n"
        "30  STALKER 4 5 6 STALK 0x0 17\r\n")
    g.override["override/WEAPPROF.2DA"] = (
        "2DA V1.0\r\n*\r\n  ID A B\r\nLS 89 0 0\r\nSS 90 1 1\r\nBS 91 2 2\r\n")
    g.override["override/25STWEAP.2DA"] = (
        "2DA V1.0\r\n*\r\n  BOW SLING\r\nA 1 2\r\nB 3 4\r\nC 5 6\r\n")
    g.override["override/KIT.IDS"] = "IDS V1.0\r\n0x401e STALKER\r\n"
    g.files["mod/clabmy.2da"] = "2DA V1.0\r\n****\r\n  1\r\nABILITY1 AP_X\r\n"
    g.files["setup-mod.tp2"] = WEAPON_TABLES_TP2
    g.write(folder)


def weapon_tables_script(folder):
    with open(os.path.join(folder, "s.txt"), "wb") as f:
        f.write(b"setup-mod.tp2 0 I 0\nsetup-mod.tp2 0 U 0\n")


CASES = [
    dict(name="spells, projectiles, music and a kit take the next numbers; the archive joins the KEY",
         game=game, args=["--yes", "setup-mymod.tp2"],
         stdout_has=["\nInstalling [Content]\nAdding spell WIZ_NEW\n", "Added spell WIZ_NEW\n",
                     "Adding projectile file mymod/foo.pro ...\n",
                     "Added projectile file mymod/foo.pro\n", "Adding MyTheme Music ...\n",
                     "Added MyTheme Music\n",
                     "\nspell 2103 projectile 212 music 13 factorial 120\n",
                     "\nInstalling [Kit]\nAdding MYKIT Kit ...\n",
                     "[25STWEAP.2DA]: empty or does not exist\n", "Added MYKIT Kit\n",
                     "\nkit 31\n", "\nInstalling [Archive]\n",
                     "[data/mybif.bif] will contain 1 resources totalling 33 bytes\n",
                     "[chitin.key] 2 BIFFs, 2 resources\n",
                     "SUCCESSFULLY INSTALLED [Archive]\n", "SUCCESSFULLY INSTALLED [Content]\n"],
         files={
             "override/SPELL.IDS": b"IDS V1.0\r\n2101 WIZARD_ONE\r\n2103 WIZ_NEW\r\n",
             "override/SPWI103.SPL": SPELL,
             "override/PROJECTL.IDS": b"IDS V1.0\r\n209 ARROW\r\n210 FIREBALL\r\n211 foo\r\n",
             "override/foo.pro": PRO,
             "music/MyTheme.mus": b"MyTheme\r\n",
             "override/MyTheme.mus": None,
             "data/mybif.bif": lambda b: b.startswith(b"BIFFV1  ") and SWORD in b,
             "chitin.key": lambda b: b"data\\mybif.bif" in b and b"SWORD\0\0\0" in b.upper(),
             "override/KIT.IDS": b"IDS V1.0\r\n0x401e STALKER\r\n0x401f MYKIT\r\n",
             "override/T1.2DA": b"2DA V1.0\r\n*\r\n  KIT\r\n4  29\r\n5  31\r\n",
             "override/ABDCDSRQ.2DA": lambda b: b.endswith(b"MYKIT 1\r\n"),
             "override/ALIGNMNT.2DA": lambda b: b.endswith(b"MYKIT 3\r\n"),
             "override/DUALCLAS.2DA": lambda b: b.endswith(b"MYKIT 4\r\n"),
             "override/CLABMY.2DA": CLAB,
             # Rewritten with aligned cells by the header passes.
             "override/KITLIST.2DA":
                 lambda b: b"\n31 MYKIT 1 2 3 CLABMY 3 0x4000 4 \n" in squeezed(b),
             "override/WEAPPROF.2DA":
                 lambda b: b"\n ID A B MYKIT \nLS 89 0 0 1 \n" in squeezed(b),
             "mymod/backup/2/CHITIN.KEY": ORIGINAL.key_bytes(),
         }),
    dict(name="uninstalling puts back every table, the KEY, and removes what was added",
         game=game, setup=script, args=["--process-script", "s.txt"],
         stdout_has=["\nspell 2103 projectile 212 music 13 factorial 120\n",
                     "SUCCESSFULLY REMOVED [Archive] (component #2)\n"],
         files={
             "override/SPELL.IDS": ORIGINAL.override["override/SPELL.IDS"].encode(),
             "override/PROJECTL.IDS": ORIGINAL.override["override/PROJECTL.IDS"].encode(),
             "override/SONGLIST.2DA": ORIGINAL.override["override/SONGLIST.2DA"].encode(),
             "override/KITLIST.2DA": ORIGINAL.override["override/KITLIST.2DA"].encode(),
             "override/WEAPPROF.2DA": ORIGINAL.override["override/WEAPPROF.2DA"].encode(),
             "override/KIT.IDS": ORIGINAL.override["override/KIT.IDS"].encode(),
             "override/CLABMY.2DA": None,
             "override/LUABBR.2DA": None,
             "override/SPWI103.SPL": None,
             "override/foo.pro": None,
             "music/MyTheme.mus": None,
             "data/mybif.bif": None,
             "chitin.key": ORIGINAL.key_bytes(),
         }),
    dict(name="a misspelt standard macro fails the component before any of its actions",
         game=misspelt, args=["--yes", "setup-x.tp2"], status=1,
         stdout_has=["\nInstalling [One]\n\nERROR Installing [One], rolling back",
                     'ERROR: Failure("Unknown standard macro: -qj#factorail-")\n',
                     "Automatically Skipping [One] because of error.\n"],
         stdout_lacks=["never"]),
    dict(name="ADD_KIT leaves each weapon table with its own header line, one blank lead",
         game=weapon_tables_game, args=["--yes", "setup-mod.tp2"],
         stdout_has=["Added MYKIT Kit\n", "SUCCESSFULLY INSTALLED [Kit]\n"],
         files={"override/WEAPPROF.2DA":
                    lambda b: squeezed(b).startswith(b"2DA V1.0 \n* \n ID A B MYKIT \nLS 89 "),
                "override/25STWEAP.2DA":
                    lambda b: b"\n BOW SLING MYKIT \nA 1 2 7 \n" in squeezed(b)}),
    dict(name="... and uninstalling the kit gives every table back",
         game=weapon_tables_game, setup=weapon_tables_script, args=["--process-script", "s.txt"],
         stdout_has=["Added MYKIT Kit\n", "SUCCESSFULLY REMOVED [Kit]"],
         check=game_files_as_before(weapon_tables_game)),
]
