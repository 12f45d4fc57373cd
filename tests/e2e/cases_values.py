"""Numbers, names and messages exactly as a mod wrote them, through the real
program: numbers wider than 32 bits, names and texts holding NUL bytes (as
READ_ASCII leaves them), IDS files replaced in the middle of a component, a
BAF translation reference without a translation, and game files that are
symbolic links."""
import os

from e2e_checks import both, files, ran_first
from quenkfix import sample

HEAD = "BACKUP ~m/backup~\nAUTHOR ~m@example.org~\n"
# A name read with its NUL padding, as from a resource-name field.
READ_NAME = "COPY ~m/name.bin~ ~override~ READ_ASCII 0 v (8) BUT_ONLY_IF_IT_CHANGES\n"
NAME = b"SWORD\0\0\0"


def sample_game(folder):
    sample.write(folder)


def tp2(text):
    return files(("setup-m.tp2", HEAD + text))


def _read(folder, rel):
    with open(os.path.join(folder, rel), "rb") as f:
        return f.read()


TABLE = "2DA V1.0\r\n0\r\n   A B\r\nr1 1 2\r\nr2 3 4\r\n"

NUMBERS_TP2 = """BEGIN ~Numbers~
OUTER_SET m = 0xFFFFFFFF
OUTER_SET w = 2147483647 + 1
OUTER_SPRINT big ~2147483648~
OUTER_SET a = IS_AN_INT big
OUTER_SET b = IS_AN_INT ~0x100000000~
OUTER_SET c = IS_AN_INT ~99999999999~
OUTER_SET d = IS_AN_INT ~-2147483648~
OUTER_SET e = IS_AN_INT ~0xFFFFFFFF~
PRINT ~m=%m% w=%w% a=%a% b=%b% c=%c% d=%d% e=%e%~
COPY ~m/t.2da~ ~override~
  SET_2DA_ENTRY 2 1 2 0x400000020
  SET_2DA_ENTRY 3 1 2 0x20
  INSERT_2DA_ROW 3 2 4294967296
COPY ~m/t.2da~ ~override/later.2da~
  SET_2DA_ENTRY_LATER p 1 1 99999999999
  SET_2DA_ENTRIES_NOW p 2
"""

WIDE_TP2 = """BEGIN ~A wide literal~
COPY ~m/t.2da~ ~override/first.2da~
OUTER_SET x = 4294967296
PRINT ~not reached~
BEGIN ~A wide text~
COPY ~m/t.2da~ ~override/second.2da~
OUTER_SPRINT big ~99999999999~
OUTER_SET y = big + 1
BEGIN ~A wide hexadecimal offset~
COPY ~m/t.2da~ ~override/third.2da~ WRITE_BYTE 0x100000000 65
"""

NUL_NAME_TP2 = (
    "BEGIN ~COPY~\n" + READ_NAME + "COPY ~m/new.itm~ ~override/%v%.itm~\n"
    "BEGIN ~COPY_EXISTING~\n" + READ_NAME + "COPY_EXISTING ~sw1h01.itm~ ~override/%v%.itm~\n"
    "BEGIN ~COPY_LARGE~\n" + READ_NAME + "COPY_LARGE ~m/new.itm~ ~override/%v%.itm~\n"
    "BEGIN ~MKDIR~\n" + READ_NAME + "MKDIR ~override/%v%~\nPRINT ~made~\n")

MESSAGES_TP2 = ("BEGIN ~Messages~\n" + READ_NAME + "PRINT ~[%v%]~\n"
                "COPY ~m/name.bin~ ~override~ PATCH_PRINT ~<%v%>~ WRITE_LONG 100 0x00410042\n")

IDS_TP2 = """BEGIN ~New IDS files~
COMPILE ~m/a.baf~
COPY_EXISTING ~action.ids~ ~override~
  REPLACE_TEXTUALLY ~165 EscapeArea()~ ~165 EscapeArea()
200 Wave()~
COMPILE ~m/b.baf~
COPY ~m/trigger.ids~ ~override/TRIGGER.IDS~
COMPILE ~m/c.baf~
"""


def baf(trigger, action):
    return "IF\r\n  %s\r\nTHEN\r\n  RESPONSE #100\r\n    %s\r\nEND\r\n" % (trigger, action)


IDS_FILES = files(
    ("m/a.baf", baf("True()", "NoAction()")),
    ("m/b.baf", baf("True()", "Wave()")),
    ("m/c.baf", baf("Waved()", "EscapeArea()")),
    ("m/trigger.ids", "IDS V1.0\r\n0x400F NumTimesTalkedToGT(I:Num*)\r\n0x4023 True()\r\n"
                      "0x4099 Waved()\r\n"))

