"""The tools that move texts between source files, TRA and TRB files and the
string table: --make-tlk, --trbify and TRB loading, --untraify-d, --traify and
--forceify, on the standard game of the fixture writer."""
import os
import struct

from quenkfix import game, tlk

HEAD = ("[{quenk}] Quenk version 199\n[./chitin.key] 3 BIFFs, 12 resources\n"
        "[./dialog.tlk] 4 string entries\n[./dialogf.tlk] 4 string entries\n"
        "[{quenk}] Using scripting style \"BG\"\n")


def std(folder):
    game.write_standard(folder)


def files(dirs=(), **texts):
    """Each keyword names a file, its last "_" standing for the dot."""
    def write(folder):
        for d in dirs:
            os.makedirs("%s/%s" % (folder, d))
        for name, text in texts.items():
            base, ext = name.rsplit("_", 1)
            data = text if isinstance(text, bytes) else text.encode("latin-1")
            with open("%s/%s.%s" % (folder, base, ext), "wb") as f:
                f.write(data)
    return write


def same(text):
    return text.encode("latin-1")


# TRB layout, written here from its description rather than by the program:
# "QTRB", u32 version 1, u32 count, then per pair an i64 number, a u8 kind
# (0 #N, 1 literal, 2 @N) and an i64 or four u32-length texts.
def trb(pairs, version=1, count=None):
    out = [b"QTRB", struct.pack("<II", version, len(pairs) if count is None else count)]
    for n, kind, value in pairs:
        out.append(struct.pack("<qB", n, kind))
        if kind == 1:
            for t in value:
                b = t.encode("latin-1")
                out.append(struct.pack("<I", len(b)) + b)
        else:
            out.append(struct.pack("<q", value))
    return b"".join(out)


TRB_PAIRS = [(1, 1, ("Hello", "", "Hello", "")), (2, 0, 3),
             (5, 1, ("Goodbye", "BYE01", "Au revoir", "")), (7, 2, 1)]
GOOD_TRB = trb(TRB_PAIRS)

# entries 0 and 5 over two files: 1 to 4 stay empty with flags 7, the later
# file's @5 wins.
MADE_TLK = tlk.tlk([tlk.entry("Zero", flags=7, sound="Z0")] + [tlk.entry("", flags=7)] * 4 +
                   [tlk.entry("Five again", flags=7)])

D_SOURCE = ("BEGIN ~FOO~\nIF ~~ THEN BEGIN s1 SAY ~Hello~ [HI01] ~Salut~\n"
            "  IF ~~ THEN REPLY ~Goodbye~ EXIT\n  IF ~~ THEN REPLY ~Hello~ EXIT\nEND\n")

