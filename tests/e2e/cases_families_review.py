"""Script, dialogue, text-table and string actions installed from a TP2 file
into the sample game and uninstalled again: the cases that once went wrong."""
import os
import tempfile

from quenkfix import sample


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
]
