"""The option table: its listing, its argument errors, and the options whose
wrong values are found only after the command line was read."""

USAGE = ("\t\tQuenk (version 199: \"INCLUDE is beefier\")\n\n"
         "usage: Quenk [options] BAF,BCS,D,DLG,TRA,TP,TP2-files\n\nGeneral Input Options:\n\n")

# (key, help) of every entry, in listing order.
ENTRIES = [
    ("--game", "X\tset main game directory to X"),
    ("--nogame", "\tdo not load any default game files"),
    ("--search", "X\tlook in X for input files (cumulative)"),
    ("--tlkin", "X\tuse X as DIALOG.TLK"),
    ("--ftlkin", "X\tuse X as DIALOGF.TLK"),
    ("--tlkmerge", "X\tmerge X into loaded DIALOG.TLK"),
    ("--yes", "\tanswer all TP2 questions with 'Yes'"),
    ("--uninstall", "\tanswer all TP2 questions with 'Uninstall'"),
    ("--reinstall", "\treinstall all installed TP2 components"),
    ("--language", "X\tSet the language to X"),
    ("--force-install", "\tX installs component X number (cumulative)"),
    ("--force-uninstall", "\tX uninstalls component X number (cumulative)"),
    ("--force-install-rest", "\tX Y... installs component number X, Y... (cumulative)"),
    ("--force-install-list", "\tX Y... installs component number X, Y... (cumulative)"),
    ("--force-uninstall-rest", "\tX Y... uninstalls component number X, Y... (cumulative)"),
    ("--force-uninstall-list", "\tX Y... uninstalls component number X, Y... (cumulative)"),
    ("--process-script", "\tX process installation script X"),
    ("--skip-at-view", "kills AT_* ~VIEW this~"),
    ("--quick-log", "Doesn't print the name of components in quenk.log (much faster)"),
    ("--ask-every", "\task about every TP2 component"),
    ("--noautoupdate", "\tdo not auto-update Quenk setup files"),
    ("--noselfupdatemsg", "\tdo not print any self-updating messages"),
    ("--update-all", "\tauto-update all Quenk setup files"),
    ("--args", "\tX X will be stored in the %argv[x]% variable (cumulative)"),
    ("--args-rest", "\tX Y... X, Y... will be stored in the %argvx% variables (cumulative)"),
    ("--args-list", "\tX Y... X, Y... will be stored in the %argvx% variables (cumulative)"),
    ("--debug-presence", "\twhen compiling .BAF files check that files referenced do exist"),
    ("--debug-vexil", "\tenables random debugging information for the VexIL source (rarely of interest to end-users"),
    ("--debug-boiic", "\tprints out which files have been changed by BUT_ONLY_IF_IT_CHANGES"),
    ("--debug-change", "\tprints a warning if a file is being COPY_EXISTED without receiving a change."),
    ("--script-style", "X\tuse BCS/BAF style X (BG, PST, IWD1, IWD2)\n\nGeneral Output Options:\n"),
    ("--backup", "X\tbackup files to directory X before overwriting"),
    ("--tlkout", "X\temit X as new DIALOG.TLK"),
    ("--ftlkout", "X\temit X as new DIALOGF.TLK\n\nD Options:\n"),
    ("--transin", "X\tuse translation file X (cumulative)"),
    ("--testtrans", "\ttest all translations files"),
    ("--noheader", "\tdo not emit .D header comments"),
    ("--nofrom", "\tdo not emit .D \"// from:\" comments"),
    ("--full-from", "\tGenerate complete \"// from:\" comments"),
    ("--nocom", "\tdo not emit ANY .D / .BAF comments"),
    ("--transitive", "\tFollow EXTERN links when making D files"),
    ("--toplevel", "\tEmit top-level DLG states only"),
    ("--text", "\temit string text with refs in comments"),
    ("--out", "X\temit to file or directory X"),
    ("--append", "X\tappend to file or directory X"),
    ("--traify", "X\tconvert .D file X to use TRAs (use with --out)"),
    ("--traify#", "X\tstart --traify .TRA file at @X"),
    ("--traify-comment", "\toutput @1 /* ~Hello~ */ rather than @1 when traifying"),
    ("--trbify", "X\tconvert .TRA file X to a TRB (use with --out)"),
    ("--untraify-d", "X\tconvert .D file X to use hardcoded strings..."),
    ("--untraify-tra", "X\t...from TRA file X"),
    ("--extract-kits", "X\textract all kits starting with kit #X"),
    ("--forceify", "X\tconvert .D file X to use forced strrefs (use with --dout)"),
    ("--transref", "\temit string reference numbers in TRA files"),
    ("--trans", "\temit coupled .D and .TRA files\n\nTLK String Options:\n"),
    ("--traify-tlk", "\temit a .TRA file for the given .TLK file (see --textout, --min, --traify#)"),
    ("--make-tlk", "X\tmake a .TLK file from .TRA file X (cumulative, see --tlkout)"),
    ("--string", "X\tdisplay string reference #X (cumulative)"),
    ("--strfind", "X\tdisplay strings that contain X (cumulative, regexp allowed)"),
    ("--strapp", "X\tappend string X to DIALOG.TLK (cumulative)\n\nBIFF Options:\n"),
    ("--list-biffs", "\tenumerate all BIFF files in CHITIN.KEY"),
    ("--list-files", "\tenumerate all resource files in CHITIN.KEY"),
    ("--biff", "X\tenumerate contents of BIFF file X (cumulative)"),
    ("--biff-type", "X\texamine all BIFF resources of extension X ... (cumulative)"),
    ("--biff-str", "X\t... and list those containing X (cumulative, regexp allowed)"),
    ("--biff-name", "X\tassume matching items have a strref name at offset X"),
    ("--biff-value", "X\t... or list those containing value X ..."),
    ("--biff-value-at", "X\t... at offset X"),
    ("--biff-get", "X\textract resource X from game BIFFs (cumulative, regexp allowed)"),
    ("--biff-get-rest", "X, Y, ...\textract resources X, Y, ... from game BIFFs (regexp allowed)"),
    ("--biff-get-list", "X, Y, ...\textract resources X, Y, ... from game BIFFs (regexp allowed)"),
    ("--make-biff", "X\tmake data\\X.bif from all files in folder X, update CHITIN.KEY"),
    ("--remove-biff", "X\tremove references to biff X and its resources, update CHITIN.KEY"),
    ("", "\nARE/ITM/SPL/CRE Options:\n"),
    ("--automate", "X\tautomatically make a TP2 file for ARE/ITM/SPL/CRE/EFF/STO files in X"),
    ("--automate-min", "X\tminimum strref # for --automate (default is SoA)"),
    ("--list-eff", "X\tlist effects in resource X"),
    ("", "\nComparison Options:\n"),
    ("--cmp-from", "X\temit WRITE_BYTEs to turn this file ..."),
    ("--cmp-to", "X\t... into this one"),
    ("--dcmp-from", "X\temit REPLACEs to turn this DLG file ..."),
    ("--dcmp-to", "X\t... into this one"),
    ("--tcmp-from", "X\tcompare this TRA file (or directory of TRA files)..."),
    ("--tcmp-to", "X\t... with this one (or this directory)"),
    ("--bcmp-from", "X\temit APPLY_BCS_PATCH to turn this BCS file..."),
    ("--bcmp-to", "X\t... into this one"),
    ("--bcmp-orig", "X\toriginal file to apply ..."),
    ("--bcmp-patch", "X\t... this patch to"),
    ("--tlkcmp-from", "X\temit STRING_SETs to convert this TLK file ..."),
    ("--tlkcmp-to", "X\t... into this one"),
    ("--tlkcmp-use-strings", "\tmodifies --tlkcmp behavior"),
    ("--min", "X\tlower range for some commands (like --tlkcmp)"),
    ("--max", "X\tupper range for some commands (like --string)"),
    ("", "\nLog Options:\n"),
    ("--log", "X\tlog output and details to X"),
    ("--autolog", "\tlog output and details to QSETUP.DEBUG"),
    ("--logapp", "\tappend to log instead of overwriting"),
    ("--debug-assign", "\tPrint out all values assigned to TP2 variables"),
    ("--debug-value", "\tPrint out all value expressions"),
    ("--continue", "\tcontinue despite TP2 action errors"),
    ("", "\nHelp Options:\n"),
]