CASES = [
    # --make-tlk
    dict(name="--make-tlk builds the table from TRA files in command-line order", game=std,
         setup=files(a_tra="@0 = ~Zero~ [Z0]\n@5 = ~Five~\n", b_tra="@5 = ~Five again~\n"),
         args=["--make-tlk", "a.tra", "--make-tlk", "b.tra", "--string", "3", "--tlkout",
               "out.tlk"],
         stdout=HEAD + "[a.tra] parsed\n[a.tra] has 2 translation strings\n"
         "[b.tra] parsed\n[b.tra] has 1 translation strings\nNew TLK will have 6 entries\n"
         "String #3 is ~~ (MALE)\nString #3 is ~Second sword~ (FEMALE)\n"
         "[out.tlk] created, 6 string entries\n",
         files={"out.tlk": MADE_TLK}),
    dict(name="--make-tlk refuses a TRA entry that is not a literal text", game=std,
         setup=files(a_tra="@0 = ~Zero~\n@1 = #3\n"),
         args=["--make-tlk", "a.tra", "--tlkout", "out.tlk"], status=1,
         stdout_has=["[a.tra] has 2 translation strings\n",
                     "\nFATAL ERROR: Failure(\"make_tlk\")\n"],
         files={"out.tlk": None}),
    dict(name="--make-tlk with a missing TRA file ends the run", game=std,
         args=["--make-tlk", "nothere.tra", "--tlkout", "out.tlk"], status=1,
         stdout_has=["FATAL ERROR: "], files={"out.tlk": None}),

    # --trbify and TRB files
    dict(name="--trbify writes the TRA list as a TRB file named after the TRA file", game=std,
         setup=files(a_tra="@1 = ~Hello~\n@2 = #3 @5 = ~Goodbye~ [BYE01] ~Au revoir~\n"),
         args=["--trbify", "a.tra"],
         stdout=HEAD + "[a.tra] parsed\n[a.tra] has 3 translation strings\n",
         files={"a.tra.trb": trb(TRB_PAIRS[:3])}),
    dict(name="--trbify under --out writes into the output folder",
         game=std, setup=files(a_tra="@1 = ~Hello~\n", dirs=["outdir"]),
         args=["--out", "outdir", "--trbify", "a.tra"],
         files={"outdir/a.tra.trb": trb([(1, 1, ("Hello", "", "Hello", ""))]), "a.tra.trb": None}),
    # Read after the TRA list, as the D files are: @N takes its reference from
    # the list and !N text writes the game's string N.
    dict(name="--trbify resolves @N and !N text against the TRA list and the game",
         game=std, setup=files(b_tra="@9 = ~Nine~\n", a_tra="@1 = @9 @2 = !0 ~Zero~\n"),
         args=["b.tra", "--trbify", "a.tra"],
         stdout_has=["You did not specify '--tlkout dialog.tlk', so 1 strings were not saved.\n",
                     "WARNING: 1 SET_STRINGs were executed but no uninstall information was "
                     "created.\n"],
         files={"a.tra.trb": trb([(1, 0, 4), (2, 0, 0)])}),
    dict(name="a TRB file loads as its TRA file would", game=std,
         setup=files(a_trb=GOOD_TRB),
         args=["a.trb", "--testtrans"],
         stdout=HEAD + "[a.trb] has 4 translation strings\n"
         "@1 is #0\n@2 is #3\n@5 is #2\n@7 is #0\n"),
]

# Damaged TRB files: each is refused with the reason, never loaded in part.
for why, data in [("bad header", b"\x84\x95\xa6\xbe"),
                  ("unknown version", trb(TRB_PAIRS, version=2)),
                  ("more entries than the file can hold", trb(TRB_PAIRS, count=1000)),
                  ("truncated", GOOD_TRB[:-3]),
                  ("truncated", trb([(1, 1, ("Hello", "", "", ""))])[:-1] + b"\xff" * 4),
                  ("unknown entry kind", trb([(1, 9, 0)])),
                  ("bytes after the last entry", GOOD_TRB + b"\0")]:
    CASES.append(dict(
        name="a damaged TRB file is refused: " + why, game=std, setup=files(x_trb=data),
        args=["x.trb", "--testtrans"], status=1,
        stdout=HEAD + "\nFATAL ERROR: Failure(\"[x.trb] is not a TRB file this program can "
        "read: %s\")\n" % why))

# Symbol files for BAF text, in the override folder of the standard game.
SCRIPT_IDS = dict(
    override_trigger_ids="IDS V1.0\n0x4023 True()\n",
    override_action_ids="IDS V1.0\n0 NoAction()\n161 DisplayStringHead(O:Object*,I:StrRef*)\n",
    override_object_ids="IDS V1.0\n0 NOTHING\n1 Myself\n")
BAF_SOURCE = ("IF\n  True()\nTHEN\n  RESPONSE #100\n    DisplayStringHead(Myself,~Hello there~)\n"
              "    DisplayStringHead(Myself,~Goodbye~ [GB01])\nEND\n")


def ids_files(**texts):
    """As files, with "override_" standing for the folder."""
    def write(folder):
        os.makedirs(folder + "/override", exist_ok=True)
        for name, text in texts.items():
            rel = name.replace("override_", "override/", 1)
            base, ext = rel.rsplit("_", 1)
            with open("%s/%s.%s" % (folder, base, ext), "wb") as f:
                f.write(text.encode("latin-1"))
    return write


