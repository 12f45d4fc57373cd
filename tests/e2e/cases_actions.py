"""The COPY actions and the control-flow actions through the real program:
what a copy writes, skips and lists for uninstallation, what a failing
component puts back, the failure rule at every nesting level, and the loops,
includes and translations a mod drives its installation with."""
import os
import struct

from e2e_checks import both, files
from quenkfix import sample


def sample_game(folder):
    sample.write(folder)


def price(data):
    return struct.unpack_from("<I", data, 0x34)[0]


def original(name):
    return sample.game().override[name]


HEAD = "BACKUP ~m/backup~\nAUTHOR ~m@example.org~\n"

COPY_TP2 = HEAD + """BEGIN ~Copies~
COPY ~m\\a.txt~ ~override~
PRINT ~S=%SOURCE_DIRECTORY%|%SOURCE_FILESPEC%|%SOURCE_FILE%|%SOURCE_RES%|%SOURCE_SIZE%~
PRINT ~D=%DEST_DIRECTORY%|%DEST_FILESPEC%|%DEST_FILE%|%DEST_RES%~
COPY ~m/a.txt~ ~override/if.txt~ IF ~absent~
COPY ~m/a.txt~ ~override/unless.txt~ UNLESS ~HELLO~
COPY ~m/a.txt~ ~override/size.txt~ IF_SIZE_IS 5
COPY ~m/a.txt~ ~override/eval.txt~ READ_BYTE 0 first IF_EVAL (first = 0x68)
COPY ~m/a.txt~ ~override/same.txt~ REPLACE_TEXTUALLY ~absent~ ~x~ BUT_ONLY_IF_IT_CHANGES
COPY ~m/a.txt~ ~override/changed.txt~ REPLACE_TEXTUALLY ~hello~ ~bye~ BUT_ONLY_IF_IT_CHANGES
COPY + ~m/a.txt~ ~override/nobackup.txt~
COPY - ~m/a.txt~ ~mem/a.txt~ REPLACE_TEXTUALLY ~hello~ ~memory~
COPY ~mem/a.txt~ ~override/frommem.txt~
COPY ~m/folder~ ~override~
COPY_EXISTING_REGEXP ~SW1H~ ~override~ READ_LONG 0x34 p PATCH_PRINT ~%SOURCE_FILE% %p%~
"""

ROLLBACK_TP2 = HEAD + """BEGIN ~Rolled back~
COPY_EXISTING ~sw1h02.itm~ ~override~ WRITE_LONG 0x34 99
COPY_EXISTING ~sw1h02.itm~ ~override/~ WRITE_LONG 0x34 77
COPY_LARGE ~m/big.bin~ ~override/sw1h01.itm~
COPY + ~m/a.txt~ ~override/kept.txt~
FAIL ~no more~
"""

FAIL_TP2 = HEAD + """BEGIN ~Nested failure~
DEFINE_ACTION_MACRO mm BEGIN
  ACTION_IF 1 THEN BEGIN FAIL ~deep~ END
  PRINT ~after the failure~
END
LAUNCH_ACTION_MACRO mm
PRINT ~component goes on~
"""

FLOW_TP2 = HEAD + """BEGIN ~Flow~
OUTER_SET n = 0
INCLUDE ~m/inc.tpa~ ~m/inc.tpa~
LOAD_TRA ~m\\t.tra~
PRINT @1
ACTION_BASH_FOR ~m/folder~ ~.*\\.txt$~ BEGIN
  PRINT ~%BASH_FOR_DIRECTORY%|%BASH_FOR_FILESPEC%|%BASH_FOR_FILE%|%BASH_FOR_RES%~
END
OUTER_FOR (i = 0; i < 2; i += 1) BEGIN PRINT ~i=%i%~ END
OUTER_PATCH_SAVE s ~abc~ BEGIN WRITE_BYTE 0 0x41 END
ACTION_FOR_EACH v IN ~x%n%~ y BEGIN PRINT ~v=%v% s=%s%~ END
LAUNCH_ACTION_MACRO ~undefined~
"""