HELP_LINES = "  -help\t\tdisplay this list of options\n  --help\tdisplay this list of options\n"
PAUSE = "\n\t\tPress Enter For More Options\n"


def listing(paged):
    out = USAGE
    for i, (key, text) in enumerate(ENTRIES):
        # Ten entries on the first page, eleven on each later one.
        if paged and i >= 10 and (i - 10) % 11 == 0:
            out += PAUSE
        out += "  %s %s\n" % (key, text)
    return out + HELP_LINES


assert len(ENTRIES) == 101 and listing(True).count(PAUSE) == 9

VERSION = "[{quenk}] Quenk version 199\n"
# A run that gets as far as loading the game (here the empty one).
LOADED = VERSION + '[{quenk}] Using scripting style "BG"\n'


def write_tlk(name):
    from quenkfix import tlk
    return lambda d: open(d + "/" + name, "wb").write(tlk.tlk([tlk.entry("x")]))


# The DLG argument is converted, so it has to exist.
def write_tlk_and_dlg(tlk_name, dlg_name):
    from quenkfix import dlg
    def write(d):
        write_tlk(tlk_name)(d)
        open(d + "/" + dlg_name, "wb").write(dlg.dlg([]))
    return write


def write_every_kind(d):
    """The files the script and effect arguments name, all but empty."""
    from quenkfix import eff, itm, spl
    write_tlk_and_dlg("k.TLK", "e.dlg")(d)
    files = {"a.baf": b"", "b.BCS": b"SC\nSC\n", "c.bs": b"SC\nSC\n", "d.d": b"", "f.eff": eff.eff(0),
             "g.itm": itm.itm(), "h.spl": spl.spl()}
    for name, data in files.items():
        open(d + "/" + name, "wb").write(data)


