"""Checks shared by the end-to-end tables."""
import os
import tempfile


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
    def setup(folder):
        for rel, data in pairs:
            path = os.path.join(folder, rel)
            os.makedirs(os.path.dirname(path) or folder, exist_ok=True)
            with open(path, "wb") as f:
                f.write(data if isinstance(data, bytes) else data.encode("latin-1"))
    return setup