TRACED_TP2 = HEAD + """BEGIN ~Traced~
OUTER_SET n = 0
INCLUDE ~m/inc.tpa~ ~m/inc.tpa~
OUTER_PATCH ~x~ BEGIN PATCH_INCLUDE ~m/p.tpp~ ~m/p.tpp~ END
"""

GAM = b"GAMEV2.0" + bytes(100)

RANDOM_TP2 = HEAD + """BEGIN ~Random and saves~
RANDOM_SEED 5
COPY_RANDOM (~sw1h01.itm~ ~sw1h02.itm~ ~spwi112.spl~)
COPY_ALL_GAM_FILES WRITE_ASCII 0 ~gam~
"""

MOD_FILES = files(
    ("m/a.txt", "hello"),
    ("m/big.bin", bytes(range(256)) * 100),
    ("m/folder/x.txt", "x"), ("m/folder/y.txt", "y"), ("m/folder/sub/z.txt", "z"),
    ("m/inc.tpa", "OUTER_SET n = n + 1\nPRINT ~included %n%~\n"),
    ("m/t.tra", "@1 = ~translated n=%n%~\n"),
)


def tp2(text):
    return files(("setup-m.tp2", text))


def _read(folder, rel):
    with open(os.path.join(folder, rel), "rb") as f:
        return f.read()


def _macro_stopped(folder, result):
    if b"after the failure" in result.stdout:
        raise AssertionError("the macro went on after its failure")


def _no_fixed_names(folder, result):
    # The spell now holds one of the swords, and neither sword kept its own
    # bytes (prices 15 and 450, the latter from the override folder).
    if not _read(folder, "override/spwi112.spl").startswith(b"ITM "):
        raise AssertionError("spwi112.spl kept its own contents")
    for name, own in (("sw1h01.itm", 15), ("sw1h02.itm", 450)):
        data = _read(folder, "override/" + name)
        if data.startswith(b"ITM ") and price(data) == own:
            raise AssertionError(name + " kept its own contents")


