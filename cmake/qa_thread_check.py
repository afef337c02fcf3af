#!/usr/bin/env python3
"""Checks that every thread of the program is owned: no raw std::thread or std::jthread
and no .detach() in the source tree outside the two places that own threads for the
rest (core/owned_threads and core/worker_pool). Comments do not count.

Usage: qa_thread_check.py SOURCE_DIR
Prints each problem as file:line: text and exits 1 when there is one.
"""

import os
import re
import sys

OWNERS = ("core/owned_threads.", "core/worker_pool.")
SUFFIXES = (".h", ".cpp", ".mm")
RAW = re.compile(r"\bstd::j?thread\b(?!::)|\.detach\s*\(")
COMMENT = re.compile(r"//.*$")


def problems(root):
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith(SUFFIXES):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            if rel.startswith(OWNERS):
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    code = COMMENT.sub("", line)
                    if RAW.search(code):
                        yield f"{path}:{number}: a thread not owned by OwnedThreads or a WorkerPool: {line.strip()}"


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    found = list(problems(argv[1]))
    for p in found:
        print(p)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