# The IDS file named through a variable, so only the name written tells that
# the cache must be forgotten.
APPEND_IDS_TP2 = """BEGIN ~Appended IDS~
COMPILE ~m/a.baf~
OUTER_SPRINT name ~action.ids~
APPEND ~%name%~ ~200 Wave()~
COMPILE ~m/b.baf~
"""

TRA_TP2 = """BEGIN ~Untranslated~
COPY ~m/t.2da~ ~override~
COMPILE ~m/t.baf~ USING ~m/t.tra~
"""

TRA_FILES = files(
    ("override/ACTION.IDS", "IDS V1.0\r\n0 NoAction()\r\n300 SetTextRef(I:StrRef*)\r\n"),
    ("m/t.baf", baf("True()", "SetTextRef(@5)")),
    ("m/t.tra", "@4 = ~four~\r\n"),
    ("m/t.2da", TABLE))

LINK_TP2 = """BEGIN ~Links~
COPY ~m/new.itm~ ~override/x.itm~
STRING_SET 1 ~Blunt Sword~
"""


def linked_game(folder):
    """override/x.itm and dialog.tlk are symbolic links to files kept elsewhere."""
    sample.write(folder)
    os.makedirs(os.path.join(folder, "shared"))
    with open(os.path.join(folder, "shared", "x.itm"), "wb") as f:
        f.write(b"old item")
    os.symlink("../shared/x.itm", os.path.join(folder, "override", "x.itm"))
    os.rename(os.path.join(folder, "dialog.tlk"), os.path.join(folder, "shared", "dialog.tlk"))
    os.symlink("shared/dialog.tlk", os.path.join(folder, "dialog.tlk"))


def _links_kept(folder, result):
    for link, target in (("override/x.itm", "../shared/x.itm"),
                         ("dialog.tlk", "shared/dialog.tlk")):
        path = os.path.join(folder, link)
        if not os.path.islink(path) or os.readlink(path) != target:
            raise AssertionError(link + " is no longer the link it was")
    # No temporary is left beside the links or their files.
    for sub in ("override", "shared", "."):
        left = [e for e in os.listdir(os.path.join(folder, sub)) if e.startswith(".quenk-tmp")]
        if left:
            raise AssertionError("temporaries left in %s: %r" % (sub, left))


def _only_sword(folder, result):
    names = sorted(os.listdir(os.path.join(folder, "override")))
    if names != ["SWORD", "sw1h02.itm"]:
        raise AssertionError("override holds %r" % names)
    # Nothing was backed up or listed under the name.
    for root, _, entries in os.walk(os.path.join(folder, "m", "backup")):
        for e in entries:
            if e.upper().startswith("SWORD") or b"SWORD" in _read(root, e):
                raise AssertionError("the backup folder names it: " + os.path.join(root, e))


