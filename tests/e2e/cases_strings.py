"""The string-table tools on small games written by the fixture writer:
showing, searching and appending strings, dialog.tlk as TRA text, merging
tables, and the byte and string-table comparisons as TP2 text."""

from e2e_checks import read_tlk
from quenkfix import tlk
from quenkfix.game import Game

V = "[{quenk}] Quenk version 199\n"
STYLE = '[{quenk}] Using scripting style "BG"\n'

# Entry 3 holds every simple delimiter, so it quotes with five tildes; entry 4
# differs between the tables only in its sound.
DIALOG = [tlk.entry("Hello"), tlk.entry("Sword of ~Testing~", sound="SW01"),
          tlk.entry("Goodbye", sound="BYE01"), tlk.entry('a ~b~ "c" %d% sword'),
          tlk.entry("Shout", sound="M1")]
DIALOGF = [tlk.entry("Hello"), tlk.entry("Sword of ~Testing~", sound="SW01"),
           tlk.entry("Au revoir"), tlk.entry('a ~b~ "c" %d% sword'),
           tlk.entry("Shout", sound="F1")]


def head(n=5, female=True):
    text = V + "[./chitin.key] 0 BIFFs, 0 resources\n[./dialog.tlk] %d string entries\n" % n
    if female:
        text += "[./dialogf.tlk] %d string entries\n" % n
    return text + STYLE


def small(folder, female=True):
    g = Game()
    g.dialog = list(DIALOG)
    g.dialogf = list(DIALOGF) if female else None
    g.write(folder)


def male_only(folder):
    small(folder, female=False)


def put(rel, data):
    def write(folder):
        with open(folder + "/" + rel, "wb") as f:
            f.write(data)
    return write


def files(*pairs):
    def write(folder):
        for rel, data in pairs:
            put(rel, data)(folder)
    return write


def tlk_is(entries):
    return lambda b: read_tlk(b) == entries


ENTRIES = [(e[4], e[1]) for e in DIALOG]

TEN = tlk.tlk([tlk.entry("new%d" % i, sound="N%d" % i) for i in range(2)])
LONG = tlk.tlk([tlk.entry("long%d" % i) for i in range(8)])

# Two tables for the comparison: entry 1 differs in its sound only, entry 3 in
# text, entry 2 not at all; the second table is longer.
CMP_A = tlk.tlk([tlk.entry("same"), tlk.entry("Shout", sound="A1"), tlk.entry("kept"),
                 tlk.entry('a ~b~ "c" %d% end'), tlk.entry("last")])
CMP_B = tlk.tlk([tlk.entry("same"), tlk.entry("Shout", sound="B1"), tlk.entry("kept"),
                 tlk.entry("with ~tilde~"), tlk.entry("LAST"), tlk.entry("extra")])
CMP_WARN = "[a.tlk] 5 string entries\n[b.tlk] 6 string entries\n" \
    "WARNING: a.tlk has 5 entries, b.tlk has 6 entries\n"

