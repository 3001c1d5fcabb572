"""Checks that nomsek's includes run downward only and never in a circle.

    python3 check_layers.py SOURCE_DIR [LAYER...]

The layers, bottom up: platform/ and common/, volume/, files/ and search/,
listing/, run/.  A file may include only files of its own layer or below.
A unit is a header and the files that carry out what it declares
(foo.h, foo.cc, foo_posix.cc, foo_win32.cc); no unit may come back to
itself through any chain of includes.  Tests, fuzzers and benchmarks are
left out.  With LAYERs, only the files of those layers are checked.
Says each fault found and exits with 1 when there was any.
"""
import os
import re
import sys

LAYERS = {"platform": 0, "common": 0, "volume": 1, "files": 2,
          "search": 2, "listing": 3, "run": 4}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def unit(path):
    stem = os.path.splitext(path)[0]
    return re.sub(r"_(posix|win32)$", "", stem)


def main():
    root = sys.argv[1]
    checked = sys.argv[2:] or list(LAYERS)
    includes = {}
    for layer in checked:
        for name in sorted(os.listdir(os.path.join(root, layer))):
            if not name.endswith((".cc", ".h")) or name.endswith("_test.cc"):
                continue
            path = layer + "/" + name
            with open(os.path.join(root, path), encoding="utf-8") as f:
                includes[path] = INCLUDE.findall(f.read())
    faults = []
    graph = {}
    for path, targets in includes.items():
        for target in targets:
            layer = target.split("/")[0]
            if layer not in LAYERS:
                continue
            if LAYERS[layer] > LAYERS[path.split("/")[0]]:
                faults.append(f"{path} includes {target}, a layer above")
            if unit(target) != unit(path):
                graph.setdefault(unit(path), set()).add(unit(target))
    for start in sorted(graph):
        # Depth first from the unit's includes, back to it.
        seen, stack = set(), [(start, [start])]
        while stack:
            node, way = stack.pop()
            for nxt in sorted(graph.get(node, ())):
                if nxt == start:
                    faults.append("circle: " + " -> ".join(way + [start]))
                    stack = []
                    break
                if nxt not in seen:
                    seen.add(nxt)
                    stack.append((nxt, way + [nxt]))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
