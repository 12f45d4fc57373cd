#!/usr/bin/env python3
"""Writes, for each restore case, the game folder with component 3's backup
folder bak/3 before the restore (<case>/before) and the folder the restore must
leave (<case>/after) into the folder given."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures"))

from quenkfix import backup as B  # noqa: E402

N = 3
UNTOUCHED = {"override/other.itm": b"not listed", "chitin.key": b"KEY"}

# name: (game files now, entries of (path, old bytes or None) or None,
#        raw list or None, extra copies, game files after)
CASES = {
    # The old file comes back, the created one goes, the rest stays.
    "replaced_and_created": (
        {"override/a.itm": b"new A", "override/b.itm": b"new B"},
        [("override/a.itm", b"old A"), ("override/b.itm", None)], None, None,
        {"override/a.itm": b"old A"}),
    # Two paths of one base name: the second copy is under its recorded name;
    # a recorded copy that is absent means the path was new.
    "same_base_name": (
        {"override/x.2da": b"new 1", "data/X.2DA": b"new 2", "data/y.bcs": b"new y",
         "override/y.bcs": b"new y2"},
        [("override/x.2da", b"old 1"), ("data/X.2DA", b"old 2"), ("data/y.bcs", b"old y"),
         ("override/y.bcs", None)], None, None,
        {"override/x.2da": b"old 1", "data/X.2DA": b"old 2", "data/y.bcs": b"old y"}),
    # A game file named like a record is copied under a recorded name.
    "record_name": (
        {"override/UNINSTALL.3": b"new game file"},
        [("override/UNINSTALL.3", b"old game file")], None, None,
        {"override/UNINSTALL.3": b"old game file"}),
    # An old list naming two paths of one base name holds one copy: the path
    # written last gets it back, the other is left alone rather than deleted;
    # a base name equal to the list's own is not restored from the list.
    "old_list_shared_copy": (
        {"a/spell.spl": b"new a", "b/spell.spl": b"new b", "c/uninstall.3": b"game c"},
        None, b"a/spell.spl\nb/spell.spl\nc/uninstall.3\n", {"spell.spl": b"old b"},
        {"a/spell.spl": b"new a", "b/spell.spl": b"old b", "c/uninstall.3": b"game c"}),
    # A last line cut short names no file the component wrote.
    "truncated_list": (
        {"override/a.itm": b"new A", "override/abc": b"someone else's",
         "override/abc.itm": b"new abc"},
        None, b"override/a.itm\noverride/abc", {"a.itm": b"old A"},
        {"override/a.itm": b"old A", "override/abc": b"someone else's",
         "override/abc.itm": b"new abc"}),
    # An empty list, and one of empty lines, restore nothing.
    "empty_list": ({"override/a.itm": b"A"}, None, b"", None, {"override/a.itm": b"A"}),
    "blank_lines": ({"override/a.itm": b"A"}, None, b"\n\n", None, {"override/a.itm": b"A"}),
}


def main(out):
    for name, (now, entries, raw, copies, after) in CASES.items():
        before = os.path.join(out, name, "before")
        os.makedirs(before)
        B.write_files(before, dict(UNTOUCHED, **now))
        B.write_folder(before, "bak", N, entries or (), raw, copies)
        final = os.path.join(out, name, "after")
        os.makedirs(os.path.join(final, "bak", str(N)))
        B.write_files(final, dict(UNTOUCHED, **after))


if __name__ == "__main__":
    main(sys.argv[1])
