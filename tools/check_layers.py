#!/usr/bin/env python3
"""Holds the layers of cmake/layers.txt: fails when a file of src/ or tests/
includes a header of a layer above its own, when a library of
src/CMakeLists.txt links one above it, links one whose headers it does not
include or misses one whose headers it includes, and when a unit test
includes a header its library does not link.

Files of tests/ outside every layer folder (tests/support) count as the
bottom layer, since every test program may include them. fuzz/ and bench/
link the top library, so any header is theirs to include."""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".y", ".l")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)
LIBRARY = re.compile(r"^\s*quenk_library\s*\(([^)]*)\)", re.M)


def read_layers():
    with open(os.path.join(ROOT, "cmake", "layers.txt")) as f:
        return [l.strip() for l in f if l.strip() and not l.lstrip().startswith("#")]


def library_of(layer):
    return "quenk_" + layer.replace("/", "_")


class Layers:
    def __init__(self, names):
        # Folders not there yet are no layer yet.
        self.names = [n for n in names if os.path.isdir(os.path.join(ROOT, "src", n))]
        self.rank = {n: i for i, n in enumerate(self.names)}

    def of(self, rel):
        """The layer holding the path rel (relative to src/ or tests/): the
        longest layer folder it lies in, or None."""
        best = None
        for n in self.names:
            if (rel == n or rel.startswith(n + "/")) and (best is None or len(n) > len(best)):
                best = n
        return best


def sources(top):
    for folder, dirs, files in os.walk(os.path.join(ROOT, top)):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCES):
                path = os.path.join(folder, name)
                yield path, os.path.relpath(path, os.path.join(ROOT, top)).replace(os.sep, "/")


def includes(path, top):
    """Each include of the file as (line, text, path relative to its top
    folder): a quoted name found beside the file counts from there."""
    with open(path, encoding="latin-1") as f:
        text = f.read()
    for m in INCLUDE.finditer(text):
        name = m.group(1)
        beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
        if os.path.exists(beside) and beside.startswith(os.path.join(ROOT, top) + os.sep):
            rel = os.path.relpath(beside, os.path.join(ROOT, top)).replace(os.sep, "/")
        else:
            rel = os.path.normpath(name).replace(os.sep, "/")
        yield text.count("\n", 0, m.start()) + 1, name, rel


def libraries(layers):
    """The quenk_library calls: (line, name, folder, [libraries linked])."""
    path = os.path.join(ROOT, "src", "CMakeLists.txt")
    with open(path) as f:
        text = f.read()
    for m in LIBRARY.finditer(text):
        words = m.group(1).split()
        yield (text.count("\n", 0, m.start()) + 1, words[0], words[1],
               [w for w in words[2:] if w.startswith("quenk_")])


def main():
    layers = Layers(read_layers())
    by_library = {library_of(n): n for n in layers.names}
    problems = []
    used = {n: set() for n in layers.names}  # the layers each library's sources include

    for top in ("src", "tests"):
        for path, rel in sources(top):
            own = layers.of(rel)
            if own is None:
                if top == "src":
                    problems.append("src/%s: lies in no layer of cmake/layers.txt" % rel)
                    continue
                own = layers.names[0]
            for line, name, target in includes(path, top):
                there = layers.of(target)
                if there is None:
                    continue
                if layers.rank[there] > layers.rank[own]:
                    problems.append("%s/%s:%d: includes \"%s\" of layer %s, above %s"
                                    % (top, rel, line, name, there, own))
                elif top == "src" and there != own:
                    used[own].add(there)

    linked = {}
    for line, name, folder, deps in libraries(layers):
        where = "src/CMakeLists.txt:%d: %s" % (line, name)
        if folder not in layers.rank:
            problems.append("%s: its folder %s is no layer of cmake/layers.txt" % (where, folder))
            continue
        if name != library_of(folder):
            problems.append("%s: the library of %s is named %s" % (where, folder,
                                                                   library_of(folder)))
        linked[folder] = set()
        for dep in deps:
            there = by_library.get(dep)
            if there is None:
                problems.append("%s: links %s, which is no layer's library" % (where, dep))
            elif layers.rank[there] >= layers.rank[folder]:
                problems.append("%s: links %s, which is not below it" % (where, dep))
            else:
                linked[folder].add(there)
                if there not in used[folder]:
                    problems.append("%s: links %s but includes none of its headers"
                                    % (where, dep))
        for there in sorted(used[folder] - linked[folder], key=layers.rank.get):
            problems.append("%s: includes headers of %s but does not link %s"
                            % (where, there, library_of(there)))
    for n in layers.names:
        if n not in linked:
            problems.append("src/CMakeLists.txt: no quenk_library for the layer %s" % n)

    # What each library reaches through the libraries it links.
    reach = {}
    for n in layers.names:
        reach[n] = {n}
        for d in linked.get(n, ()):
            reach[n] |= reach[d]
    for path, rel in sources("tests"):
        own = layers.of(rel)
        if own is None:
            continue
        for line, name, target in includes(path, "tests"):
            there = layers.of(target)
            if there is not None and layers.rank[there] < layers.rank[own] \
                    and there not in reach[own]:
                problems.append("tests/%s:%d: includes \"%s\" of layer %s, which %s does not link"
                                % (rel, line, name, there, library_of(own)))

    for p in problems:
        print(p)
    if problems:
        print("layer check: %d problem(s); the order is in cmake/layers.txt" % len(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
