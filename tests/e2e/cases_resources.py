"""The loaded game and the archive tools, on whole game folders written by the
fixture writer: finding the game in any letter case, listings, searches,
extraction from every archive form, building and removing archives, the string
tables saved at the end, and damaged files."""
import os
import struct
import subprocess

from quenkfix import game, tlk
from quenkfix.game import Game

V = "[{quenk}] Quenk version 199\n"
STD_LOAD = ("[./chitin.key] 3 BIFFs, 12 resources\n[./dialog.tlk] 4 string entries\n"
            "[./dialogf.tlk] 4 string entries\n")


# A flag that changes nothing, so that a run without other words is no prompt.
NOOP = ["--noautoupdate"]


def style(name="BG"):
    return '[{quenk}] Using scripting style "%s"\n' % name


STD_HEAD = V + STD_LOAD + style()
STD = dict(game.standard().resources())


def std(folder):
    game.write_standard(folder)


def variant(change):
    """A game writer: the standard game after change(g)."""
    def write(folder):
        g = game.standard()
        change(g)
        g.write(folder)
    return write


def mixed_case(g):
    g.key_name = "Chitin.KEY"
    g.dialog_name = "DIALOG.TLK"
    g.dialogf_name = "DialogF.Tlk"
    g.archives[0].disk = "Data/ITEMS.BIF"
    g.archives[1].disk = "Data/Areas.Bif"
    g.archives[2].disk = "Data/EXTRA.CBF"
    g.override = {"OverRide/SW2H01.itm": game.OVERRIDE_ITEM}
    g.files = {"Cache/DATA/.keep": b""}


def run_quenk(folder, proc, *args):
    """quenk run again in the case's folder, after the case's own run."""
    return subprocess.run([proc.args[0]] + list(args), cwd=folder, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60).stdout.decode("latin-1")


def listing_is(expected):
    def check(folder, proc):
        out = run_quenk(folder, proc, "--list-files")
        got = out.split(style(), 1)[1].splitlines() if style() in out else out.splitlines()
        got = [line for line in got if "." in line and not line.startswith("[")]
        assert got == expected, got
    return check


def no_temporaries(folder, proc):
    for root, _, names in os.walk(folder):
        for n in names:
            assert not n.startswith(".quenk-tmp"), os.path.join(root, n)


def only_one_key(folder, proc):
    names = [n for n in os.listdir(folder) if n.lower() == "chitin.key"]
    assert names == ["Chitin.KEY"], names
    no_temporaries(folder, proc)


def is_tlk_of(n, texts=None):
    def check(b):
        if b[:8] != b"TLK V1  " or struct.unpack_from("<I", b, 10)[0] != n:
            return False
        if texts is None:
            return True
        s = struct.unpack_from("<I", b, 14)[0]
        got = []
        for i in range(n):
            off, ln = struct.unpack_from("<II", b, 18 + 26 * i + 18)
            got.append(b[s + off:s + off + ln].decode("latin-1"))
        return got == texts
    return check


def ten_and_twelve(folder):
    g = game.standard()
    g.dialog = [tlk.entry("m%d" % i) for i in range(10)]
    g.dialogf = [tlk.entry("f%d" % i) for i in range(12)]
    g.write(folder)


def cd_game(folder):
    g = game.standard()
    g.archives[0].disk = "CD2/data/items.bif"
    g.archives[2].disk = "CD2/data/extra.cbf"
    g.files["baldur.ini"] = "[Alias]\r\nCD1:=C:\\Games\\BG\\CD1\\;\r\nCD2:=C:\\Games\\BG\\CD2\\\r\n"
    g.write(folder)


def make_biff_folder(folder):
    std(folder)
    os.makedirs(os.path.join(folder, "mymod", "sub"))
    for name, data in (("newitem.itm", b"ITM V1  new"), ("sw1h01.itm", b"ITM V1  replaced"),
                       ("note.zzz", b"unknown type"), ("empty.bcs", b"")):
        with open(os.path.join(folder, "mymod", name), "wb") as f:
            f.write(data)


def make_biff_folder_only(folder):
    os.makedirs(os.path.join(folder, "mymod"))
    with open(os.path.join(folder, "mymod", "newitem.itm"), "wb") as f:
        f.write(b"ITM V1  new")


