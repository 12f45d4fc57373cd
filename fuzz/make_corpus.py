#!/usr/bin/env python3
"""Writes the seeds of the fuzz targets, fuzz/corpus/<target>/gen-*, from the
fixture writer of the tests (tests/fixtures/quenkfix):

- the files every fixture script of the unit tests writes (tests/**/
  *_fixtures.py, the resource fixtures, the creature fixtures);
- the game and mod folders of the end-to-end cases (tests/e2e/cases_*.py,
  the crash sweeps' game) and the bundled sample game and mod;
- a few files made here with the fixture writer for forms those lack.

Each seed is put in the form its target reads: behind the pick byte or the
header the target takes first, or cut from a larger text (the trigger list of
a script, the patches of a TP2 file). Seeds of a target are kept small and few:
at most LIMIT of them, picked evenly over the sizes of what there is.

    python3 fuzz/make_corpus.py        # remakes every gen-* seed

Only files named gen-* are written or removed; the seeds found by fuzzing or
made by hand stay as they are.
"""
import difflib
import glob
import hashlib
import importlib.util
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib
from contextlib import redirect_stderr, redirect_stdout

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TESTS = os.path.join(ROOT, "tests")
CORPUS = os.path.join(HERE, "corpus")
sys.path.insert(0, os.path.join(TESTS, "fixtures"))
sys.path.insert(0, os.path.join(TESTS, "e2e"))

from quenkfix import backup, bcs, biff, cre, eff, itm, key, sample, spl, tlk, tp2log  # noqa: E402
from quenkfix.effects import feature  # noqa: E402

PREFIX = "gen-"
# Some cases write their game folder's path into a file (an absolute COPY
# target): the seeds spell the work folder so, not by its random name, which
# would change them at every run.
WORK = "/tmp/quenk-corpus"
LIMIT = 32
MAX_SIZE = 8 * 1024       # most formats
MAX_ARCHIVE = 16 * 1024   # archives and string tables


# ---- Collecting what the tests write ----

class Pool:
    """Files by kind (their extension, lower case; archives by signature),
    each once: kind -> {bytes: label}."""

    def __init__(self):
        self.kinds = {}

    def add(self, kind, label, data):
        self.kinds.setdefault(kind, {}).setdefault(bytes(data), label)

    def get(self, *kinds, limit=MAX_SIZE):
        out = {}
        for k in kinds:
            for data, label in self.kinds.get(k, {}).items():
                if len(data) <= limit:
                    out.setdefault(data, label)
        return [(label, data) for data, label in out.items()]


def kind_of(name, data):
    ext = name.rsplit(".", 1)[1].lower() if "." in name else ""
    if ext in ("bif", "cbf"):
        sig = data[:8]
        return {b"BIFFV1  ": "bif", b"BIFCV1.0": "bifc", b"BIF V1.0": "cbf"}.get(sig, "bifjunk")
    if name.lower() == "quenk.log":
        return "log"
    return ext


def label_of(text):
    return re.sub(r"[^A-Za-z0-9._-]+", "_", text).strip("_")[:60]


