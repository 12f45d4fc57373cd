#!/usr/bin/env python3
"""Writes the installation logs the log tests read into the folder given."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures"))

from quenkfix import tp2log as L  # noqa: E402

# Read back: the uninstalled line vanishes, the duplicate stays, the lower-case
# path is upper-cased by the reader.
READ = [
    ("SETUP-MYMOD.TP2", 0, 0, "Cloaks"),
    ("MODS/SETUP-A.TP2", 1, 2, "Armour -> Stronger doors"),
    ("SETUP-MYMOD.TP2", 0, 3, "Weaker doors", True),
    ("SETUP-MYMOD.TP2", 0, 0, "Cloaks"),
    ("setup-lower.tp2", 0, 14, "lower"),
]

# Names that look like the log's own syntax stay inside their comments; paths
# with tildes, quotes, comment marks and Latin-1 letters read back whole.
ODD = [
    ("SETUP-~1.TP2", 0, 1, "~X.TP2~ #0 #1"),
    ("MY \"MOD\"~/SETUP.TP2", 2, 3, "/* not a comment"),
    ("A~\"%/B.TP2", 0, 4, "// twice // over"),
    ("MODS//SETUP /* X */.TP2", 0, 5, "C:\\mods\\name"),
    ("M\xd6D/SETUP-\xc4.TP2", 0, 6, "\xc4rger \"quoted\" %pct%"),
    ("SETUP-MYMOD.TP2", 0, 7, ""),
]

# What the save test writes: the prefix and name of each entry come from its
# TP2 file and translation; unknown files and components get placeholders;
# the temporarily uninstalled entry is written as a comment of its own kind.
UNKNOWN = "??? -> ???"
SAVED = [
    ("SETUP-MYMOD.TP2", 0, 0, "Cloaks"),
    ("SETUP-MYMOD.TP2", 1, 1, "R\xfcstung -> St\xe4rkere T\xfcren"),
    ("SETUP-MYMOD.TP2", 0, 2, "Armour -> Stronger doors", True),
    ("SETUP-MYMOD.TP2", 0, 10, "Line one  line two"),
    ("SETUP-MYMOD.TP2", 0, 11, "Gr oup -> Last"),
    ("SETUP-MYMOD.TP2", 0, 12, UNKNOWN),
    ("MISSING.TP2", 0, 0, UNKNOWN),
    ("SETUP-MYMOD.TP2", 0, 1, "Armour -> Doors", "temporarily"),
    ("SETUP-MYMOD.TP2", 7, 0, UNKNOWN),
    ("MISSING.TP2", 0, 1, UNKNOWN),
    ("SETUP-~1.TP2", 0, 0, UNKNOWN),
]

# A name string after the numbers is read as the entry's name.
NAMED = (L.HEADER + b"\n"
         b"~SETUP-A.TP2~ #0 #1 ~Named~\n"
         b"~SETUP-A.TP2~ #0 #2 \"two words\" ~SETUP-B.TP2~ #3 #4\n")

# A component removed for a while keeps its place and reads back as such.
TEMPORARY = L.log(READ[:1] + [("SETUP-B.TP2", 2, 3, "Doors", "temporarily")] + READ[1:2])

# A temporarily uninstalled line whose entry is broken makes the log unreadable.
BROKEN_TEMPORARY = L.log(READ[:1]) + L.TEMPORARILY + b"~SETUP-B.TP2~ #2 oops\n"

# The entry in the middle is broken: the whole log is refused.
MALFORMED = (L.log(READ[:2])
             + b"~SETUP-MYMOD.TP2~ #0 oops #1\n"
             + L.entry("SETUP-MYMOD.TP2", 0, 5, "After"))


def main(out):
    files = {
        "normal.log": L.log(READ),
        "quick.log": L.log(READ, quick=True),
        "odd.log": L.log(ODD),
        "named.log": NAMED,
        "malformed.log": MALFORMED,
        "temporary.log": TEMPORARY,
        "broken_temporary.log": BROKEN_TEMPORARY,
        "header_only.log": L.log([]),
        "saved_normal.log": L.log(SAVED),
        "saved_quick.log": L.log(SAVED, quick=True),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
