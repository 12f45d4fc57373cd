"""Translation files loaded by the run: --transin and .tra arguments into the
current translation table, checked with --testtrans on the standard game."""
from quenkfix import game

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
]