FATAL_INT = "\nFATAL ERROR: Failure(\"int_of_string\")\n"

# Every option with a valid argument: all are accepted and the run ends normally.
EVERY_OPTION = [
    "--nogame", "--game", "{tmp}", "--search", "{tmp}", "--tlkin", "x.tlk", "--ftlkin", "y.tlk",
    "--tlkmerge", "m.tlk", "--yes", "--uninstall", "--reinstall", "--language", "1",
    "--force-install", "2", "--force-uninstall", "0x3", "--force-install-list", "4", "5",
    "--force-uninstall-list", "6", "--process-script", "", "--skip-at-view", "--quick-log",
    "--ask-every", "--noautoupdate", "--noselfupdatemsg", "--args", "a0", "--args-list", "a1",
    "a2", "--debug-presence", "--debug-vexil", "--debug-boiic", "--debug-change",
    "--script-style", "iwd2", "--backup", "bk", "--tlkout", "out.tlk", "--ftlkout", "outf.tlk",
    "--transin", "t.tra", "--testtrans", "--noheader", "--nofrom", "--full-from", "--nocom",
    "--transitive", "--toplevel", "--text", "--out", "o.txt", "--append", "{tmp}",
    "--traify", "x.d", "--traify#", "7", "--traify-comment", "--trbify", "x.tra",
    "--untraify-d", "x.d", "--untraify-tra", "x.tra", "--extract-kits", "0", "--forceify", "x.d",
    "--transref", "--trans", "--traify-tlk", "--make-tlk", "x.tra", "--string", "5",
    "--strfind", "a.*b", "--strapp", "hi", "--list-biffs", "--list-files", "--biff", "b",
    "--biff-type", "itm", "--biff-str", "s", "--biff-name", "8", "--biff-value", "9",
    "--biff-value-at", "10", "--biff-get", "g1", "--biff-get-list", "g2", "g3",
    "--make-biff", "mb", "--remove-biff", "rb", "--automate-min", "100", "--cmp-from", "a",
    "--cmp-to", "b", "--dcmp-from", "a", "--dcmp-to", "b", "--tcmp-from", "a", "--tcmp-to", "b",
    "--bcmp-from", "a", "--bcmp-to", "b", "--bcmp-orig", "a", "--bcmp-patch", "b",
    "--tlkcmp-from", "a", "--tlkcmp-to", "b", "--tlkcmp-use-strings", "--min", "1", "--max", "2",
    "--logapp", "--log", "q.log", "--autolog", "--debug-assign", "--debug-value", "--continue",
    "--biff-get-rest", "g4",
]