CASES += [
    # --untraify-d
    dict(name="--untraify-d puts the texts back where no digit follows the number", game=std,
         setup=files(a_tra="@1 = ~One~\n@12 = ~Twelve~ [TW12] ~Douze~ [DZ]\n"
                           "@13 = ~Same~ ~Same~\n@14 = ~~ ~Only female~\n",
                     x_d="SAY @12 @123 @1\nREPLY @13 @14\n@120@12"),
         args=["--untraify-d", "x.d", "--untraify-tra", "a.tra"],
         stdout=HEAD + "[a.tra] parsed\n[a.tra] has 4 translation strings\n",
         files={"x.d": same("SAY ~Twelve~ [ TW12 ]  ~Douze~  [ DZ ]  @123 ~One~\n"
                            "REPLY ~Same~  ~Only female~ \n@120@12")}),
    dict(name="--untraify-d quotes a text holding tildes with another delimiter", game=std,
         setup=files(a_tra='@1 = "A ~b~"\n', x_d="SAY @1 ."),
         args=["--untraify-d", "x.d", "--untraify-tra", "a.tra"],
         files={"x.d": same('SAY "A ~b~" .')}),
    dict(name="--untraify-d writes under --out and leaves the D file alone", game=std,
         setup=files(a_tra="@1 = ~One~\n", x_d="SAY @1 .", dirs=["o"]),
         args=["--out", "o", "--untraify-d", "x.d", "--untraify-tra", "a.tra"],
         files={"x.d": same("SAY @1 ."), "o/x.d": same("SAY ~One~ .")}),
    dict(name="--untraify-d refuses a TRA entry that is not a literal text", game=std,
         setup=files(a_tra="@1 = #2\n", x_d="SAY @1 ."),
         args=["--untraify-d", "x.d", "--untraify-tra", "a.tra"], status=1,
         stdout_has=["FATAL ERROR: Failure(\"traify1\")\n"], files={"x.d": same("SAY @1 .")}),

    # --traify
    dict(name="--traify moves a D file's texts into a TRA file and rewrites it in place",
         game=std, setup=files(foo_d=D_SOURCE),
         args=["--traify", "foo.d", "--traify#", "100"],
         stdout=HEAD + "[foo.d] parsed\n[foo.d] parsed for --traify\n",
         files={"foo.tra": same("@100  = ~Hello~ [HI01] ~Salut~\n@101  = ~Goodbye~\n"
                                "@102  = ~Hello~\n"),
                "foo.d": same("BEGIN ~FOO~\nIF ~~ THEN BEGIN s1 SAY @100  \n"
                              "  IF ~~ THEN REPLY @101 EXIT\n"
                              "  IF ~~ THEN REPLY @100 EXIT\nEND\n")}),
    dict(name="--traify quotes a text holding tildes so the TRA file reads back, and numbers "
         "a female text alone without losing it from the source", game=std,
         setup=files(q_d='BEGIN ~FOO~\nIF ~~ THEN BEGIN s1 SAY "A ~quoted~ word"\n'
                         '  IF ~~ THEN REPLY ~~ ~Only female~ EXIT\nEND\n'),
         args=["--traify", "q.d"],
         files={"q.tra": same('@0    = "A ~quoted~ word"\n@1    = ~~ ~Only female~\n'),
                "q.d": same("BEGIN ~FOO~\nIF ~~ THEN BEGIN s1 SAY @0\n"
                            "  IF ~~ THEN REPLY ~~ ~Only female~ EXIT\nEND\n")}),
    dict(name="--traify-comment keeps each text beside its number, also when it recurs",
         game=std, setup=files(foo_d=D_SOURCE),
         args=["--traify", "foo.d", "--traify-comment"],
         files={"foo.tra": same("@0    = ~Hello~ [HI01] ~Salut~\n@1    = ~Goodbye~\n"
                                "@2    = ~Hello~\n"),
                "foo.d": same("BEGIN ~FOO~\nIF ~~ THEN BEGIN s1 SAY @0 /* ~Hello~ */  \n"
                              "  IF ~~ THEN REPLY @1 /* ~Goodbye~ */ EXIT\n"
                              "  IF ~~ THEN REPLY @0 /* ~Hello~ */ EXIT\nEND\n")}),
    dict(name="--traify on a TP2 file replaces every quoted form of the text", game=std,
         setup=files(setup_tp2='BACKUP ~bk~ AUTHOR ~me~\nBEGIN ~Main part~\n'
                               'STRING_SET 3 ~Brand new~\nSTRING_SET 4 "Brand new"\n'),
         args=["--traify", "setup.tp2"],
         stdout_has=["[setup.tp2] parsed for --traify\n"],
         files={"setup.tra": same("@0    = ~Main part~\n@1    = ~Brand new~\n"),
                "setup.tp2": same("BACKUP ~bk~ AUTHOR ~me~\nBEGIN @0\n"
                                  "STRING_SET 3 @1\nSTRING_SET 4 @1\n")}),
    # Only D, TRA and TP2 extensions are dropped from the output names, so a
    # BAF file's outputs sit beside it.
    dict(name="--traify on a BAF file writes x.baf.tra and x.baf.baf, strings unresolved",
         game=std, setup=ids_files(x_baf=BAF_SOURCE, **SCRIPT_IDS),
         args=["--traify", "x.baf", "--tlkout", "dialog.tlk"],
         stdout_has=["[x.baf] parsed for --traify\n"],
         files={"x.baf.tra": same("@0    = ~Hello there~\n@1    = ~Goodbye~ [GB01]\n"),
                "x.baf.baf": same(BAF_SOURCE.replace("~Hello there~", "@0")
                                  .replace("~Goodbye~ [GB01]", "@1 ")),
                "x.baf": same(BAF_SOURCE), "dialog.tlk": tlk.tlk(game.DIALOG)}),
    dict(name="--traify refuses a file of another kind", game=std,
         setup=files(x_tph="x"), args=["--traify", "x.tph"], status=1,
         stdout=HEAD + "ERROR: don't know how to --traify files with extension [TPH]\n"
         "\nFATAL ERROR: Failure(\"TPH\")\n"),
    dict(name="a --traify parse error names the file and leaves it and the TRA file alone",
         game=std, setup=files(bad_d="BEGIN ~FOO~\nIF ~~ THEN BEGIN s1 SAY ~Hi~\n"),
         args=["--traify", "bad.d"], status=1,
         stdout_has=["ERROR: problem tra-ifying file [bad.d]: Parsing.Parse_error\n",
                     "FATAL ERROR: Parsing.Parse_error\n"],
         files={"bad.d": same("BEGIN ~FOO~\nIF ~~ THEN BEGIN s1 SAY ~Hi~\n"), "bad.tra": None}),

    # --forceify
    dict(name="--forceify marks the texts found in dialog.tlk and warns once of the others",
         game=std,
         setup=files(x_d="BEGIN ~FOO~\nIF ~~ THEN BEGIN s1 SAY ~Hello~ ~Hello~\n"
                         "  IF ~~ THEN REPLY ~Missing text~ EXIT\n"
                         "  IF ~~ THEN REPLY ~Goodbye~ [BYE01] ~Au revoir~ EXIT\nEND\n"),
         args=["--forceify", "x.d"],
         stdout=HEAD + "[x.d] parsed\n[x.d] parsed\n"
         "WARNING: cannot find [Missing text] in dialog.tlk: not --forceifying that string\n"
         "BEGIN ~FOO~\nIF ~~ THEN BEGIN s1 SAY !0 ~Hello~ !0 ~Hello~\n"
         "  IF ~~ THEN REPLY ~Missing text~ EXIT\n"
         "  IF ~~ THEN REPLY !2 ~Goodbye~ [BYE01] ~Au revoir~ EXIT\nEND\n"),
    dict(name="--forceify on a TP2 file marks its translatable texts only", game=std,
         setup=files(s_tp2="BACKUP ~bk~ AUTHOR ~me~\nBEGIN ~Hello~\nSTRING_SET 3 \"Hello\"\n"),
         args=["--forceify", "s.tp2"],
         stdout=HEAD + "[s.tp2] parsed\n[s.tp2] parsed\nBACKUP ~bk~ AUTHOR ~me~\n"
         "BEGIN !0 ~Hello~\nSTRING_SET 3 !0 \"Hello\"\n"),
    dict(name="--forceify refuses a file of another kind", game=std,
         setup=files(x_baf="IF True() THEN RESPONSE #100 NoAction() END\n"),
         args=["--forceify", "x.baf"], status=1,
         stdout=HEAD + "ERROR: don't know how to --forceify files with extension [BAF]\n"
         "\nFATAL ERROR: Failure(\"BAF\")\n"),
]
