"""Checks and setups shared by the end-to-end tables."""
import os
import struct
import subprocess
import tempfile

from quenkfix import backup


def game_files_as_before(game):
    """A check that every file the game function writes is back as it was, and
    that the override folder holds nothing else."""
    def check(folder, result):
        before = {}
        with tempfile.TemporaryDirectory() as ref:
            game(ref)
            for root, _, names in os.walk(ref):
                for n in names:
                    p = os.path.join(root, n)
                    with open(p, "rb") as f:
                        before[os.path.relpath(p, ref)] = f.read()
        for rel, data in before.items():
            assert os.path.exists(os.path.join(folder, rel)), "missing: " + rel
            with open(os.path.join(folder, rel), "rb") as f:
                assert f.read() == data, rel
        for root, _, names in os.walk(os.path.join(folder, "override")):
            for n in names:
                rel = os.path.relpath(os.path.join(root, n), folder)
                assert rel in before, "left behind: " + rel
    return check


def files(*pairs):
    """A setup writing each (path, data) pair under the game folder: bytes as
    they are, text as Latin-1; folders are made as needed."""
    return lambda folder: backup.write_files(folder, dict(pairs))


def both(*setups):
    """One setup that runs each of setups in turn."""
    def setup(folder):
        for s in setups:
            s(folder)
    return setup


def ran_first(words, answers=None):
    """A program step: quenk runs with words in the folder (the answers on
    standard input) before the case's own run, and must succeed."""
    def program(folder, quenk):
        stdin = {"stdin": subprocess.DEVNULL} if answers is None else {"input": answers.encode()}
        subprocess.run([quenk] + words, cwd=folder, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True, **stdin)
        return quenk
    return program


def read_tlk(b):
    """(text, sound) of each entry of a TLK V1 file, from the byte layout; None
    for another file."""
    if b[:8] != b"TLK V1  ":
        return None
    n, s = struct.unpack_from("<II", b, 10)
    out = []
    for i in range(n):
        _, sound, _, _, off, ln = struct.unpack_from("<H8siiII", b, 18 + 26 * i)
        out.append((b[s + off:s + off + ln].decode("latin-1"),
                    sound.rstrip(b"\0").decode("latin-1")))
    return out