CASES = [
    dict(name="--help lists every option in order", args=["--help"],
         stdout=VERSION, stderr=listing(False)),
    dict(name="without TERM the listing pauses after 10 entries, then every 11",
         args=["--help"], env={"TERM": None}, stdin="\n" * 9,
         stdout=VERSION, stderr=listing(True)),
    dict(name="a TERM other than exactly xterm pauses too", args=["--help"],
         env={"TERM": "xterm-color"}, stdin="\n" * 9, stderr=listing(True)),
    dict(name="the listing survives the end of standard input at a pause", args=["--help"],
         env={"TERM": None}, stdin="", stderr=listing(True)),
    # The run then performs the operations, and the first whose files are
    # missing (which one depends on the operations built) ends the run.
    dict(name="every option is accepted", args=EVERY_OPTION, setup=write_tlk("x.tlk"),
         status=1, stdout_has=[VERSION, "\nFATAL ERROR: "],
         stderr="",
         files={"q.log": lambda b: b.count(b"Quenk v 199 Log") == 1,
                "QSETUP.DEBUG": lambda b: b.startswith(b"Quenk v 199 Log"),
                # the output file is opened only when something is printed
                "o.txt": None}),
    dict(name="an Int option with a word that is not an integer exits 2",
         args=["--nogame", "--force-install", "oops"], status=2, stdout=VERSION,
         stderr_has=["{quenk}: wrong argument `oops'; option `--force-install' expects an integer.\n",
                     USAGE]),
    dict(name="an Int option rejects a number with a trailing letter",
         args=["--nogame", "--language", "12abc"], status=2,
         stderr_has=["{quenk}: wrong argument `12abc'; option `--language' expects an integer.\n"]),
    dict(name="a String option as the last word needs an argument",
         args=["--nogame", "--game"], status=2,
         stderr_has=["{quenk}: option `--game' needs an argument.\n", USAGE]),
    dict(name="an Int option as the last word needs an argument",
         args=["--nogame", "--traify#"], status=2,
         stderr_has=["{quenk}: option `--traify#' needs an argument.\n"]),
    dict(name="a List option followed by an empty word exits 2",
         args=["--nogame", "--biff-get-list", "a", ""], status=2,
         stderr_has=["{quenk}: wrong argument `'; option `--biff-get-list' expects a word that "
                     "is not empty.\n", USAGE]),
    dict(name="a List or Rest option as the last word is no error",
         args=["--nogame", "--args-list", "--force-install-rest"], stdout=LOADED, stderr=""),
    dict(name="a List form reads its own words: a bad one is a fatal error with status 1",
         args=["--nogame", "--force-install-list", "3", "oops"], status=1,
         stdout=VERSION + FATAL_INT, stderr=""),
    dict(name="the Rest form takes the following options as components too",
         args=["--nogame", "--force-uninstall-rest", "1", "--yes"], status=1,
         stdout=VERSION + FATAL_INT),
    dict(name="a List form stops at the next option",
         args=["--nogame", "--force-uninstall-list", "1", "0b10", "--yes"], stdout=LOADED),
    dict(name="an unknown script style is a located error, then fatal with status 1",
         args=["--nogame", "--script-style", "bogus"], status=1, stderr="",
         stdout=VERSION + "\n[--script-style] PARSE ERROR at line 1 column 0-4\n"
                "Near Text: bogus\n\tunknown SCRIPT_STYLE\n"
                "\nFATAL ERROR: Parsing.Parse_error\n"),
    dict(name="script style names in any case",
         args=["--nogame", "--script-style", "bg2", "--script-style", "Pst",
               "--script-style", "iwd", "--script-style", "BG1"], stdout=LOADED),
    dict(name="the log opens when its option is met, before a later bad option",
         args=["--nogame", "--log", "early.log", "--bogus"], status=2,
         files={"early.log": lambda b: b.startswith(b"Quenk v 199 Log")}),
    dict(name="the failure of a later option still reaches the open log",
         args=["--nogame", "--log", "q.log", "--force-install-list", "x"], status=1,
         files={"q.log": lambda b: FATAL_INT.encode() in b}),
    dict(name="state numbers and ranges are file arguments",
         args=["--nogame", "12", "3-5", "5-3", "7x", "+4"], stdout=LOADED, stderr=""),
    dict(name="a word without extension that is no number exits 4",
         args=["--nogame", "README"], status=4,
         stdout=VERSION + "Unknown argument: [README]\n\n", stderr=listing(False)),
    dict(name="an empty word is a file argument, and rejected",
         args=["--nogame", ""], status=4, stdout_has=["Unknown argument: []\n\n"]),
    dict(name="a state number beyond 32 bits is rejected",
         args=["--nogame", "99999999999"], status=4,
         stdout_has=["Unknown argument: [99999999999]\n\n"]),
    dict(name="file arguments of every kind are accepted",
         args=["--nogame", "a.baf", "b.BCS", "c.bs", "d.d", "e.dlg", "f.eff", "g.itm", "h.spl",
               "missing.tp", "i.tra", "j.trb", "k.TLK"], setup=write_every_kind,
         stdout=VERSION + "[k.TLK] 1 string entries\n" + LOADED[len(VERSION):]
         + "[E.DLG] loaded\n[./E.d] created from [E.DLG]\n[a.baf] parsed\n[d.d] parsed\n"
         # A TP2 argument reads the installation log and asks for Enter at
         # exit, even when the file itself is missing.
         "WARNING: parsing log [Quenk.log]: Sys_error(\"Quenk.log: No such file or directory\")\n"
         "[f.eff] has effects:\n\tBonus to AC\n[g.itm] has effects:\n[h.spl] has effects:\n"
         "[b.BCS] parsed\n[c.bs] parsed\n\nPress ENTER to exit.\n", stderr="",
         files={"a.bcs": b"SC\nSC\n", "b.baf": b"", "c.baf": b""}),
]
