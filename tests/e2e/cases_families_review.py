"""Script, dialogue, text-table and string actions installed from a TP2 file
into the sample game and uninstalled again: the cases that once went wrong."""
import os
import re
import tempfile

from quenkfix import sample, tlk
from quenkfix.game import Game


def sample_with(*pairs):
    def game(folder):
        sample.write(folder)
        for rel, text in pairs:
            path = os.path.join(folder, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(text.encode("latin-1"))
    return game


TP2_HEAD = "BACKUP ~mod/backup~\nAUTHOR ~me~\n"

# A TRA text that is another @N of the same file stays a reference until the
# dialogue uses it.
AUTO_TRA = sample_with(
    ("setup-mod.tp2", TP2_HEAD + "AUTO_TRA ~mod/%s~\n"
     "LANGUAGE ~English~ ~english~ ~mod/english/setup.tra~\n"
     "BEGIN ~Talk~\nCOMPILE ~mod/guard.d~\n"),
    ("mod/english/setup.tra", "@9 = ~nine~\n"),
    ("mod/english/guard.tra", "@1 = @2\n@2 = ~A reply from the tra~\n"),
    ("mod/guard.d", "EXTEND_BOTTOM SAMPLEGU 1 IF ~~ THEN REPLY @1 EXIT END\n"),
)


def uninstall_script(folder):
    with open(os.path.join(folder, "s.txt"), "wb") as f:
        f.write(b"setup-mod.tp2 0 I 0\nsetup-mod.tp2 0 U 0\n")


def game_files_as_before(game):
    """A check that every file of the sample game is back as it was."""
    def check(folder, result):
        before = {}
        with tempfile.TemporaryDirectory() as ref:
            game(ref)
            for root, _, names in os.walk(ref):
                for n in names:
                    p = os.path.join(root, n)
                    with open(p, "rb") as f:
                        before[os.path.relpath(p, ref)] = f.read()
        for rel, data in before.items():
            with open(os.path.join(folder, rel), "rb") as f:
                assert f.read() == data, rel
        for root, _, names in os.walk(os.path.join(folder, "override")):
            for n in names:
                rel = os.path.relpath(os.path.join(root, n), folder)
                assert rel in before, "left behind: " + rel
    return check


# Both weapon tables present, their first header words different.
KIT_TP2 = TP2_HEAD + """BEGIN ~Kit~
ADD_KIT ~MYKIT~ ~MYKIT 1 1~ ~MYKIT 1 2 3~ ~MYKIT 9~ ~MYKIT 0~ ~MYKIT 1~ ~MYKIT 2~
  ~MYKIT 3~ ~MYKIT 4~ ~mod/clabmy.2da~ ~~ ~0x4000 4~ ~Ftr~ ~7 8 9~
  SAY ~my kit~ SAY ~My Kit~ SAY ~A kit of mine~
"""


def kit_game(folder):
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
    g.files["setup-mod.tp2"] = KIT_TP2
    g.write(folder)


def squeezed(b):
    """Runs of blanks as one, line ends as line feeds."""
    return re.sub(b" +", b" ", b.replace(b"\r\n", b"\n"))


CASES = [
    dict(name="an AUTO_TRA text naming another text of its file resolves when the D file uses it",
         game=AUTO_TRA, args=["--yes", "setup-mod.tp2", "--tlkout", "dialog.tlk"],
         stdout_has=["Compiling 1 dialogue file ...\n", "[SAMPLEGU.DLG] saved",
                     "SUCCESSFULLY INSTALLED [Talk]\n"],
         stdout_lacks=["ERROR"],
         files={"dialog.tlk": lambda b: b"A reply from the tra" in b,
                "override/SAMPLEGU.dlg": lambda b: b.startswith(b"DLG V1.0")}),
    dict(name="... and uninstalling it gives the game back as it was",
         game=AUTO_TRA, setup=uninstall_script,
         args=["--process-script", "s.txt"],
         stdout_has=["\nInstalling [Talk]\n", "SUCCESSFULLY REMOVED [Talk]"],
         check=game_files_as_before(AUTO_TRA)),
    dict(name="ADD_KIT leaves each weapon table with its own header line, one blank lead",
         game=kit_game, args=["--yes", "setup-mod.tp2"],
         stdout_has=["Added MYKIT Kit\n", "SUCCESSFULLY INSTALLED [Kit]\n"],
         files={"override/WEAPPROF.2DA":
                    lambda b: squeezed(b).startswith(b"2DA V1.0 \n* \n ID A B MYKIT \nLS 89 "),
                "override/25STWEAP.2DA":
                    lambda b: b"\n BOW SLING MYKIT \nA 1 2 7 \n" in squeezed(b)}),
    dict(name="... and uninstalling the kit gives every table back",
         game=kit_game, setup=uninstall_script, args=["--process-script", "s.txt"],
         stdout_has=["Added MYKIT Kit\n", "SUCCESSFULLY REMOVED [Kit]"],
         check=game_files_as_before(kit_game)),
]