CASES = [
    dict(name="numbers wider than 32 bits are no numbers; hexadecimal keeps its bit pattern, "
              "arithmetic wraps, and the 2DA patches write such a value as its text",
         game=sample_game, setup=both(files(("m/t.2da", TABLE)), tp2(NUMBERS_TP2)),
         args=["setup-m.tp2", "--yes"],
         stdout_has=["\nm=-1 w=-2147483648 a=0 b=0 c=0 d=1 e=1\n",
                     "SUCCESSFULLY INSTALLED [Numbers]\n"],
         stdout_lacks=["cannot convert"],
         files={"override/t.2da": b"2DA V1.0\r\n0\r\n   A B\r\nr1 0x400000020 2\r\n"
                                  b"4294967296\r\nr2 32 4\r\n",
                "override/later.2da": b"2DA  V1.0 \n0    \nA    99999999999 \n"
                                      b"r1   1    2    \nr2   3    4    \n"}),
    dict(name="a value wider than 32 bits fails its component with the conversion message, "
              "and the component rolls back",
         game=sample_game, setup=both(files(("m/t.2da", TABLE)), tp2(WIDE_TP2)),
         args=["setup-m.tp2", "--yes"], status=1,
         stdout_has=["ERROR: cannot convert 4294967296 or %4294967296% to an integer\n",
                     "ERROR Installing [A wide literal], rolling back",
                     "ERROR: cannot convert big or %big% to an integer\n",
                     "ERROR Installing [A wide text], rolling back",
                     "ERROR: cannot convert 0x100000000 or %0x100000000% to an integer\n",
                     "ERROR Installing [A wide hexadecimal offset], rolling back"],
         stdout_lacks=["not reached"],
         files={"override/first.2da": None, "override/second.2da": None,
                "override/third.2da": None}),
    dict(name="a name holding a NUL byte is refused, naming it, before anything is written",
         game=sample_game,
         setup=both(files(("m/name.bin", NAME), ("m/new.itm", "new item"),
                          ("override/SWORD", "keep")), tp2(NUL_NAME_TP2)),
         args=["setup-m.tp2", "--yes"], status=1,
         stdout_has=['ERROR: Failure("override/SWORD\\000\\000\\000.itm: file name holds a '
                     'NUL byte")\n', "Automatically Skipping [COPY] because of error.\n",
                     'ERROR: Failure("override/SWORD\\000\\000\\000.itm: file name holds a '
                     'NUL byte")\n', "Automatically Skipping [COPY_EXISTING] because of error.\n",
                     'ERROR: Failure("override/SWORD\\000\\000\\000.itm: file name holds a '
                     'NUL byte")\n', "Automatically Skipping [COPY_LARGE] because of error.\n",
                     # MKDIR reports a folder it cannot make and goes on.
                     'Problem Failure("override/SWORD\\000\\000\\000: file name holds a NUL '
                     'byte") on override/SWORD\0\0\0 : tp\n', "\nmade\n"],
         files={"override/SWORD": b"keep"},
         check=_only_sword),
    dict(name="messages show a mod's texts whole, NUL bytes included, on the screen and in "
              "the log",
         game=sample_game,
         setup=both(files(("m/name.bin", NAME)), tp2(MESSAGES_TP2)),
         args=["setup-m.tp2", "--yes", "--log", "run.log"], status=1,
         stdout_has=["\n[SWORD\0\0\0]\n", "\n<SWORD\0\0\0>\n",
                     "ERROR: illegal 4-byte write (B\0A\0) offset 100 of 8-byte file "
                     "m/name.bin\n"],
         files={"run.log": lambda b: b"\n[SWORD\0\0\0]\n" in b and b"\n<SWORD\0\0\0>\n" in b
                and b"illegal 4-byte write (B\0A\0) offset" in b}),
    dict(name="IDS files copied in the middle of a component are read by the scripts "
              "compiled after them",
         game=sample_game, setup=both(IDS_FILES, tp2(IDS_TP2)),
         args=["setup-m.tp2", "--yes"],
         stdout_has=["Copying and patching 1 file ...\n[*.IDS] forgotten\n",
                     "Copying 1 file ...\n[*.IDS] forgotten\n",
                     "SUCCESSFULLY INSTALLED [New IDS files]\n"],
         files={"override/b.bcs": lambda b: b"AC\n200OB" in b,
                "override/c.bcs": lambda b: b"TR\n16537 " in b}),
    dict(name="an IDS file appended to through a variable in the middle of a component is read "
              "by the scripts compiled after it",
         game=sample_game, setup=both(IDS_FILES, tp2(APPEND_IDS_TP2)),
         args=["setup-m.tp2", "--yes"],
         stdout_has=["Appending to files ...\n[*.IDS] forgotten\nAppended text to [action.ids]\n",
                     "SUCCESSFULLY INSTALLED [Appended IDS]\n"],
         files={"override/b.bcs": lambda b: b"AC\n200OB" in b}),
    dict(name="a BAF translation reference without a translation is the located parse error",
         game=sample_game, setup=both(TRA_FILES, tp2(TRA_TP2)),
         args=["setup-m.tp2", "--yes"], status=1,
         stdout_has=["ERROR: No translation provided for @5\n",
                     "\n[m/t.baf] PARSE ERROR at line 5 column 16-17\nNear Text: @5\n"
                     "\tunable to resolve translation string @5\n",
                     "ERROR Installing [Untranslated], rolling back"],
         stdout_lacks=["Not_found"],
         files={"override/t.2da": None}),
    dict(name="a game file that is a symbolic link is written at the file it points to, "
              "and stays a link",
         game=linked_game, setup=both(files(("m/new.itm", "new item")), tp2(LINK_TP2)),
         args=["setup-m.tp2", "--yes", "--tlkout", "dialog.tlk"],
         stdout_has=["SUCCESSFULLY INSTALLED [Links]\n"],
         files={"shared/x.itm": b"new item",
                "shared/dialog.tlk": lambda b: b"Blunt Sword" in b,
                "m/backup/0/x.itm": b"old item"},
         check=_links_kept),
    dict(name="uninstalling through symbolic links restores the files they point to and "
              "keeps the links",
         game=linked_game, setup=both(files(("m/new.itm", "new item")), tp2(LINK_TP2)),
         program=ran_first(["setup-m.tp2", "--yes", "--tlkout", "dialog.tlk"]),
         args=["setup-m.tp2", "--uninstall", "--tlkout", "dialog.tlk"],
         stdout_has=["SUCCESSFULLY REMOVED [Links]"],
         files={"shared/x.itm": b"old item",
                "shared/dialog.tlk": lambda b: b"Long Sword" in b and b"Blunt Sword" not in b},
         check=_links_kept),
]
