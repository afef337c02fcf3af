#!/usr/bin/env python3
"""Checks every #include "..." of the source tree against the layers the build declares.

The build writes one line per layer (qa_layer, qa_tests, the tools, the modules):
    name <TAB> kind <TAB> folder <TAB> deps separated by spaces
A file belongs to the layer with the longest folder that holds it. It may include the
headers of its own layer and of the layers its layer declares, transitively; the
headers directly in src/ (the version constant) are everyone's. The fixtures in
tests/support are read through: what they include counts as included by the test that
includes them. A module links no library of ours, so it may include only header-only
interfaces: headers without a source file beside them (that it calls nothing else of
ours, the module's own symbol check proves).
A declared layer that nothing in the declaring one includes a header of is an error
too: declare what is used, and let what that brings come with it.

Usage: qa_layer_check.py LAYERS_FILE SOURCE_ROOT [STAMP]
Prints each problem as file:line: text and exits 1 when there is one; touches STAMP
when there is none.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".cpp", ".mm")
IMPLEMENTATION_SUFFIXES = (".cpp", ".mm")
PLATFORM_SUBFOLDERS = ("linux", "windows", "macos")
INCLUDE_ROOTS = ("src", "tests", "tools", ".")
GENERATED = {"build_config.h"}  # written into the build tree by configure_file
TRANSPARENT = "tests/support/"


class Layer:
    def __init__(self, name, kind, folder, deps):
        self.name = name
        self.kind = kind
        self.folder = folder.rstrip("/")
        self.deps = deps


def read_layers(path):
    layers = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, kind, folder, deps = (line.split("\t") + [""])[:4]
            layers[name] = Layer(name, kind, folder, deps.split())
    return layers


def closure(layers, name):
    seen = set()
    todo = [name]
    while todo:
        n = todo.pop()
        if n in seen or n not in layers:
            continue
        seen.add(n)
        todo.extend(layers[n].deps)
    return seen


def source_files(root, layers):
    folders = {l.folder.split("/")[0] for l in layers.values()}
    out = []
    for top in sorted(folders):
        for base, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for f in sorted(files):
                if f.endswith(SOURCE_SUFFIXES):
                    out.append(os.path.relpath(os.path.join(base, f), root).replace(os.sep, "/"))
    return out


def owner(layers, rel):
    if rel.startswith("src/") and rel.count("/") == 1 and rel.endswith(".h"):
        return "<shared>"
    best = None
    for l in layers.values():
        if rel == l.folder or rel.startswith(l.folder + "/"):
            if best is None or len(l.folder) > len(best.folder):
                best = l
    return best.name if best else None


def includes(root, rel):
    out = []
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                out.append((number, m.group(1)))
    return out


def resolve(root, rel, target):
    for base in [os.path.dirname(rel)] + list(INCLUDE_ROOTS):
        candidate = os.path.normpath(os.path.join(base, target)).replace(os.sep, "/")
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def is_implemented(root, header):
    """Whether a source file beside the header (or in a platform folder) goes with it."""
    stem = os.path.splitext(os.path.basename(header))[0]
    folder = os.path.join(root, os.path.dirname(header))
    names = [os.path.join(folder, stem + s) for s in IMPLEMENTATION_SUFFIXES]
    for sub in PLATFORM_SUBFOLDERS:
        for s in IMPLEMENTATION_SUFFIXES:
            names.append(os.path.join(folder, sub, stem + s))
            names.append(os.path.join(folder, sub, f"{stem}_{sub}{s}"))
    return any(os.path.isfile(n) for n in names)


def check(root, layers):
    problems = []
    files = source_files(root, layers)
    allowed = {n: closure(layers, n) | {"<shared>"} for n in layers}
    used = {n: set() for n in layers}  # layers each layer's files include

    def reached(rel, seen):
        """(line, include, resolved) of rel, the transparent fixtures read through."""
        for number, target in includes(root, rel):
            path = resolve(root, rel, target)
            if path and path.startswith(TRANSPARENT) and path.endswith(".h"):
                if path not in seen:
                    seen.add(path)
                    yield number, target, path
                    for _, t, p in reached(path, seen):
                        yield number, t, p
                continue
            yield number, target, path

    for rel in files:
        if rel.startswith(TRANSPARENT) and rel.endswith(".h"):
            continue
        me = owner(layers, rel)
        if me not in layers:
            continue
        layer = layers[me]
        for number, target, path in reached(rel, {rel}):
            if path is None:
                if os.path.basename(target) not in GENERATED:
                    problems.append(f"{rel}:{number}: \"{target}\" is not a file of this tree")
                continue
            theirs = owner(layers, path)
            if path.startswith(TRANSPARENT):
                used[me].add(theirs)
                continue
            if theirs is None:
                problems.append(f"{rel}:{number}: \"{target}\" belongs to no layer")
                continue
            used[me].add(theirs)
            if layer.kind == "module" and (not path.endswith(".h") or is_implemented(root, path)):
                problems.append(
                    f"{rel}:{number}: module {me} includes \"{target}\", which has a source "
                    "file: a module may include only header-only interfaces")
            if theirs not in allowed[me]:
                problems.append(
                    f"{rel}:{number}: {me} includes \"{target}\" of {theirs}; it may include "
                    f"only {', '.join(sorted(allowed[me] - {'<shared>'}))}")

    for name, layer in sorted(layers.items()):
        for dep in layer.deps:
            if dep not in layers:
                continue
            if dep not in used[name]:
                problems.append(
                    f"{layer.folder}: {name} declares {dep}, but nothing in it includes a "
                    f"header of {dep}")
    return problems


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__.strip().splitlines()[-4], file=sys.stderr)
        return 2
    layers = read_layers(argv[1])
    problems = check(argv[2], layers)
    for p in problems:
        print(p)
    if problems:
        print(f"include check: {len(problems)} problem(s); the layers are declared in "
              "src/CMakeLists.txt (qa_layer), tests/CMakeLists.txt (qa_tests) and "
              "tools/CMakeLists.txt")
        return 1
    if len(argv) == 4:
        with open(argv[3], "w", encoding="utf-8"):
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
