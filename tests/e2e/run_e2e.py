#!/usr/bin/env python3
"""Runs the built quenk binary on a table of end-to-end cases.

A table is a Python file defining CASES, a list of dicts:
  name     what the case shows
  args     the words after the program path; "{game}" and "{tmp}" expand
  game     optional function(folder) that writes the game folder (the
           fixture writer's builders); the run's current folder is that folder
  setup    optional function(folder) run after game, for extra files
  stdin    text fed to standard input (default: empty)
  env      extra environment variables (TERM defaults to "xterm")
  program  optional function(folder, quenk) returning the path to run the
           program as (a link to quenk, say); "{program}" in expected texts
           stands for it
  status   expected exit status (default 0)
  stdout / stderr          exact expected text, when given
  stdout_has / stderr_has  list of texts that must appear, in order
  files    {path: bytes | str | None | function(bytes) -> bool}; None means
           the file must not exist
  check    optional function(folder, result) raising AssertionError
"""
import argparse
import difflib
import hashlib
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))


def load_table(path):
    spec = importlib.util.spec_from_file_location(os.path.basename(path)[:-3], path)
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod.CASES


def diff(expected, actual, label):
    e = expected.splitlines(keepends=True)
    a = actual.splitlines(keepends=True)
    return "".join(difflib.unified_diff(e, a, "expected " + label, "actual " + label))


def check_in_order(text, parts, label):
    pos = 0
    for p in parts:
        i = text.find(p, pos)
        if i < 0:
            return "%s lacks (after offset %d): %r\n--- %s was:\n%s" % (label, pos, p, label, text)
        pos = i + len(p)
    return None


def run_case(quenk, case, keep, record=None):
    tmp = tempfile.mkdtemp(prefix="quenk-e2e-")
    try:
        folder = os.path.join(tmp, "game")
        os.makedirs(folder)
        if case.get("game"):
            case["game"](folder)
        if case.get("setup"):
            case["setup"](folder)
        args = [a.replace("{game}", folder).replace("{tmp}", tmp) for a in case.get("args", [])]
        env = dict(os.environ)
        env["TERM"] = "xterm"
        env.pop("quenkautoupdate", None)
        env.pop("quenkautoupdatesilent", None)
        for k, v in case.get("env", {}).items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = v
        argv0 = case.get("argv0", quenk)
        program = case["program"](folder, quenk) if case.get("program") else quenk
        proc = subprocess.run([program] + args, executable=program, cwd=folder, env=env,
                              input=case.get("stdin", "").encode("latin-1"),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        out = proc.stdout.decode("latin-1")
        err = proc.stderr.decode("latin-1")
        if program != quenk:
            out = out.replace(program, "{program}")
            err = err.replace(program, "{program}")
        out = out.replace(quenk, "{quenk}")
        err = err.replace(quenk, "{quenk}")
        if record is not None:
            # What the case printed, so that two builds can be compared byte
            # for byte (tools/e2e_outputs.sh).
            with open(record, "wb") as f:
                text = "status %d\n--- stdout\n%s--- stderr\n%s" % (proc.returncode, out, err)
                text = text.replace(folder, "{game}").replace(tmp, "{tmp}")
                f.write(("case %s\n" % case["name"]).encode("utf-8") + text.encode("latin-1"))
        problems = []
        want = case.get("status", 0)
        if proc.returncode != want:
            problems.append("exit status %d, expected %d" % (proc.returncode, want))
        for label, text in (("stdout", out), ("stderr", err)):
            if label in case:
                exp = case[label].replace("{game}", folder).replace("{tmp}", tmp)
                if exp != text:
                    problems.append(diff(exp, text, label))
            if label + "_has" in case:
                parts = [p.replace("{game}", folder).replace("{tmp}", tmp)
                         for p in case[label + "_has"]]
                p = check_in_order(text, parts, label)
                if p:
                    problems.append(p)
            if label + "_lacks" in case:
                for p in case[label + "_lacks"]:
                    if p in text:
                        problems.append("%s holds %r" % (label, p))
        for path, exp in case.get("files", {}).items():
            full = os.path.join(folder, path)
            if exp is None:
                if os.path.exists(full):
                    problems.append("file %s exists" % path)
                continue
            if not os.path.exists(full):
                problems.append("file %s missing" % path)
                continue
            with open(full, "rb") as f:
                got = f.read()
            if callable(exp):
                if not exp(got):
                    problems.append("file %s fails its check" % path)
            else:
                if isinstance(exp, str):
                    exp = exp.encode("latin-1")
                if got != exp:
                    problems.append(diff(exp.decode("latin-1"), got.decode("latin-1"),
                                         "file " + path))
        if case.get("check"):
            try:
                case["check"](folder, proc)
            except AssertionError as e:
                problems.append("check failed: %s" % e)
        if problems and (not case.get("stdout") and "stdout" not in case):
            problems.append("--- stdout was:\n" + out + "\n--- stderr was:\n" + err)
        return problems
    finally:
        if not keep:
            shutil.rmtree(tmp, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quenk", required=True)
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("-k", dest="only", default=None, help="run cases whose name holds this")
    ap.add_argument("--record", default=None,
                    help="a folder to write each case's exit status and output into")
    ap.add_argument("tables", nargs="+")
    a = ap.parse_args()
    quenk = os.path.abspath(a.quenk)
    passed = failed = 0
    seen = {}
    for t in a.tables:
        for case in load_table(t):
            if a.only and a.only not in case["name"]:
                continue
            record = None
            if a.record:
                os.makedirs(a.record, exist_ok=True)
                # By the case's name, so a table may be renamed or reordered;
                # a name given twice counts its cases.
                seen[case["name"]] = seen.get(case["name"], 0) + 1
                record = os.path.join(a.record, "%s-%d.txt" % (hashlib.sha1(
                    case["name"].encode("utf-8")).hexdigest()[:16], seen[case["name"]]))
            problems = run_case(quenk, case, a.keep, record)
            if problems:
                failed += 1
                print("FAIL: %s" % case["name"])
                for p in problems:
                    print(p)
            else:
                passed += 1
                print("ok: %s" % case["name"])
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
