"""Modder mode through a run that reads other TP2 files: the MODDER flag of a
file the driver takes from its queue turns modder mode on for the rest of the
run, but never while a TP2 file installs, and a TP2 file read in the middle of
an installation (its component uninstalled by UNINSTALL or by a chain, put
back after a temporary removal, named in the log, or found holding the backup
folder of a stale uninstall list) leaves the mode as it is. In modder mode the
parser says "[file] parsed" for each include file, which shows the mode.

Then the commands that show a file: VIEW, NOTEPAD and EXPLORER paths written
with backslashes reach the viewer with slashes, as the shell would otherwise
take the backslashes for escapes; other shell commands keep theirs."""
import os

from e2e_checks import both, files, ran_first
from quenkfix import backup, sample


def sample_game(folder):
    sample.write(folder)


def mod(name, modder, actions):
    return ("BACKUP ~%s/backup~\nAUTHOR ~me~\n%sBEGIN ~%s comp~\n%s"
            % (name, "MODDER\n" if modder else "", name, actions))


def mods(a_modder, b_modder, b_actions):
    return files(("a.tp2", mod("a", a_modder, "COPY ~a/n.txt~ ~override~\nINCLUDE ~a.tph~\n")),
                 ("a.tph", "PRINT ~from a~\n"), ("a/n.txt", "a note\n"),
                 ("b.tp2", mod("b", b_modder, b_actions + "INCLUDE ~b.tph~\n")),
                 ("b.tph", "PRINT ~from b~\n"), ("a/backup/k", ""), ("b/backup/k", ""))


# A fake viewer on the shell's path (a relative folder of PATH is looked up
# from the game folder): it writes the words it was given.
VIEWER = ("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > viewed.txt\n")


def viewer(folder):
    os.chmod(os.path.join(folder, VIEWER[0]), 0o755)


ON_PATH = {"PATH": "bin:" + os.environ.get("PATH", "/usr/bin:/bin")}
NO_INCLUDE_PARSED = ["[a.tph] parsed", "[b.tph] parsed", "[A.TP2] parsed", "[B.TP2] parsed"]

CASES = [
    dict(name="UNINSTALL of a component of a MODDER file leaves modder mode off",
         game=sample_game, setup=mods(True, False, "UNINSTALL ~a.tp2~ 0\n"),
         args=["a.tp2", "b.tp2", "--yes"],
         stdout_has=["[a.tp2] parsed\n", "from a\n", "[b.tp2] parsed\n",
                     "uninstall: a.tp2 0\n", "Uninstalled      1 files for [A.TP2] component 0.\n",
                     "from b\n", "SUCCESSFULLY INSTALLED [b comp]\n"],
         stdout_lacks=NO_INCLUDE_PARSED, files={"override/n.txt": None}),
    dict(name="a MODDER file removed for a while and put back leaves modder mode off",
         game=sample_game, setup=mods(False, True, ""),
         program=ran_first(["a.tp2", "b.tp2", "--yes"]),
         args=["a.tp2", "--yes"],
         stdout_has=["[a.tp2] parsed\n", "We must temporarily uninstall [B.TP2] component 0\n",
                     "from a\n", "Re-Installing [B.TP2] component  0", "from b\n"],
         stdout_lacks=NO_INCLUDE_PARSED),
    dict(name="a stale list's check of a MODDER file holding the same component leaves "
              "modder mode off",
         game=sample_game,
         setup=both(mods(True, False, ""), files(("override/stale.txt", "left\n")),
                    lambda f: backup.write_folder(f, "b/backup", 0,
                                                  [("override/stale.txt", "old\n")])),
         program=ran_first(["a.tp2", "--yes"]),
         args=["b.tp2", "--yes"],
         stdout_has=["[b/backup/0/UNINSTALL.0] lists files that [b comp] changed without being "
                     "installed: putting them back first\n", "from b\n",
                     "SUCCESSFULLY INSTALLED [b comp]\n"],
         stdout_lacks=NO_INCLUDE_PARSED, files={"override/stale.txt": "old\n"}),
    dict(name="a VIEW path written with backslashes reaches the viewer with slashes",
         game=sample_game,
         setup=both(files(VIEWER, ("m.tp2", mod("m", False,
                                                "AT_NOW ~VIEW m\\docs\\readme.html~\n"
                                                "AT_NOW ~printf '%s\\n' a\\\\b > shell.txt~\n"))),
                    viewer),
         env=ON_PATH, args=["m.tp2", "--yes"],
         files={"viewed.txt": "m/docs/readme.html\n", "shell.txt": "a\\b\n"}),
    dict(name="an exit command's NOTEPAD path too",
         game=sample_game,
         setup=both(files(VIEWER, ("m.tp2", mod("m", False, "AT_EXIT ~notepad m\\readme.txt~\n"))),
                    viewer),
         env=ON_PATH, args=["m.tp2", "--yes"],
         stdout_has=["Executing: [xdg-open m/readme.txt]\n"],
         files={"viewed.txt": "m/readme.txt\n"}),
]
