#!/usr/bin/python3
"""Derives the folder-level include graph of src/ and fails when a folder includes one that
stands later in the layer order of docs/architecture.md, which also rules out cycles, or when a
folder below the widgets includes a Qt header. The front door is checked too: the public headers
(include/tqivi/) include only public headers, and the hosts (apps/, python/, the Designer plugin
in plugins/) include only public headers and their own files, never a folder of src/.

Usage: tools/check_layers.py [-v] [source root]   (default root: the tree this script sits in;
-v prints the folder edges found)
"""
import pathlib
import re
import sys

# Bottom to top; a folder may include only the folders before it (and include/tqivi/).
# Folders on one row are siblings and do not include each other. A file listed on its own row
# stands apart from its folder.
LAYERS = [
    ["errors"],
    ["text", "files"],
    ["driver/specific"],
    ["driver/simulated", "driver/scpi"],
    ["driver"],
    ["configurations"],
    ["channels"],
    ["control"],
    ["widgets/panels", "widgets/pages"],
    ["widgets"],  # the Qt services and the widget host, which registers the standard panels
]
# The served instrument is a test tool (tqivi::serve, linked by tests, benchmarks and the
# command-line host's serve command), built from the simulated supply's inner parts.
HOST_EXEMPT = ["apps/tqdcpower/serve"]
# The first part of every include path that names a folder of src/.
SRC_FOLDERS = {"errors", "text", "files", "driver", "configurations", "channels", "control", "widgets"}
RANK = {folder: rank for rank, row in enumerate(LAYERS) for folder in row}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
QT_INCLUDE = re.compile(r'^\s*#\s*include\s*<(Q[A-Za-z]*|Qt[A-Za-z]*/[^>]*)>', re.MULTILINE)


def folder_of(relative):
    """The layer a path under src/ belongs to: the file itself or its longest listed folder."""
    if relative in RANK:
        return relative
    parts = pathlib.PurePosixPath(relative).parts[:-1]
    for length in range(len(parts), 0, -1):
        candidate = "/".join(parts[:length])
        if candidate in RANK:
            return candidate
    return None


def check_core(src, faults, edges):
    """The layer order inside src/."""
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(src).as_posix()
        source = folder_of(relative)
        if source is None:
            faults.append(f"src/{relative}: in no folder of the layer table")
            continue
        text = path.read_text(encoding="utf-8")
        if not source.startswith("widgets"):
            for qt in QT_INCLUDE.findall(text):
                faults.append(f"src/{relative}: the core includes the Qt header <{qt}>")
        for included in INCLUDE.findall(text):
            if included.startswith("tqivi/") or not (src / included).is_file():
                continue
            target = folder_of(included)
            if target is None or target == source:
                continue
            edges.add((source, target))
            if RANK[target] >= RANK[source]:
                faults.append(f"src/{relative}: {source} includes {included}, which is not below it")


def check_front_door(root, faults):
    """Public headers include public headers only; hosts include no folder of src/."""
    src = root / "src"
    for path in sorted((root / "include" / "tqivi").rglob("*.h")):
        for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if not included.startswith("tqivi/"):
                faults.append(f"{path.relative_to(root).as_posix()}: a public header includes "
                              f"{included}, which is not public")
    for folder in ("apps", "python", "plugins"):
        for path in sorted((root / folder).rglob("*")):
            relative = path.relative_to(root).as_posix()
            if path.suffix not in (".h", ".cpp") or any(
                    relative.startswith(exempt + "/") for exempt in HOST_EXEMPT):
                continue
            for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
                if included.startswith("tqivi/"):
                    continue
                if (src / included).is_file() or included.split("/")[0] in SRC_FOLDERS:
                    faults.append(f"{relative}: a host includes {included} from src/; hosts "
                                  "include only tqivi/... (grow the public headers instead)")


def main():
    verbose = "-v" in sys.argv[1:]
    roots = [argument for argument in sys.argv[1:] if argument != "-v"]
    root = pathlib.Path(roots[0]) if roots else pathlib.Path(__file__).resolve().parent.parent
    faults = []
    edges = set()
    check_core(root / "src", faults, edges)
    check_front_door(root, faults)
    if verbose:
        for source, target in sorted(edges, key=lambda e: (RANK[e[0]], RANK[e[1]])):
            print(f"{source} -> {target}")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
