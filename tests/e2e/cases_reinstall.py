"""A component rolled back takes back the new strings it alone gave numbers
to; a component removed for a while and put back in the component pass is
installed again with the answers it was given the first time."""
import struct

from e2e_checks import both, files, ran_first, read_tlk
from quenkfix import sample


def name_ref(data):
    return struct.unpack_from("<I", data, 0x0c)[0]


STRINGS_TP2 = """BACKUP ~st/backup~
AUTHOR ~st@example.org~
BEGIN ~Queues then fails~
COPY_EXISTING ~sw1h01.itm~ ~override~
  SAY 0x0c ~A text of the failed component~
FAIL ~no~
BEGIN ~Queues~
COPY_EXISTING ~sw1h02.itm~ ~override~
  SAY 0x0c ~A text that stays~
BEGIN ~Reuses then fails~
COPY_EXISTING ~sw1h02.itm~ ~override/copy.itm~
  SAY 0x0c ~A text that stays~
  SAY 0x08 ~Another dropped text~
FAIL ~no~
"""

ANSWER_TP2 = """BACKUP ~rd/backup~
AUTHOR ~rd@example.org~
BEGIN ~Base~
COPY ~rd/base.txt~ ~override~
BEGIN ~Asks~
ACTION_READLN answer
COPY ~rd/base.txt~ ~override/%answer%.txt~
"""


CASES = [
    dict(name="rolled back components leave dialog.tlk as it was: the next texts take their "
              "numbers, a text an earlier component queued stays",
         game=both(sample.write, files(("setup-st.tp2", STRINGS_TP2))),
         args=["--yes", "--tlkout", "dialog.tlk", "setup-st.tp2"], status=1,
         files={"dialog.tlk": lambda b: [t for t, _ in read_tlk(b)][10:] == ["A text that stays"],
                "override/sw1h02.itm": lambda b: name_ref(b) == 10,
                "override/sw1h01.itm": None, "override/copy.itm": None}),
    dict(name="without --tlkout the dropped texts are not counted as unsaved either",
         game=both(sample.write, files(("setup-st.tp2", STRINGS_TP2))),
         args=["--yes", "setup-st.tp2"], status=1,
         stdout_has=["You did not specify '--tlkout dialog.tlk', so 1 strings were not saved.\n"]),
    dict(name="a component removed for a while and put back in the component pass is "
              "installed with its recorded answer, without reading standard input",
         game=both(sample.write, files(("setup-rd.tp2", ANSWER_TP2),
                                   ("rd/base.txt", "base\n"))),
         program=ran_first(["--yes", "setup-rd.tp2"], "hello\n"),
         args=["--force-uninstall", "0", "setup-rd.tp2"], stdin="",
         stdout_has=["Installing [Asks]\n", "SUCCESSFULLY INSTALLED [Asks]\n"],
         files={"override/hello.txt": b"base\n", "override/.txt": None,
                "override/base.txt": None,
                "rd/backup/1/READLN.1": lambda b: b"hello" in b and b"answer" in b,
                "Quenk.log": lambda b: b"\n~SETUP-RD.TP2~ #0 #1 // Asks\n" in b
                and b"\n~SETUP-RD.TP2~ #0 #0" not in b}),
]