def truncate(rel, n):
    def change(folder):
        std(folder)
        path = os.path.join(folder, rel)
        with open(path, "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(data[:n])
    return change


def two_games(folder):
    std(folder)
    other = Game()
    other.archive("data\\other.bif").add("OTHER", "ITM", b"ITM V1  other")
    other.dialog = [tlk.entry("other")]
    other.write(os.path.join(folder, "second"))
    os.makedirs(os.path.join(folder, "empty"))


def style_game(resource):
    def write(folder):
        g = game.standard()
        g.archives[0].add(resource, "IDS", "IDS V1.0\r\n")
        g.write(folder)
    return write


EXTRACTED = {name: STD[name] for name in
             ("SW1H01.ITM", "SW1H02.ITM", "SW1H03.ITM", "AR0100.ARE", "AR0100.TIS",
              "PLAYER.DLG", "CBFITEM.ITM")}

CASES = [
    # Listings.
    dict(name="--list-biffs and --list-files list the KEY", game=std,
         args=["--list-biffs", "--list-files"], stderr="",
         stdout=STD_HEAD +
         "[DATA\\ITEMS.BIF]\t     1152 bytes,   1 locations\n"
         "[DATA\\AREAS.BIF]\t    11929 bytes,   1 locations\n"
         "[DATA\\EXTRA.BIF]\t       94 bytes,   1 locations\n"
         "SW1H01.ITM\nSW1H02.ITM\nSW1H03.ITM\nSW2H01.ITM\nBALDUR.BCS\nAR0100.ARE\nPLAYER.DLG\n"
         "GENDER.IDS\nKITLIST.2DA\nPLAIN.IDS\nAR0100.TIS\nCBFITEM.ITM\n"),
    dict(name="--biff lists the named archives in any case, newest first", game=std,
         args=["--biff", "data\\extra.bif", "--biff", "DATA\\AREAS.BIF"],
         stdout=STD_HEAD +
         "[DATA\\AREAS.BIF] contains   AR0100.ARE at index 0\n"
         "[DATA\\AREAS.BIF] contains   PLAYER.DLG at index 1\n"
         "[DATA\\AREAS.BIF] contains   GENDER.IDS at index 2\n"
         "[DATA\\AREAS.BIF] contains  KITLIST.2DA at index 3\n"
         "[DATA\\AREAS.BIF] contains    PLAIN.IDS at index 4\n"
         "[DATA\\AREAS.BIF] contains   AR0100.TIS at index 1\n"
         "[DATA\\EXTRA.BIF] contains  CBFITEM.ITM at index 0\n"),
    dict(name="--nogame loads the empty game", args=["--nogame", "--list-biffs", "--list-files"],
         stdout=V + style(), stderr=""),
    dict(name="--script-style replaces the game's style", game=std,
         args=["--script-style", "iwd2"], stdout=V + STD_LOAD + style("IWD2")),
    dict(name="the style comes from the KEY: SUBRACE.IDS is IWD2", game=style_game("SUBRACE"),
         args=NOOP,
         stdout_has=[style("IWD2")]),
    dict(name="BONES.IDS is PST", game=style_game("BONES"), args=NOOP, stdout_has=[style("PST")]),
    dict(name="CLOWNRAN.IDS is IWD1", game=style_game("CLOWNRAN"), args=NOOP, stdout_has=[style("IWD1")]),

    # Finding the game.
    dict(name="a game folder in mixed case is found and read whole", game=variant(mixed_case),
         args=["--biff-get-list", "sw", "ar0100", "cbfitem", "--biff-type", "itm",
               "--biff-str", "needle"],
         stdout_has=["[./Chitin.KEY] 3 BIFFs, 12 resources\n",
                     "[./DIALOG.TLK] 4 string entries\n", "[./DialogF.Tlk] 4 string entries\n",
                     "[./Data/ITEMS.BIF] 1152 bytes, 5 files, 0 tilesets\n",
                     "  SW2H01.ITM in [DATA\\ITEMS.BIF] matches\n",
                     "[./Data/EXTRA.CBF] decompressed bif file 94 bytes\n",
                     "[./Cache/DATA/EXTRA.BIF] 94 bytes, 1 files, 0 tilesets\n",
                     "[./Data/Areas.Bif] 14234 bytes (compressed), 5 files, 1 tilesets\n",
                     "[./SW1H01.ITM] created from [./DATA/ITEMS.BIF]\n"],
         files=dict({k: v for k, v in EXTRACTED.items() if k != "PLAYER.DLG"},
                    **{"Cache/DATA/EXTRA.BIF": None}), check=no_temporaries),
    dict(name="--game folders: the last named comes first", game=two_games,
         args=["--game", "empty", "--game", "second", "--list-files"],
         stdout=V + "[second/chitin.key] 1 BIFFs, 1 resources\n"
         "[second/dialog.tlk] 1 string entries\n" + style() + "OTHER.ITM\n"),
    dict(name="no chitin.key in any folder", setup=lambda d: open(d + "/chitin.key.bak", "w"),
         args=["--game", "elsewhere"], status=1,
         stdout=V + "\nERROR: Unable to find CHITIN.KEY in:\n\telsewhere\n\t.\n"
         "\nFATAL ERROR: Failure(\"Unable to find CHITIN.KEY: run me in an Infinity Engine game "
         "directory\")\n"),
    dict(name="no dialog.tlk", game=variant(lambda g: setattr(g, "dialog", None)), status=1,
         args=NOOP,
         stdout=V + "[./chitin.key] 3 BIFFs, 12 resources\n"
         "\nERROR: Unable to find DIALOG.TLK in:\n\t./dialog.tlk\n"
         "\nPlease run this program in your Infinity Engine game directory.\n"
         "\nFATAL ERROR: Failure(\"Unable to find DIALOG.TLK\")\n"),
    dict(name="dialogf.tlk is optional, and a backup copy of it is not taken for it",
         game=variant(lambda g: (setattr(g, "dialogf_name", "dialogf.tlk.old"))), args=NOOP,
         stdout=V + "[./chitin.key] 3 BIFFs, 12 resources\n[./dialog.tlk] 4 string entries\n"
         + style()),
    dict(name="--tlkin and --ftlkin name the tables", game=std,
         setup=lambda d: open(d + "/other.tlk", "wb").write(tlk.tlk([tlk.entry("x")] * 4)),
         args=["--tlkin", "OTHER.TLK", "--ftlkin", "dialog.tlk"],
         stdout_has=["[other.tlk] 4 string entries\n", "[dialog.tlk] 4 string entries\n"]),
    dict(name="CD folders from the game's .INI and the CD folders of the game", game=cd_game,
         args=["--log", "q.log", "--biff-get-list", "sw1h01", "cbfitem"],
         stdout_has=["[CD2/data/extra.cbf] decompressed bif file 94 bytes\n",
                     "[./SW1H01.ITM] created from [./DATA/ITEMS.BIF]\n"],
         files={"SW1H01.ITM": STD["SW1H01.ITM"], "CBFITEM.ITM": STD["CBFITEM.ITM"],
                "q.log": lambda b: b"Possible HD/CD Path: [CD1]\nPossible HD/CD Path: [CD1]\n"
                b"Possible HD/CD Path: [CD2]\n" in b
                and b"BIFF may be in hard-drive CD-path [CD2/data/items.bif]\n"
                b"[CD2/data/items.bif] 1152 bytes, 5 files, 0 tilesets\n" in b}),

    # Extraction.
    dict(name="--biff-get matches at the start: plain, compressed, CBF and tilesets", game=std,
         args=["--biff-get-list", "sw1h0", "AR0100", "player.dlg", "cbf"],
         stdout=STD_HEAD +
         "[./data/extra.cbf] decompressed bif file 94 bytes\n"
         "[./cache/data/EXTRA.BIF] 94 bytes, 1 files, 0 tilesets\n"
         "[./CBFITEM.ITM] created from [./DATA/EXTRA.BIF]\n"
         "[./data/areas.bif] 14234 bytes (compressed), 5 files, 1 tilesets\n"
         "[./PLAYER.DLG] created from [./DATA/AREAS.BIF]\n"
         "[./AR0100.ARE] created from [./DATA/AREAS.BIF]\n"
         "[./AR0100.TIS] created from [./DATA/AREAS.BIF]\n"
         "[./data/items.bif] 1152 bytes, 5 files, 0 tilesets\n"
         "[./SW1H01.ITM] created from [./DATA/ITEMS.BIF]\n"
         "[./SW1H02.ITM] created from [./DATA/ITEMS.BIF]\n"
         "[./SW1H03.ITM] created from [./DATA/ITEMS.BIF]\n",
         files=dict(EXTRACTED, **{"cache/data/EXTRA.BIF": None, "SW2H01.ITM": None}),
         check=no_temporaries),
    dict(name="obfuscated IDS and 2DA resources are written decoded", game=std,
         args=["--biff-get-list", "gender", "kitlist", "plain.ids"],
         files={"GENDER.IDS": game.IDS_TEXT, "KITLIST.2DA": game.TWODA_TEXT,
                "PLAIN.IDS": game.IDS_TEXT}),
    dict(name="--biff-get ignores the override folder and writes into the --out folder",
         game=std, setup=lambda d: os.mkdir(d + "/out"),
         args=["--out", "out", "--biff-get", "sw2h01"],
         stdout_has=["[out/SW2H01.ITM] created from [./DATA/ITEMS.BIF]\n"],
         files={"out/SW2H01.ITM": STD["SW2H01.ITM"], "SW2H01.ITM": None}),
    dict(name="a pattern without matches, and a bad pattern", game=std,
         args=["--biff-get-list", "nothing", "\\(", "--biff-get-rest", "baldur"],
         stdout_has=["[./BALDUR.BCS] created from [./DATA/ITEMS.BIF]\n",
                     "\nERROR: Failure(", "\nNo matches for: nothing\n"],
         files={"BALDUR.BCS": STD["BALDUR.BCS"]}),
    dict(name="extraction replaces an existing file whatever its letter case", game=std,
         setup=lambda d: open(d + "/sw1h01.itm", "w").write("old"),
         args=["--biff-get", "sw1h01"],
         files={"sw1h01.itm": STD["SW1H01.ITM"], "SW1H01.ITM": None}),
    dict(name="--backup keeps the old file of an extraction", game=std,
         setup=lambda d: (open(d + "/SW1H01.ITM", "w").write("old"), os.mkdir(d + "/bk")),
         args=["--backup", "bk", "--biff-get", "sw1h01"],
         files={"SW1H01.ITM": STD["SW1H01.ITM"], "bk/SW1H01.ITM": "old"}),

    # Content search.
    dict(name="--biff-str searches every resource of the types, override copies first",
         game=std, args=["--biff-type", "itm", "--biff-str", "NEEDLE", "--biff-str", "cbf arch"],
         stdout=STD_HEAD +
         "[./data/items.bif] 1152 bytes, 5 files, 0 tilesets\n"
         "  SW2H01.ITM in [DATA\\ITEMS.BIF] matches\n"
         "[./data/extra.cbf] decompressed bif file 94 bytes\n"
         "[./cache/data/EXTRA.BIF] 94 bytes, 1 files, 0 tilesets\n"
         " CBFITEM.ITM in [DATA\\EXTRA.BIF] matches\n"),
    dict(name="--biff-value 300 compares two bytes, --biff-name prints the strref", game=std,
         args=["--biff-type", "itm", "--biff-value", "300", "--biff-value-at", "58",
               "--biff-name", "58"],
         stdout_has=["  SW1H02.ITM in [DATA\\ITEMS.BIF] matches [<Invalid Strref 300>]\n"],
         stdout_lacks=["SW1H01", "SW1H03"]),
    dict(name="a value above 65535 compares four bytes", game=std,
         args=["--biff-type", "itm", "--biff-value", "65536", "--biff-value-at", "58"],
         stdout_has=["  SW1H03.ITM in [DATA\\ITEMS.BIF] matches\n"], stdout_lacks=["SW1H02"]),
    dict(name="a value of 255 or less compares one byte", game=std,
         args=["--biff-type", "itm", "--biff-value", "5", "--biff-value-at", "108"],
         stdout_has=["  SW1H01.ITM in [DATA\\ITEMS.BIF] matches\n"], stdout_lacks=["SW2H01"]),
    dict(name="a value without its offset, or patterns without types, warn", game=std,
         args=["--biff-type", "itm", "--biff-value", "5"],
         stdout=STD_HEAD + "WARNING: Please specify both --biff-type EXT and (--biff-str STRING "
         "or --biff-short-at OFFSET)\n"),
    dict(name="patterns without types warn", game=std, args=["--biff-str", "x"],
         stdout_has=["WARNING: Please specify both --biff-type EXT"]),
    dict(name="an unknown type ends the search", game=std,
         args=["--biff-type", "xyz", "--biff-str", "x"], status=1,
         stdout_has=["ERROR: unknown resource extension [XYZ]\n", "\nFATAL ERROR: Not_found\n"]),

    # Archive creation and removal.
    dict(name="--make-biff builds data/F.bif from the folder's files and extends the KEY",
         game=make_biff_folder, args=["--make-biff", "mymod"],
         stdout_has=["[data/mymod.bif] will contain 2 resources totalling 27 bytes\n",
                     "KEY saved (4 biffs, 13 resources)\n"],
         files={"data/mymod.bif": lambda b: b[:8] == b"BIFFV1  " and b"replaced" in b},
         check=listing_is(["NEWITEM.ITM", "SW1H01.ITM", "CBFITEM.ITM", "AR0100.TIS",
                           "PLAIN.IDS", "KITLIST.2DA", "GENDER.IDS", "PLAYER.DLG",
                           "AR0100.ARE", "BALDUR.BCS", "SW2H01.ITM", "SW1H03.ITM",
                           "SW1H02.ITM"])),
    dict(name="the new archive's resources are extracted from it", game=make_biff_folder,
         args=["--make-biff", "mymod"],
         check=lambda d, p: (run_quenk(d, p, "--biff-get", "sw1h01"),
                             _expect(d, "SW1H01.ITM", b"ITM V1  replaced"))),
    dict(name="--make-biff of an empty folder changes nothing", game=std,
         setup=lambda d: os.mkdir(d + "/nothing"), args=["--make-biff", "nothing"],
         files={"chitin.key": game.standard().key_bytes(), "data/nothing.bif": None}),
    dict(name="the KEY is written to the existing spelling of chitin.key",
         game=variant(mixed_case), args=["--remove-biff", "data/areas.bif"],
         stdout_has=["Removing references to 6 resources in [DATA\\AREAS.BIF]\n",
                     "KEY saved (2 biffs, 6 resources)\n"],
         check=only_one_key),
    dict(name="a new archive whose name exists in another case replaces that file",
         game=lambda d: (variant(mixed_case)(d), make_biff_folder_only(d),
                         open(d + "/Data/MYMOD.bif", "wb").write(b"old")),
         args=["--make-biff", "mymod"],
         files={"Data/MYMOD.bif": lambda b: b[:8] == b"BIFFV1  ", "data/mymod.bif": None,
                "Data/mymod.bif": None},
         check=only_one_key),
    dict(name="--biff-get writes into the current folder when --out names a file", game=std,
         args=["--out", "listing.txt", "--biff-get", "sw1h01", "--list-biffs"],
         stdout_has=["[DATA\\ITEMS.BIF]", "[./SW1H01.ITM] created from [./DATA/ITEMS.BIF]\n"],
         files={"SW1H01.ITM": STD["SW1H01.ITM"], "listing.txt": None}),
    dict(name="--remove-biff drops the archive and its resources", game=std,
         args=["--remove-biff", "DATA\\ITEMS.BIF"],
         check=listing_is(["AR0100.ARE", "PLAYER.DLG", "GENDER.IDS", "KITLIST.2DA",
                           "PLAIN.IDS", "AR0100.TIS", "CBFITEM.ITM"])),
    dict(name="--remove-biff of an archive the KEY lacks", game=std,
         args=["--remove-biff", "data\\none.bif"], status=1,
         stdout_has=["\nFATAL ERROR: Failure(\"BIFF not found in KEY (try --list-biffs)\")\n"],
         files={"chitin.key": game.standard().key_bytes()}),

    # String tables at the end of the run.
    dict(name="the shorter table is padded and saved to --tlkout", game=ten_and_twelve,
         args=["--tlkout", "out.tlk", "--ftlkout", "outf.tlk"],
         stdout_has=["[./dialogf.tlk] 12 string entries\n",
                     "*** ./dialog.tlk has 2 too few entries, padding.\n",
                     "[out.tlk] created, 12 string entries\n"],
         stdout_lacks=["outf.tlk"],
         files={"out.tlk": is_tlk_of(12, ["m%d" % i for i in range(10)] + ["f10", "f11"]),
                "outf.tlk": None}),
    dict(name="--backup keeps the table a save replaces", game=ten_and_twelve,
         setup=lambda d: os.mkdir(d + "/bk"), args=["--backup", "bk", "--tlkout", "DIALOG.TLK"],
         files={"dialog.tlk": is_tlk_of(12), "DIALOG.TLK": None, "bk/DIALOG.TLK": is_tlk_of(10)}),
    dict(name="an unchanged table is not saved", game=std, args=["--tlkout", "out.tlk"],
         files={"out.tlk": None}),

    # Damaged files.
    dict(name="a truncated KEY fails the load", game=truncate("chitin.key", 30), status=1,
         args=["--list-files"],
         stdout=V + "\nFATAL ERROR: Invalid_argument(\"index out of bounds\")\n"),
    dict(name="a KEY with a wrong signature", game=truncate("chitin.key", 5), status=1, args=NOOP,
         stdout=V + "\nFATAL ERROR: Failure(\"not a valid KEY file (wrong sig)\")\n"),
    dict(name="a truncated archive: each resource fails and nothing is written",
         game=truncate("data/items.bif", 60), args=["--biff-get-list", "sw1h01", "ar0100"],
         stdout_has=["[./AR0100.ARE] created from",
                     "ERROR: BIFF [./data/items.bif] cannot be loaded: "
                     "Failure(\"read 40 of 80 bytes from [./data/items.bif]\")\n",
                     "[SW1H01.ITM] --biff-get error: Failure(\"read 40 of 80 bytes from "
                     "[./data/items.bif]\")\n"],
         files={"SW1H01.ITM": None, "AR0100.ARE": STD["AR0100.ARE"]}, check=no_temporaries),
    dict(name="an archive cut inside a resource gives no partial file",
         game=truncate("data/items.bif", 200), args=["--biff-get", "sw1h01"],
         stdout_has=["ERROR: BIFF [./data/items.bif]: unable to extract-copy file 0\n",
                     "[SW1H01.ITM] --biff-get error: Failure(\"read "],
         files={"SW1H01.ITM": None}, check=no_temporaries),
    dict(name="a compressed archive cut short", game=truncate("data/areas.bif", 400),
         args=["--biff-get", "player"],
         stdout_has=["ERROR: BIFF [./data/areas.bif]: unable to extract-copy file 1\n",
                     "[PLAYER.DLG] --biff-get error: Failure(\"read 0 of 8 bytes from "
                     "[./data/areas.bif]\")\n"],
         files={"PLAYER.DLG": None}, check=no_temporaries),
    dict(name="a missing archive", game=variant(lambda g: setattr(g.archives[0], "disk", None)),
         args=["--biff-get", "sw1h01"],
         stdout_has=["ERROR: BIFF [./data/ITEMS.BIF] cannot be loaded: "
                     "Sys_error(\"./data/ITEMS.BIF: No such file or directory\")\n",
                     "[SW1H01.ITM] --biff-get error: Sys_error("],
         files={"SW1H01.ITM": None}),
    dict(name="a CBF archive without a cache folder",
         game=variant(lambda g: g.files.clear()), args=["--biff-get", "cbfitem"],
         stdout_has=["[CBFITEM.ITM] --biff-get error: Cbif.Error(\"failure opening file: "
                     "./cache/DATA/EXTRA.BIF\")\n"],
         files={"CBFITEM.ITM": None}),
    dict(name="a string table cut short", game=truncate("dialog.tlk", 40), status=1, args=NOOP,
         stdout_has=["ERROR unmarshaling TLK file [./dialog.tlk]", "\nFATAL ERROR: "]),
]


def _expect(folder, rel, data):
    with open(os.path.join(folder, rel), "rb") as f:
        got = f.read()
    assert got == data, got
