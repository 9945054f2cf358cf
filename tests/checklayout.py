#!/usr/bin/env python3
"""Holds the tree to its rooms: each product folder includes headers only
of the folders beneath it (the table below, as ARCHITECTURE.md draws it),
so no tool reaches into another; and no folder grows past 20 translation
units or a fifth of the product's C++ lines."""
import pathlib
import re
import sys

# Each room and the rooms whose headers it may include, besides its own.
MAY_INCLUDE = {
    "d88": set(),
    "digest": set(),
    "d88write": {"d88"},
    "capture": {"d88", "d88write"},
    "set": {"d88"},
    "console": {"d88", "set"},
    "report": {"console"},
    "survey": {"report", "console", "set", "d88", "digest", "capture"},
    "output": {"console", "d88"},
    "extract": {"output", "console", "set", "d88", "capture"},
    "checker": {"survey", "report", "console", "set", "d88", "digest", "capture"},
    "merge": {"survey", "report", "output", "console", "set", "d88", "d88write", "digest",
              "capture"},
}
MAX_UNITS = 20
MAX_SHARE = 0.2
INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/', re.M)


def main(root):
    root = pathlib.Path(root)
    faults = []
    lines = {}
    units = {}
    for room, allowed in MAY_INCLUDE.items():
        sources = sorted((root / room).glob("*.cpp")) + sorted((root / room).glob("*.h"))
        if not sources:
            faults.append(f"{room}/: no sources found")
        units[room] = sum(1 for s in sources if s.suffix == ".cpp")
        lines[room] = 0
        for source in sources:
            text = source.read_text(encoding="utf-8")
            lines[room] += text.count("\n")
            for folder in INCLUDE.findall(text):
                if folder != room and folder not in allowed:
                    faults.append(f"{source.relative_to(root)} includes a header of {folder}/")
    total = sum(lines.values())
    for room in MAY_INCLUDE:
        if units[room] > MAX_UNITS:
            faults.append(f"{room}/ holds {units[room]} translation units, more than {MAX_UNITS}")
        if lines[room] > MAX_SHARE * total:
            faults.append(f"{room}/ holds {lines[room]} of the product's {total} lines, "
                          f"more than a fifth")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