def harvest(pool, folder, source, tmp):
    for root, _, names in os.walk(folder):
        for name in sorted(names):
            path = os.path.join(root, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                data = f.read().replace(tmp.encode(), WORK.encode())
            rel = os.path.relpath(path, folder)
            pool.add(kind_of(name, data), label_of(source + "-" + rel), data)


def fixture_scripts(pool, tmp):
    scripts = sorted(glob.glob(os.path.join(TESTS, "**", "*_fixtures.py"), recursive=True))
    scripts.append(os.path.join(TESTS, "fixtures", "make_resources.py"))
    for script in scripts:
        name = os.path.basename(script)[:-3].replace("_fixtures", "")
        out = os.path.join(tmp, "fix", name)
        os.makedirs(out)
        subprocess.run([sys.executable, script, out], check=True, stdout=subprocess.DEVNULL)
        harvest(pool, out, "fix-" + name, tmp)
    out = os.path.join(tmp, "fix", "cre")
    cre.write_all(out)
    harvest(pool, out, "fix-cre", tmp)


def load_module(path):
    spec = importlib.util.spec_from_file_location("corpus_" + os.path.basename(path)[:-3], path)
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod


def e2e_folders(pool, tmp):
    for path in sorted(glob.glob(os.path.join(TESTS, "e2e", "cases_*.py"))):
        table = os.path.basename(path)[len("cases_"):-3]
        for i, case in enumerate(load_module(path).CASES):
            if not case.get("game") and not case.get("setup"):
                continue
            folder = os.path.join(tmp, "e2e", "%s_%d" % (table, i), "game")
            os.makedirs(folder)
            with redirect_stdout(io.StringIO()), redirect_stderr(io.StringIO()):
                if case.get("game"):
                    case["game"](folder)
                if case.get("setup"):
                    case["setup"](folder)
            harvest(pool, folder, "e2e-%s%d" % (table, i), tmp)
    # The crash sweeps' game and its waiting mod.
    crash = load_module(os.path.join(TESTS, "e2e", "crash_safety.py"))
    folder = os.path.join(tmp, "e2e", "crash_safety")
    os.makedirs(folder)
    for writer in ("write_game", "write_waiting_mod"):
        if hasattr(crash, writer):
            getattr(crash, writer)(folder)
    harvest(pool, folder, "e2e-crash", tmp)
    folder = os.path.join(tmp, "sample")
    sample.write(folder)
    shutil.copytree(os.path.join(ROOT, "sample", "mod"), folder, dirs_exist_ok=True)
    harvest(pool, folder, "sample", tmp)


def made_here(pool):
    """Forms the test fixtures lack, written with the fixture writer."""
    T = key.TYPES
    # Archives: tilesets, tables at an offset, blocks of several sizes.
    files = [(T["ITM"], itm.itm(price=5)), (T["DLG"], bytes(range(200))), (T["BCS"], b""),
             (T["2DA"], b"2DA V1.0\r\n*\r\n  A B\r\nR 1 2\r\n")]
    tiles = bytes((i * 5) % 256 for i in range(biff.TILE_SIZE))
    plain = biff.plain(files, [(tiles, 1, biff.TILE_SIZE)])
    pool.add("bif", "made-tileset.bif", plain)
    pool.add("bif", "made-offset.bif", biff.plain(files, table_offset=40))
    pool.add("bif", "made-empty.bif", biff.plain([]))
    for block in (1, 64, 4096):
        pool.add("bifc", "made-blocks%d.bif" % block, biff.compressed(biff.plain(files), block))
    pool.add("cbf", "made-plain.cbf", biff.cbf(biff.plain(files)))
    pool.add("cbf", "made-tileset.cbf", biff.cbf(plain, name=b"x.bif"))
    # Indexes in both layouts, over archives on several locations.
    biffs = [("data\\a.bif", 100, 1), ("DATA\\B.BIF", 0, 2), ("cd2\\c.cbf", 9, 4)]
    res = [("sw1h01", T["ITM"], 0, 0, 0), ("AR0100", T["TIS"], 0, 1, 1),
           ("x", T["BCS"], 3, 0, 2), ("dup", T["ITM"], 0, 0, 0), ("odd", 1234, 0, 0, 0)]
    for layout in ("canonical", "shuffled"):
        pool.add("key", "made-%s.key" % layout, key.key(biffs, res, layout=layout))
    pool.add("key", "made-empty.key", key.key([], []))
    # String tables with flags, sounds, language and texts out of order.
    entries = [tlk.entry("Hello", sound="HI01"), tlk.entry("", flags=0),
               tlk.entry("~tilde~ \"quote\" %percent%", flags=7, volume=2, pitch=-1),
               tlk.entry("Line\r\nbreak")]
    pool.add("tlk", "made-reversed.tlk", tlk.tlk(entries, language=3, reverse_texts=True))
    pool.add("tlk", "made-empty.tlk", tlk.tlk([]))
    # Compiled scripts of every layout.
    pc = bcs.obj(ea=2, name="Imoen", ids=(17, 1, 0, 0, 0), rect=(1, 2, 3, 4))
    blocks = [([bcs.trigger(0x400F, 1, str1="GLOBALvar", o=pc),
                bcs.trigger(0x401C, negated=True, o=bcs.obj(ea=255, klass=1), point=(5, 6))],
               [(100, [bcs.action(30, int1=1, str1="GLOBALvar"),
                       bcs.action(7, actor=pc, point=(100, 200), int2=3, str1="GUARD")])]),
              ([bcs.trigger(0x4023)], [(50, [bcs.action(0)]), (50, [bcs.action(85)])])]
    for style in ("BG", "IWD1", "IWD2", "PST"):
        pool.add("bcs", "made-%s.bcs" % style.lower(), bcs.bcs(style, blocks))
    # Items and spells whose blocks name many opcodes, timings and saves.
    effects = [feature(op, target=1 + op % 2, param1=op, param2=op % 5, timing=(1, 9, 4, 0)[op % 4],
                       prob1=(100, 60)[op % 2], save_type=op % 3, save_bonus=-op % 5,
                       dice=op % 4, sides=6, resource="RES%d" % op)
               for op in (0, 12, 17, 25, 58, 101, 139, 146, 177, 233)]
    pool.add("itm", "made-opcodes.itm",
             itm.itm(price=99, flags=0x40, enchantment=-1,
                     abilities=[itm.ability(effects=5, first=0), itm.ability(effects=5, first=5)],
                     equipped=effects[:3], ability_effects=effects))
    pool.add("spl", "made-opcodes.spl",
             spl.spl(abilities=[spl.ability(level=l, effects=2, first=2 * l) for l in range(3)],
                     casting=effects[:2], ability_effects=effects[:6]))
    for op in (12, 101, 233):
        pool.add("eff", "made-op%d.eff" % op, eff.eff(op, param1=op, param2=3, timing=1,
                                                       resource="RES"))
    # Effect files cut short: before the signature, inside the fields read.
    for size in (7, 30):
        pool.add("eff", "made-cut%d.eff" % size, eff.eff(12)[:size])
    # The records beside a component's backups.
    for values in ([], ["one"], ["", "two words", "\x00\xff"]):
        pool.add("args", "made-args%d" % len(values), backup.args_record(values))
    for replies in ([], [("name", "Bob")], [("a", ""), ("%var%", "line\nbreak")]):
        pool.add("readln", "made-readln%d" % len(replies), backup.readln_record(replies))
    # Installation logs of every form.
    entries = [("SETUP-A.TP2", 0, 0, "First"), ("MODS/SETUP-B.TP2", 1, 2, "Group -> Name"),
               ("SETUP-A.TP2", 0, 1, "Gone", True), ("SETUP-~1.TP2", 0, 3, "~x~", "temporarily")]
    pool.add("log", "made-full.log", tp2log.log(entries))
    pool.add("log", "made-quick.log", tp2log.log(entries, quick=True))


# ---- Seeds in each target's form ----

def spread(seeds, limit=LIMIT):
    """At most limit seeds (each content once): those made here for forms the
    tests lack, then the others evenly over their sizes."""
    unique = {}
    for name, data in seeds:
        unique.setdefault(bytes(data), name)
    items = sorted(unique.items(), key=lambda x: (len(x[0]), x[0]))
    kept = [x for x in items if x[1].startswith("made-")][:limit]
    rest = [x for x in items if not x[1].startswith("made-")]
    room = limit - len(kept)
    if len(rest) > room:
        step = (len(rest) - 1) / max(room - 1, 1)
        rest = [rest[round(i * step)] for i in range(room)]
    return [(n, d) for d, n in sorted(kept + rest, key=lambda x: (len(x[0]), x[0]))]


def behind(byte, seeds, tag=None):
    """The seeds behind one pick byte."""
    suffix = "-%s" % (tag if tag is not None else "p%d" % byte)
    return [(name + suffix, bytes([byte]) + data) for name, data in seeds]


def cycled(picks, seeds):
    """Each seed behind the next of the pick bytes in turn."""
    return [(name + "-p%d" % picks[i % len(picks)], bytes([picks[i % len(picks)]]) + data)
            for i, (name, data) in enumerate(seeds)]


TP2_PATCH = re.compile(
    r"\s*(WRITE_|READ_|SAY\b|SET\b|SPRINT\b|TEXT_SPRINT\b|SNPRINT\b|PATCH_|REPLACE|INSERT_|"
    r"DELETE_|COUNT_|EVALUATE_BUFFER|LPF\b|LAUNCH_PATCH|ADD_STORE_ITEM|ADD_MAP_NOTE|"
    r"ADD_KNOWN_SPELL|ADD_MEMORIZED_SPELL|REMOVE_|ADD_CRE_ITEM|SET_2DA|READ_2DA|GET_STRREF|"
    r"FOR\b|WHILE\b|INNER_ACTION|INNER_PATCH|APPLY_BCS_PATCH|DECOMPILE_|COMPILE_|TO_UPPER|"
    r"TO_LOWER|ALTER_|LOOKUP_IDS|SPRINTF\b|END\b|BEGIN\b|ELSE\b)")
TP2_COPY = re.compile(r"\s*(COPY\w*)\s+(~[^~]*~\s*)+")
TP2_COMPONENT = re.compile(r"BEGIN\s*[~\"%@]")
TP2_COPY_OPTION = re.compile(r"\b(BUT_ONLY_IF_IT_CHANGES|BUT_ONLY|IF_EXISTS)\b")


def tp2_patches(text):
    """The patch lines of a TP2 text, one run of lines each: the patches
    after each COPY, with the COPY's file names cut off."""
    runs, run = [], []
    for line in text.splitlines(keepends=True):
        m = TP2_COPY.match(line)
        if m:
            if run:
                runs.append(run)
            rest = line[m.end():]
            run = [rest] if TP2_PATCH.match(rest) and rest.strip() else []
        elif (TP2_PATCH.match(line) and not TP2_COMPONENT.match(line)
              and (run or not line.strip().startswith(("BEGIN", "END")))):
            run.append(line)
        elif run:
            runs.append(run)
            run = []
    if run:
        runs.append(run)
    texts = [TP2_COPY_OPTION.sub("", "".join(r)) for r in runs]
    return [t for t in texts if t.strip()]


def tp2_components(text):
    """The actions of each component of a TP2 text (what follows its BEGIN
    line), as action files read them."""
    parts = re.split(r"(?m)^BEGIN\b[^\n]*\n", text)
    return [p for p in parts[1:] if p.strip()]


def baf_pieces(text):
    """The trigger lists and action lists of a BAF text."""
    triggers = re.findall(r"(?s)\bIF\b(.*?)\bTHEN\b", text)
    actions = re.findall(r"(?s)RESPONSE\s+#\d+\s(.*?)(?=\bRESPONSE\b|\bEND\b)", text)
    return [t for t in triggers if t.strip()], [a for a in actions if a.strip()]


def fdp_string(data):
    """data as FuzzedDataProvider's ConsumeRandomLengthString reads it back:
    backslashes doubled, ended by a backslash and another byte."""
    return data.replace(b"\\", b"\\\\") + b"\\x"


def mutated(text):
    """text with some lines changed, removed and added, for a diff to make."""
    lines = text.splitlines(keepends=True)
    out = []
    for i, line in enumerate(lines):
        if i % 5 == 1:
            continue
        if i % 7 == 3:
            out.append(line.upper() if line.upper() != line else line + "changed\n")
            continue
        out.append(line)
        if i % 6 == 2:
            out.append("added %d\n" % i)
    return "".join(out)


def unified(old, new, n):
    return "".join(difflib.unified_diff(old.splitlines(keepends=True),
                                        new.splitlines(keepends=True), "a", "b", n=n))


# The dialogues of the end-to-end games named as the ones fuzz_dcompile's game
# holds: A (three states) and B (one state leading into A).
DCOMPILE_NAMES = {"MAIN": "A", "OTHER": "B", "SAMPLEGU": "A", "FIVE": "A", "ICT": "B"}


def as_dcompile_game(text):
    return re.sub(r"\b(%s)\b" % "|".join(DCOMPILE_NAMES), lambda m: DCOMPILE_NAMES[m.group(1)],
                  text)


def d_pick(entry, flags):
    """fuzz_d's first byte for an entry and its flag bits: the target takes
    the entry as the byte's value modulo 3, so the flags added to the entry
    would move a seed to another; bits above them, which it reads for
    nothing else, bring the value back to the entry's."""
    pick = entry + flags
    while pick % 3 != entry:
        pick += 32
    return pick


def text_of(data):
    return data.decode("latin-1")


def enc(text):
    return text.encode("latin-1")


def seeds_of(pool):
    """target -> list of (name, bytes)."""
    t = {}

    # Archives: the first byte picks the form (0 as it is, 1 behind the plain
    # signature, 2 behind the compressed one, 3 a plain archive cut into
    # blocks of 16 + 16 * the second byte); the rest is the archive.
    plain = pool.get("bif", limit=MAX_ARCHIVE)
    comp = pool.get("bifc", limit=MAX_ARCHIVE)
    cbfs = pool.get("cbf", limit=MAX_ARCHIVE)
    t["biff"] = spread(
        [(n, b"\0\0" + d) for n, d in spread(plain + comp + cbfs, 12)]
        + [(n + "-p1", b"\1\0" + d[8:]) for n, d in spread(plain, 6)]
        + [(n + "-p2", b"\2\0" + d[8:]) for n, d in spread(comp, 6)]
        + [(n + "-p3b%d" % b, bytes([3, b]) + d[8:])
           for (n, d), b in zip(spread(plain, 6), (0, 3, 15, 63, 255, 1))], 36)
    # CBF: 0 as it is; 1 a stream behind a header whose name is the second
    # byte long; 2 an archive (after its signature) compressed whole, cut
    # short when the third byte is odd.
    t["cbf"] = spread(
        [(n, b"\0\0\0" + d) for n, d in cbfs]
        + [(n + "-p1", b"\1\4\0" + zlib.compress(d)) for n, d in spread(plain, 4)]
        + [(n + "-p2c%d" % c, bytes([2, 8, c]) + d[8:])
           for (n, d), c in zip(spread(plain, 8), (0, 0, 2, 0, 129, 0, 255, 4))])
    t["key"] = spread(pool.get("key"))
    t["tlk"] = spread(pool.get("tlk", limit=MAX_ARCHIVE))
    dlgs = pool.get("dlg")
    t["dlg"] = spread(dlgs)
    # The emitter's settings: comments, texts, TRA output, "// from:" lists,
    # the female table, a TRA file, links followed, top level only.
    t["dlg_emit"] = cycled([0x00, 0x03, 0x27, 0x1F, 0x51, 0xFF, 0x62, 0x8C], spread(dlgs))
    # Comments, texts, TRA output, references in the TRA, "// from:", the
    # female table, linked states.
    t["dlg_roundtrip"] = cycled([0x00, 0x01, 0x07, 0x0F, 0x13, 0x25, 0x41, 0x7F], spread(dlgs))

    cres = pool.get("cre")
    t["cre"] = spread(cres)
    versions = {b"CRE V1.0": 0, b"CRE V9.0": 1, b"CRE V2.2": 2, b"CRE V1.2": 3}
    t["cre_patches"] = spread([(n + "-p%d" % versions[d[:8]], bytes([versions[d[:8]]]) + d[8:])
                               for n, d in cres if d[:8] in versions])
    t["itm"] = spread(pool.get("itm"))
    t["spl"] = spread(pool.get("spl"))
    t["eff"] = spread(pool.get("eff"))
    # Stores: 0 first, 1-3 after, before, last (by name), 4 PLUS, 5
    # unlimited; 6 a map note on an area.
    stores = spread(pool.get("sto"), 18)
    t["store"] = spread(cycled([0, 1, 2, 3, 4, 5], stores) + behind(6, spread(pool.get("are"), 12)))
    # 2DA: the row, column and column count come first.
    tables = spread(pool.get("2da"))
    picks = [(1, 1, 0), (0, 0, 3), (2, 3, 5), (3, 1, 2), (15, 7, 1), (4, 2, 4)]
    t["2da_patches"] = [(n + "-r%dc%dn%d" % picks[i % 6], bytes(picks[i % 6]) + d)
                        for i, (n, d) in enumerate(tables)]
    # IDS: the first bit picks the IWD lexer.
    t["ids"] = cycled([0, 1], spread(pool.get("ids"), 40))

    # Scripts.
    bcss = spread(pool.get("bcs"))
    t["bcs"] = bcss
    styles = {"bg": 0, "iwd1": 1, "iwd2": 2, "pst": 3}
    bafs = spread(pool.get("baf"))
    triggers, actions = [], []
    for n, d in bafs:
        tr, ac = baf_pieces(text_of(d))
        triggers += [(n + "-if%d" % i, enc(x)) for i, x in enumerate(tr)]
        actions += [(n + "-then%d" % i, enc(x)) for i, x in enumerate(ac)]

    def style_of(name):
        for s, v in styles.items():
            if re.search(r"(^|[-_])%s([-_.]|$)" % s, name.lower()):
                return v
        return 0
    t["baf"] = (behind(0, bafs, "baf") + behind(1, spread(triggers, 8), "if")
                + behind(2, spread(actions, 8), "then")
                + [(n + "-bcs", bytes([3 + 4 * style_of(n)]) + d) for n, d in bcss])
    # D: the first byte picks the entry (0 D, 1 TRA, 2 log) and adds a game
    # (4), modder mode (8) and the recording of literal texts (16).
    ds = spread(pool.get("d"))
    t["d"] = (cycled([d_pick(0, f) for f in (0, 4, 12, 20, 28)], ds)
              + cycled([d_pick(1, f) for f in (0, 8, 16)], spread(pool.get("tra"), 20))
              + cycled([d_pick(2, f) for f in (0, 4, 8)], spread(pool.get("log"), 16)))
    # fuzz_dcompile's first byte: modder mode and debug messages.
    t["dcompile"] = cycled([0, 1, 2, 3], spread(
        ds + [(n + "-ab", enc(as_dcompile_game(text_of(d)))) for n, d in ds], 40))
    t["trb"] = spread(pool.get("trb"))
    t["install_records"] = spread(pool.get("args", "readln"))

    # TP2 texts: whole files (0), action files and component bodies (1),
    # patch lists (2).
    tp2s = spread(pool.get("tp2"), 40)
    tpas = pool.get("tpa", "tph")
    bodies = [(n + "-c%d" % i, enc(c)) for n, d in tp2s
              for i, c in enumerate(tp2_components(text_of(d)))]
    patches = [(n + "-patch%d" % i, enc(p)) for n, d in tp2s + tpas
               for i, p in enumerate(tp2_patches(text_of(d)))] + pool.get("tpp")
    t["tp2_grammar"] = (behind(ord("0"), tp2s, "file") + behind(ord("1"), spread(tpas + bodies, 24),
                                                                "actions")
                        + behind(ord("2"), spread(patches, 24), "patches"))
    t["tp2_lexer"] = spread(tp2s + tpas + pool.get("tpp") + pool.get("d"), 40)

    # Text patches: a pattern and a replacement from the TP2 texts' REPLACE
    # patches, then contents, cut apart by NUL bytes.
    pairs = []
    for n, d in tp2s:
        for m in re.finditer(r"(?:REPLACE_TEXTUALLY|REPLACE_EVALUATE)\s+(?:\w+\s+)*~([^~]*)~\s+"
                             r"(?:BEGIN.*?END\s+)?~([^~]*)~", text_of(d), re.S):
            pairs.append((m.group(1), m.group(2)))
    pairs += [(r"\([a-z]+\)_\([0-9]+\)", r"\2_\1"), ("^IF", "IF // x"), ("A[BC]*", "%MATCH0%!"),
              ("[0-9]+", "(%MATCH0%)"), ("~", "\""), (r"\bSet\w*(\"\([^\"]*\)\"", r"\1")]
    texts = spread(pool.get("2da") + pool.get("baf") + pool.get("tra"), 12)
    t["text_patch"] = [("%s-re%d" % (n, i), enc(pairs[i % len(pairs)][0]) + b"\0"
                        + enc(pairs[i % len(pairs)][1]) + b"\0" + d)
                       for i, (n, d) in enumerate(texts)]
    # The regular expressions: a pattern and a template as the target's
    # string reader takes them, the text; the last three bytes are read
    # first: case folding, a literal pattern, where the search starts.
    t["regex"] = [("%s-re%d" % (n, i), fdp_string(enc(pairs[i % len(pairs)][0]))
                   + fdp_string(enc(pairs[i % len(pairs)][1])) + d[:512]
                   + bytes([i % 9, i % 3 == 2, i % 2]))
                  for i, (n, d) in enumerate(texts)]
    # Diffs: a text, a NUL byte, the diff that changes it (the first byte of
    # the text picks the context of the diff the target makes itself).
    texts = spread(pool.get("baf") + pool.get("tp2") + pool.get("2da") + pool.get("d"), 16)
    t["patch"] = [("%s-diff%d" % (n, i % 4), d + b"\0" + enc(unified(text_of(d),
                                                                       mutated(text_of(d)), i % 4)))
                  for i, (n, d) in enumerate(texts)]
    t["patch"] += [(n + "-bcmp", b) for n, b in patch_pairs(pool)]
    # The field readers: a buffer (a file's first 512 bytes), then the
    # operations, read from the end.
    heads = spread(pool.get("itm") + pool.get("cre") + pool.get("dlg") + pool.get("key"), 12)
    t["fields"] = [(n, fdp_string(d[:512]) + hashlib.sha256(d).digest() * 2) for n, d in heads]
    return t


def patch_pairs(pool):
    """The script patches of the end-to-end cases with the scripts they apply to."""
    out = []
    for _, p in pool.get("patch"):
        for n, s in pool.get("bcs"):
            if s and len(s) < 4096:
                out.append((n, s + b"\0" + p))
    return spread(out, 6)


def write(targets):
    total = 0
    for target, seeds in sorted(targets.items()):
        folder = os.path.join(CORPUS, target)
        os.makedirs(folder, exist_ok=True)
        for old in glob.glob(os.path.join(folder, PREFIX + "*")):
            os.remove(old)
        names = set()
        for name, data in seeds:
            name = PREFIX + label_of(name)
            while name in names:
                name += "_"
            names.add(name)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
            total += len(data)
        print("%-16s %3d seeds, %7d bytes" % (target, len(seeds), sum(len(d) for _, d in seeds)))
    print("%-16s %12d bytes" % ("all", total))


def main():
    pool = Pool()
    tmp = tempfile.mkdtemp(prefix="quenk-corpus-")
    try:
        fixture_scripts(pool, tmp)
        e2e_folders(pool, tmp)
    finally:
        shutil.rmtree(tmp)
    made_here(pool)
    write(seeds_of(pool))
    return 0


if __name__ == "__main__":
    sys.exit(main())