CASES = [
    dict(name="copies write, skip and list their files as their conditions say",
         game=sample_game, setup=both(MOD_FILES, tp2(COPY_TP2)),
         args=["setup-m.tp2", "--yes"],
         stdout_has=["Copying 1 file ...\n",
                     "\nS=m|m/a.txt|a.txt|a|5\n",
                     "\nD=|override|override|override\n",
                     "Copying and patching 1 file ...\nCopying 1 file ...\n",
                     "Copying and patching 2 files ...\n",
                     "\nSW1H01.ITM 15\n", "\nSW1H02.ITM 450\n",
                     "SUCCESSFULLY INSTALLED [Copies]\n"],
         files={
             "override/a.txt": b"hello",
             "override/if.txt": None,
             "override/unless.txt": None,
             "override/size.txt": b"hello",
             "override/eval.txt": b"hello",
             "override/same.txt": None,
             "override/changed.txt": b"bye",
             "override/nobackup.txt": b"hello",
             "mem/a.txt": None,
             "override/frommem.txt": b"memory",
             "override/x.txt": b"x",
             "override/y.txt": b"y",
             "override/z.txt": None,
             "override/SW1H01.ITM": lambda b: price(b) == 15,
             # Listed once each, in the order written; the copy without a
             # backup is not listed.
             "m/backup/0/UNINSTALL.0": (b"override/a.txt\noverride/size.txt\n"
                                        b"override/eval.txt\noverride/changed.txt\n"
                                        b"override/frommem.txt\noverride/x.txt\n"
                                        b"override/y.txt\noverride/SW1H01.ITM\n"
                                        b"override/SW1H02.ITM\n"),
         }),
    dict(name="a failing component puts back every file its copies replaced, "
              "but not one written without a backup",
         game=sample_game, setup=both(MOD_FILES, tp2(ROLLBACK_TP2)),
         args=["setup-m.tp2", "--yes"], status=1,
         stdout_has=["FAILURE:\nno more\n", "Stopping installation because of error.\n",
                     "rolling back to previous state\n"],
         files={
             "override/sw1h02.itm": original("override/sw1h02.itm"),
             "override/sw1h01.itm": None,
             "override/kept.txt": b"hello",
         }),
    dict(name="a failure deep inside a macro stops once per nesting level",
         game=sample_game, setup=both(MOD_FILES, tp2(FAIL_TP2)),
         args=["setup-m.tp2", "--yes"], status=1,
         stdout_has=["FAILURE:\ndeep\n" + "Stopping installation because of error.\n" * 3
                     + "\nERROR Installing [Nested failure], rolling back"],
         check=_macro_stopped),
    dict(name="with --continue only the failing action is skipped",
         game=sample_game, setup=both(MOD_FILES, tp2(FAIL_TP2)),
         args=["setup-m.tp2", "--yes", "--continue"],
         stdout_has=["FAILURE:\ndeep\nWARNING: Continuing despite [Failure(\"deep\")]\n",
                     "\nafter the failure\n", "\ncomponent goes on\n",
                     "SUCCESSFULLY INSTALLED [Nested failure]\n"]),
    dict(name="includes, translations, folder loops and loops over patches",
         game=sample_game, setup=both(MOD_FILES, tp2(FLOW_TP2)),
         args=["setup-m.tp2", "--yes"], status=1,
         stdout_has=["\nincluded 1\n", "\nincluded 2\n", "loading 1 tra file\n",
                     "\ntranslated n=2\n",
                     "\nM/FOLDER|M/FOLDER/Y.TXT|Y.TXT|Y\n",
                     "\nM/FOLDER|M/FOLDER/X.TXT|X.TXT|X\n",
                     "\ni=0\n", "\ni=1\n", "\nv=x2 s=Abc\n", "\nv=y s=Abc\n",
                     "Stopping installation because of error.\n",
                     "ERROR: Failure(\"Unknown Macro: -undefined-\")\n"]),
    dict(name="--debug-vexil reaches the installer and its patches: the includes say "
              "whether they parse or reuse a file",
         game=sample_game,
         setup=both(MOD_FILES, tp2(TRACED_TP2), files(("m/p.tpp", "SET q = 1\n"))),
         args=["setup-m.tp2", "--yes", "--debug-vexil"],
         stdout_has=["Loading m/inc.tpa...\n",
                     "m/inc.tpa is already loaded, restoring the image...\n",
                     "Loading m/p.tpp...\n",
                     "m/p.tpp is already loaded, restoring the image...\n",
                     "SUCCESSFULLY INSTALLED [Traced]\n"]),
    dict(name="COPY_RANDOM moves every file to another one's name; saved games are "
              "patched in place and not listed",
         game=sample_game,
         setup=both(MOD_FILES, tp2(RANDOM_TP2),
                    files(("override/baldur.gam", GAM),
                          ("save/000000001-Quick-Save/BALDUR.GAM", GAM))),
         args=["setup-m.tp2", "--yes"],
         stdout_has=["Randomizing 3 file(s) ...\nCopying 3 files ...\n",
                     "Copying and patching 1 file ...\nCopying and patching 1 file ...\n",
                     "SUCCESSFULLY INSTALLED [Random and saves]\n"],
         files={
             "override/baldur.gam": b"gamEV2.0" + bytes(100),
             "save/000000001-Quick-Save/BALDUR.GAM": b"gamEV2.0" + bytes(100),
             "m/backup/0/UNINSTALL.0": lambda b: sorted(b.split()) == [
                 b"override/baldur.gam", b"override/spwi112.spl",
                 b"override/sw1h01.itm", b"override/sw1h02.itm"],
         },
         check=_no_fixed_names),
]
