"""The program's start, its command line and its exit."""

USAGE_HEAD = ("\t\tQuenk (version 199: \"INCLUDE is beefier\")\n\n"
              "usage: Quenk [options] BAF,BCS,D,DLG,TRA,TP,TP2-files\n\nGeneral Input Options:\n\n")

import os
import re


def _same_as_program(folder, proc):
    import sys
    target = os.path.join(folder, "setup-x")
    assert os.access(target, os.X_OK), "copy is not executable"
    # The copy is the program itself: it runs and prints the version line.
    import subprocess
    out = subprocess.run([target, "--nogame"], cwd=folder, stdout=subprocess.PIPE,
                         timeout=60).stdout
    assert b"Quenk version 199" in out, out


def _awkward_link(folder, quenk):
    """A link to the program whose path holds a blank and a quote."""
    d = os.path.join(folder, "my mods")
    os.mkdir(d)
    link = os.path.join(d, "it's quenk")
    os.symlink(quenk, link)
    return link


def _only(folder, names):
    got = sorted(os.listdir(folder))
    assert got == sorted(names), got


def _log_is_well_formed(b):
    """The header, the run's messages, then the timing report: one "%-30s %7.3f"
    row per label, smallest first, and TOTAL the sum of the rows."""
    m = re.fullmatch(rb"Quenk v 199 Log\n\n \S+ --nogame --log q\.log\n(.*?)"
                     rb"\n\t\tQuenk Timings\n((?:.{30} +\d+\.\d{3}\n)*)"
                     rb"TOTAL {26}( *\d+\.\d{3})\n", b, re.S)
    if not m:
        return False
    rows = [(r[:30].rstrip(), float(r[30:])) for r in m.group(2).decode().splitlines()]
    labels = [label for label, _ in rows]
    secs = [v for _, v in rows]
    return ("stuff not covered elsewhere" in labels and secs == sorted(secs)
            and abs(sum(secs) - float(m.group(3))) < 0.002 * (len(rows) + 1))


CASES = [
    dict(name="self-copy mode replaces the target with the program and exits 3",
         setup=lambda d: open(d + "/setup-x", "w").write("old"),
         env={"quenkautoupdate": "setup-x", "quenkautoupdatesilent": "1"}, args=["--nogame"],
         status=3, stdout_has=["Auto-Updating on behalf of [setup-x]\n",
                               "\tCopying [{quenk}] -> [setup-x]: true\n",
                               "\nAuto-Updating on behalf of [setup-x] (done)\n"],
         stdout_lacks=["RE-RUN"], check=_same_as_program),
    dict(name="a self-copy that cannot be written says false, creates nothing and exits 3",
         env={"quenkautoupdate": "nodir/setup-x", "quenkautoupdatesilent": "1"},
         args=["--nogame"], status=3,
         stdout="[{quenk}] Quenk version 199\nAuto-Updating on behalf of [nodir/setup-x]\n"
                "\tCopying [{quenk}] -> [nodir/setup-x]: false\n"
                "\nAuto-Updating on behalf of [nodir/setup-x] (done)\n",
         check=lambda d, p: _only(d, [])),
    dict(name="self-copy banner waits for Enter unless TERM is xterm",
         env={"quenkautoupdate": "setup-y", "quenkautoupdatesilent": "0", "TERM": "dumb"},
         args=["--nogame"], status=3, stdin="",
         stdout_has=["Please RE-RUN setup-y\n\tto actually install the mod.\n"]),
    dict(name="version line then a normal run", args=["--nogame"],
         stdout="[{quenk}] Quenk version 199\n[{quenk}] Using scripting style \"BG\"\n",
         stderr=""),
    dict(name="--help prints the usage and exits 0", args=["--help"], status=0,
         stdout="[{quenk}] Quenk version 199\n", stderr_has=[USAGE_HEAD, "  --help\tdisplay this list of options\n"]),
    dict(name="-help too", args=["-help"], status=0,
         stderr_has=[USAGE_HEAD, "  -help\t\tdisplay this list of options\n"]),
    dict(name="unknown option", args=["--bogus"], status=2,
         stderr_has=["{quenk}: unknown option `--bogus'.\n", USAGE_HEAD]),
    dict(name="a lone dash is an unknown option", args=["-"], status=2,
         stderr_has=["{quenk}: unknown option `-'.\n"]),
    dict(name="missing argument", args=["--nogame", "--tlkout"], status=2,
         stderr_has=["{quenk}: option `--tlkout' needs an argument.\n"]),
    dict(name="unrecognised file argument exits 4", args=["--nogame", "foo.xyz"], status=4,
         stdout_has=["Unknown argument: [foo.xyz]\n\n"], stderr_has=[USAGE_HEAD]),
    dict(name="prompt mode: empty line exits 4", args=[], stdin="\n", status=4,
         stdout_has=["\nEnter arguments: "], stderr_has=[USAGE_HEAD]),
    dict(name="prompt mode: end of input counts as an empty line", args=[], stdin="", status=4,
         stdout_has=["\nEnter arguments: "]),
    dict(name="prompt mode re-runs the program with the typed line", args=[],
         stdin="--nogame --bogus\n", status=2,
         stderr_has=["unknown option `--bogus'"]),
    dict(name="prompt mode quotes the program's own path for the shell", args=[],
         program=_awkward_link, stdin="--nogame --bogus\n", status=2,
         stdout_has=["[{program}] Quenk version 199\n\nEnter arguments: ",
                     "[{program}] Quenk version 199\n"],
         stderr_has=[USAGE_HEAD, "{program}: unknown option `--bogus'.\n"]),
    dict(name="--update-all exits 0 at once", args=["--update-all", "--nogame"], status=0,
         stdout="[{quenk}] Quenk version 199\n"),
    # With nothing else timed, the whole run is the report's one label.
    dict(name="log header and timing report", args=["--nogame", "--log", "q.log"],
         files={"q.log": _log_is_well_formed}),
    dict(name="--logapp keeps the earlier log",
         setup=lambda d: open(d + "/q.log", "w").write("OLD\n"),
         args=["--nogame", "--logapp", "--log", "q.log"],
         files={"q.log": lambda b: b.startswith(b"OLD\nQuenk v 199 Log\n")}),
    dict(name="without --logapp the log is truncated",
         setup=lambda d: open(d + "/q.log", "w").write("OLD\n"),
         args=["--nogame", "--log", "q.log"],
         files={"q.log": lambda b: b.startswith(b"Quenk v 199 Log\n")}),
    dict(name="--tlkout naming a folder is a fatal error and pauses",
         setup=lambda d: __import__("os").mkdir(d + "/dir.tlk"),
         args=["--nogame", "--tlkout", "dir.tlk"], stdin="\n", status=1,
         stdout_has=["[dir.tlk] claims to be writeable.\n",
                     "\nERROR: The file [dir.tlk] cannot be written to.\r\n",
                     "\nFATAL ERROR: Failure(\"dir.tlk is a not a regular file\")\n",
                     "\nPress ENTER to exit.\n"]),
    dict(name="the exit pause takes the end of standard input as Enter",
         setup=lambda d: __import__("os").mkdir(d + "/dir.tlk"),
         args=["--nogame", "--tlkout", "dir.tlk"], stdin="", status=1,
         stdout_has=["\nFATAL ERROR: ", "\nPress ENTER to exit.\n"]),
]
