"""Translation files loaded by the run: --transin and .tra arguments into the
current translation table, checked with --testtrans on the standard game; and
a TP2 file's AUTO_TRA texts used by the D file it compiles, installed and
uninstalled again."""
import os

from e2e_checks import both, game_files_as_before
from e2e_checks import files as files_of
from quenkfix import game, sample

HEAD = ("[{quenk}] Quenk version 199\n[./chitin.key] 3 BIFFs, 12 resources\n"
        "[./dialog.tlk] 4 string entries\n[./dialogf.tlk] 4 string entries\n"
        "[{quenk}] Using scripting style \"BG\"\n")


def std(folder):
    game.write_standard(folder)


def files(**texts):
    def write(folder):
        for name, text in texts.items():
            with open("%s/%s" % (folder, name.replace("_", ".")), "w", newline="") as f:
                f.write(text)
    return write


def sample_with(*pairs):
    return both(sample.write, files_of(*pairs))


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


CASES = [
    dict(name="TRA files load in command-line order; @N reads the table in force before its file",
         game=std,
         setup=files(a_tra="// comment\n@1 = ~Hello~\n@2 = #3 @3 = ~New text~\n"
                           "@5 = ~Goodbye~ [BYE01] ~Au revoir~\n",
                     b_tra="@4 = @1\r\n"),
         args=["--transin", "a.tra", "b.tra", "--testtrans", "missing.tra"],
         stdout=HEAD + "[a.tra] parsed\n[a.tra] has 4 translation strings\n"
         "[b.tra] parsed\n[b.tra] has 1 translation strings\n"
         "@1 is #0\n@2 is #3\n@4 is #0\n@5 is #2\n"
         "You did not specify '--tlkout dialog.tlk', so 1 strings were not saved.\n"),
    dict(name="a forced string in a TRA file overwrites the game's string",
         game=std, setup=files(f_tra="@6 = !1 ~Blade~\n"),
         args=["--transin", "f.tra", "--testtrans", "--tlkout", "out.tlk"],
         stdout_has=["[f.tra] has 1 translation strings\n", "@6 is #1\n",
                     "[out.tlk] created, 4 string entries\n"],
         files={"out.tlk": lambda b: b"Blade" in b and b"Sword of Testing" not in b}),
    dict(name="a missing translation of an @N value ends the run", game=std,
         setup=files(b_tra="@4 = @1\n"), args=["b.tra"], status=1,
         stdout_has=["ERROR: No translation provided for @1\n",
                     "[b.tra]  ERROR at line 1 column 5-6\nNear Text: @1\n\tNot_found\n",
                     "ERROR: parsing [b.tra]: Not_found\n", "\nFATAL ERROR: Not_found\n"]),
    dict(name="a TRA syntax error is located and ends the run", game=std,
         setup=files(c_tra="@1 = ~a~\n@2 ~b~\n"), args=["c.tra"], status=1,
         stdout_has=["[c.tra] PARSE ERROR at line 2 column 4-6\nNear Text: ~b~\n\tsyntax error\n",
                     "ERROR: parsing [c.tra]: Parsing.Parse_error\n"]),
    dict(name="a TRB file that is not one this program wrote is refused", game=std,
         setup=files(x_trb="\x84\x95\xa6\xbe"), args=["x.trb", "--testtrans"], status=1,
         stdout=HEAD + "\nFATAL ERROR: Failure(\"[x.trb] is not a TRB file this program can "
         "read: bad header\")\n"),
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
