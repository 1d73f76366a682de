#!/usr/bin/env python3
"""The installed package's archives depend one way, and each names its real
dependencies.

Usage: check_archives.py PREFIX

Reads the exported targets (PREFIX/lib/cmake/kivo/kivoTargets*.cmake) for
each archive's declared dependencies and the archives' symbols (nm) for
what each really uses. Fails when
  - the declared dependencies form a cycle;
  - an archive uses a symbol that another archive of the package defines
    but that archive is not among its declared dependencies (direct or
    not), which a program linking only what the targets say could miss;
  - the archives' real uses form a cycle.
The one use that is not a declared dependency is the host's use of the C
boundary (kivo_start, kivo_event, kivo_drain, kivo_free): the core that a
program links provides it (kivo::host links kivo::core), and the core never
uses the host."""
import glob
import os
import re
import subprocess
import sys

BOUNDARY = {"kivo_start", "kivo_event", "kivo_drain", "kivo_free"}


def exported(prefix):
    deps, files = {}, {}
    folder = os.path.join(prefix, "lib", "cmake", "kivo")
    with open(os.path.join(folder, "kivoTargets.cmake"), encoding="utf-8") as f:
        text = f.read()
    for m in re.finditer(r"set_target_properties\(kivo::(\w+) PROPERTIES\n(.*?)\n\)", text, re.S):
        name, props = m.group(1), m.group(2)
        link = re.search(r'INTERFACE_LINK_LIBRARIES "([^"]*)"', props)
        items = link.group(1).split(";") if link else []
        names = []
        for item in items:
            item = item.replace("\\$<LINK_ONLY:", "").replace("$<LINK_ONLY:", "").rstrip(">")
            if item.startswith("kivo::"):
                names.append(item[len("kivo::"):])
        deps[name] = names
    for config in glob.glob(os.path.join(folder, "kivoTargets-*.cmake")):
        with open(config, encoding="utf-8") as f:
            for m in re.finditer(r'IMPORTED_LOCATION_\w+ "\$\{_IMPORT_PREFIX\}/([^"]+)"', f.read()):
                path = m.group(1)
                files[os.path.basename(path)[3:-2]] = os.path.join(prefix, path)
    return deps, files


def symbols(path):
    out = subprocess.run(["nm", "-g", path], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0] == "U":
            undefined.add(parts[1])
        elif len(parts) == 3 and parts[1] in "TDBR":  # strong definitions only
            defined.add(parts[2])
    return defined, undefined - defined


def closure(deps, name):
    seen, todo = set(), list(deps.get(name, []))
    while todo:
        d = todo.pop()
        if d not in seen:
            seen.add(d)
            todo.extend(deps.get(d, []))
    return seen


def cycle(graph):
    state = {}

    def visit(n, path):
        state[n] = 1
        for d in sorted(graph.get(n, [])):
            if state.get(d) == 1:
                return path + [n, d]
            if d not in state:
                found = visit(d, path + [n])
                if found:
                    return found
        state[n] = 2
        return None

    for n in sorted(graph):
        if n not in state:
            found = visit(n, [])
            if found:
                return found[found.index(found[-1]):]
    return None


def main():
    deps, files = exported(sys.argv[1])
    libs = {n: f for n, f in files.items() if n in deps or n.startswith("kivo")}
    bad = []
    loop = cycle({n: deps.get(n, []) for n in libs})
    if loop:
        bad.append("the declared dependencies run in a cycle: " + " -> ".join(loop))
    syms = {n: symbols(f) for n, f in libs.items()}
    owner = {}
    for n, (defined, _) in syms.items():
        for s in defined:
            owner.setdefault(s, n)
    uses = {}
    for n, (_, undefined) in syms.items():
        declared = closure(deps, n)
        uses[n] = set()
        for s in sorted(undefined):
            o = owner.get(s)
            if o is None or o == n:
                continue
            uses[n].add(o)
            if o not in declared and not (n == "kivohost" and s in BOUNDARY):
                bad.append(f"{n} uses {s} of {o}, which it does not depend on")
    loop = cycle(uses)
    if loop:
        bad.append("the archives use each other in a cycle: " + " -> ".join(loop))
    for b in bad[:40]:
        print("archives: " + b)
    if bad:
        return 1
    print(f"archives: {len(libs)} archives depend one way, each on what it declares")
    return 0


if __name__ == "__main__":
    sys.exit(main())