CASES = [
    # --string
    dict(name="--string shows the newest first, gendered strings twice", game=small,
         args=["--string", "1", "--string", "2"], stderr="",
         stdout=head() + "String #2 is ~Goodbye~ [BYE01] (MALE)\n"
         "String #2 is ~Au revoir~ (FEMALE)\n"
         'String #1 is "Sword of ~Testing~" [SW01]\n'),
    dict(name="--string: a female entry differing only in its sound counts as different",
         game=small, args=["--string", "4"],
         stdout=head() + "String #4 is ~Shout~ [M1] (MALE)\nString #4 is ~Shout~ [F1] (FEMALE)\n"),
    dict(name="--min and --max show their range whatever the --string number", game=small,
         args=["--string", "0", "--min", "2", "--max", "3"],
         stdout=head() + "String #2 is ~Goodbye~ [BYE01] (MALE)\n"
         "String #2 is ~Au revoir~ (FEMALE)\n"
         'String #3 is ~~~~~a ~b~ "c" %d% sword~~~~~\n'),
    dict(name="--max alone starts at 0; --min alone ends at the last string", game=male_only,
         args=["--string", "9", "--max", "1"],
         stdout=head(female=False) + "String #0 is ~Hello~\n"
         'String #1 is "Sword of ~Testing~" [SW01]\n'),
    dict(name="--min alone runs to the last string", game=male_only,
         args=["--string", "9", "--min", "3"],
         stdout=head(female=False) + 'String #3 is ~~~~~a ~b~ "c" %d% sword~~~~~\n'
         "String #4 is ~Shout~ [M1]\n"),
    dict(name="--string past the table", game=small, args=["--string", "9"],
         stdout=head() + "String #9 is <Invalid Strref 9>\n"),
    dict(name="--min without --string shows nothing", game=small, args=["--min", "0"],
         stdout=head()),
    dict(name="--string ignores --out", game=small, args=["--out", "o.txt", "--string", "0"],
         stdout=head() + "String #0 is ~Hello~\n", files={"o.txt": None}),

    # --strfind
    dict(name="--strfind matches any pattern, ignoring case, in index order", game=small,
         args=["--strfind", "SWORD", "--strfind", "^g.*bye$"], stderr="",
         stdout=head() + 'String #1 is "Sword of ~Testing~" [SW01]\n'
         "String #2 is ~Goodbye~ [BYE01]\n"
         'String #3 is ~~~~~a ~b~ "c" %d% sword~~~~~\n'),
    dict(name="--strfind without a match prints nothing", game=small,
         args=["--strfind", "dragon"], stdout=head()),
    dict(name="--strfind: a malformed pattern ends the run", game=small,
         args=["--strfind", "\\(open"], status=1, stdout_has=["\nFATAL ERROR: Failure("]),

    # --traify-tlk
    dict(name="--traify-tlk writes every entry, the female ones where they differ", game=small,
         args=["--traify-tlk"], stderr="",
         stdout=head() + "@0     = ~Hello~\n"
         '@1     = "Sword of ~Testing~" [SW01]\n'
         "@2     = ~Goodbye~ [BYE01] ~Au revoir~\n"
         '@3     = ~~~~~a ~b~ "c" %d% sword~~~~~\n'
         "@4     = ~Shout~ [M1] ~Shout~ [F1]\n"),
    dict(name="--traify-tlk with --strfind: only matches, and the search afterwards prints nothing",
         game=small, args=["--traify-tlk", "--strfind", "sword", "--traify#", "100"],
         stdout=head() + '@101   = "Sword of ~Testing~" [SW01]\n'
         '@103   = ~~~~~a ~b~ "c" %d% sword~~~~~\n'),
    dict(name="--traify-tlk: --min and --max bound it, past the end of the table too",
         game=male_only, args=["--traify-tlk", "--min", "3", "--max", "40"],
         stdout=head(female=False) + '@3     = ~~~~~a ~b~ "c" %d% sword~~~~~\n'
         "@4     = ~Shout~ [M1]\n"),
    dict(name="--traify-tlk goes to --out", game=small,
         args=["--traify-tlk", "--max", "0", "--out", "dialog.tra"], stdout=head(),
         files={"dialog.tra": "@0     = ~Hello~\n"}),

    # --strapp
    dict(name="--strapp: a new text is appended, an existing one keeps its index", game=small,
         args=["--strapp", "Hello", "--strapp", "Brand new", "--tlkout", "out.tlk",
               "--ftlkout", "outf.tlk"],
         stdout_has=["[out.tlk] created, 6 string entries\n"],
         files={"out.tlk": tlk_is(ENTRIES + [("Brand new", "")]),
                "outf.tlk": tlk_is([(e[4], e[1]) for e in DIALOGF] + [("Brand new", "")]),
                "dialog.tlk": tlk_is(ENTRIES)}),
    dict(name="--strapp: the newest text takes the first new index", game=male_only,
         args=["--strapp", "first", "--strapp", "second", "--strapp", "first", "--tlkout",
               "out.tlk"],
         files={"out.tlk": tlk_is(ENTRIES + [("first", ""), ("second", "")])}),
    dict(name="--strapp without --tlkout saves nothing", game=small,
         args=["--strapp", "Brand new", "--strapp", "Other"],
         stdout=head() + "You did not specify '--tlkout dialog.tlk', so 2 strings were not "
         "saved.\n", files={"dialog.tlk": tlk_is(ENTRIES)}),
    dict(name="--strapp of existing texts only leaves the table unchanged", game=small,
         args=["--strapp", "Hello", "--tlkout", "out.tlk"], stdout=head(),
         files={"out.tlk": None}),

    # --tlkmerge
    dict(name="--tlkmerge copies a shorter table over the first entries", game=small,
         setup=put("m.tlk", TEN), args=["--tlkmerge", "m.tlk", "--tlkout", "out.tlk"],
         stdout_has=["[m.tlk] 2 string entries\n", "[out.tlk] created, 5 string entries\n"],
         files={"out.tlk": tlk_is([("new0", "N0"), ("new1", "N1")] + ENTRIES[2:])}),
    dict(name="--tlkmerge: a longer table does not extend dialog.tlk; the last file wins",
         game=small, setup=files(("m.tlk", TEN), ("l.tlk", LONG)),
         args=["--tlkmerge", "l.tlk", "--tlkmerge", "m.tlk", "--tlkout", "out.tlk"],
         stdout_has=["[l.tlk] 8 string entries\n", "[m.tlk] 2 string entries\n"],
         files={"out.tlk": tlk_is([("new0", "N0"), ("new1", "N1"), ("long2", ""),
                                   ("long3", ""), ("long4", "")])}),
    dict(name="--tlkmerge after the new strings: they keep their entries", game=small,
         setup=put("l.tlk", LONG),
         args=["--strapp", "Brand new", "--tlkmerge", "l.tlk", "--tlkout", "out.tlk"],
         files={"out.tlk": tlk_is([("long%d" % i, "") for i in range(6)])}),
    dict(name="--tlkmerge of a missing table ends the run and saves nothing", game=small,
         args=["--tlkmerge", "missing.tlk", "--strapp", "x", "--tlkout", "out.tlk"], status=1,
         stdout_has=["\nFATAL ERROR: "], files={"out.tlk": None}),
    dict(name="--tlkmerge of a damaged table ends the run", game=small,
         setup=put("bad.tlk", TEN[:30]), args=["--tlkmerge", "bad.tlk", "--tlkout", "out.tlk"],
         status=1, stdout_has=["\nFATAL ERROR: "], files={"out.tlk": None}),

    # --cmp-from / --cmp-to
    dict(name="--cmp: identical files give only the comment", game=small,
         setup=files(("a", b"abc"), ("b", b"abc")), args=["--cmp-from", "a", "--cmp-to", "b"],
         stdout=head() + "\t// patches to turn [a] into [b]\n"),
    dict(name="--cmp: each differing byte, NUL and high bytes as they are", game=small,
         setup=files(("a", b"abc\x00d\x01"), ("b", b"abd\x00\xe9\x00")),
         args=["--cmp-from", "a", "--cmp-to", "b", "--out", "patch.tpa"], stdout=head(),
         files={"patch.tpa": b"\t// patches to turn [a] into [b]\n"
                b"\tWRITE_BYTE 0x2 100 // 0x64 == 'd'\n"
                b"\tWRITE_BYTE 0x4 233 // 0xe9 == '\xe9'\n"
                b"\tWRITE_BYTE 0x5 0 // 0x0 == '\x00'\n"}),
    dict(name="--cmp: files of different lengths", game=small,
         setup=files(("a", b"abc"), ("b", b"abcd")),
         args=["--cmp-from", "a", "--cmp-to", "b", "--out", "patch.tpa"],
         stdout=head() + "[a] is 3 bytes while [b] is 4 bytes\n", files={"patch.tpa": None}),
    dict(name="--cmp: a missing file ends the run", game=small, setup=put("a", b"x"),
         args=["--cmp-from", "a", "--cmp-to", "nothere"], status=1,
         stdout_has=["\nFATAL ERROR: "]),
    dict(name="--cmp-from alone does nothing", game=small, args=["--cmp-from", "nothere"],
         stdout=head()),

    # --tlkcmp-from / --tlkcmp-to
    dict(name="--tlkcmp: entries differing in text or sound", game=small,
         setup=files(("a.tlk", CMP_A), ("b.tlk", CMP_B)),
         args=["--tlkcmp-from", "a.tlk", "--tlkcmp-to", "b.tlk"], stderr="",
         stdout=head() + CMP_WARN + "// TP2 File\n\tSTRING_SET 1 @1000001\n"
         "\tSTRING_SET 3 @1000003\n\tSTRING_SET 4 @1000004\n\n// TRA File\n"
         "@1000001 = ~Shout~ [B1]\n@1000003 = \"with ~tilde~\" []\n@1000004 = ~LAST~ []\n"),
    dict(name="--tlkcmp-use-strings quotes the old texts; --min and --max bound the range",
         game=small, setup=files(("a.tlk", CMP_A), ("b.tlk", CMP_B)),
         args=["--tlkcmp-from", "a.tlk", "--tlkcmp-to", "b.tlk", "--tlkcmp-use-strings",
               "--min", "2", "--max", "3", "--out", "cmp.tp2"],
         stdout=head() + CMP_WARN,
         files={"cmp.tp2": "// TP2 File\n\tSTRING_SET ~~~~~a ~b~ \"c\" %d% end~~~~~ @1000003\n"
                "\n// TRA File\n@1000003 = \"with ~tilde~\" []\n"}),
    dict(name="--tlkcmp-use-strings stops at a text it cannot quote, leaving whole lines only",
         game=small,
         setup=files(("a.tlk", tlk.tlk([tlk.entry("Shout"), tlk.entry('x ~ " % y~')])),
                     ("b.tlk", tlk.tlk([tlk.entry("Yell"), tlk.entry("other")]))),
         args=["--tlkcmp-from", "a.tlk", "--tlkcmp-to", "b.tlk", "--tlkcmp-use-strings",
               "--out", "cmp.tp2"], status=1,
         stdout_has=['FATAL ERROR: Failure("cannot put Quenk quotes around x ~ \\" % y~")'],
         files={"cmp.tp2": "// TP2 File\n\tSTRING_SET ~Shout~ @1000000\n"}),
    dict(name="--tlkcmp written over the table it compares reads the table as it was loaded",
         game=small, setup=files(("a.tlk", CMP_A), ("b.tlk", CMP_B)),
         args=["--tlkcmp-from", "a.tlk", "--tlkcmp-to", "b.tlk", "--tlkcmp-use-strings",
               "--out", "b.tlk"],
         stdout=head() + CMP_WARN,
         files={"b.tlk": "// TP2 File\n\tSTRING_SET ~Shout~ @1000001\n"
                "\tSTRING_SET ~~~~~a ~b~ \"c\" %d% end~~~~~ @1000003\n\tSTRING_SET ~last~ @1000004\n"
                "\n// TRA File\n@1000001 = ~Shout~ [B1]\n@1000003 = \"with ~tilde~\" []\n"
                "@1000004 = ~LAST~ []\n"}),
    dict(name="--tlkcmp of the game's own tables, announced as loaded again", game=small,
         args=["--tlkcmp-from", "dialog.tlk", "--tlkcmp-to", "./dialogf.tlk"], stderr="",
         stdout=head() + "[dialog.tlk] 5 string entries\n[./dialogf.tlk] 5 string entries\n"
         "// TP2 File\n\tSTRING_SET 2 @1000002\n\tSTRING_SET 4 @1000004\n\n// TRA File\n"
         "@1000002 = ~Au revoir~ []\n@1000004 = ~Shout~ [F1]\n"),
    dict(name="--tlkcmp of equal tables gives the headings only", game=small,
         setup=files(("a.tlk", CMP_A), ("b.tlk", CMP_A)),
         args=["--tlkcmp-from", "a.tlk", "--tlkcmp-to", "b.tlk", "--max", "99"],
         stdout=head() + "[a.tlk] 5 string entries\n[b.tlk] 5 string entries\n"
         "// TP2 File\n\n// TRA File\n"),
    dict(name="--tlkcmp of a missing table ends the run", game=small, setup=put("a.tlk", CMP_A),
         args=["--tlkcmp-from", "a.tlk", "--tlkcmp-to", "b.tlk"], status=1,
         stdout_has=["\nFATAL ERROR: "], stdout_lacks=["// TP2 File"]),
]
