#!/usr/bin/env python3
"""The layers of the libraries under src/: which file depends on which.

A header and the source of the same name are one unit; a unit depends on
every unit whose header it (or its own header) includes.  The check fails
when the units of src/ depend on each other in a circle, when a unit below
the entry points includes the public header of the spectrum library
(src/lpsd/lpsd.h: only lpsd.cpp and the stream entry, lpsd_stream, may), or when anything under src/ includes
a host header (mex.h, mex_api.h) or calls the host (mx*, mex* functions).

  check_layers.py ROOT          check the tree at ROOT
  check_layers.py --self-test   check the checker on trees with known faults
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
HOST_CALL = re.compile(r'\b(mx[A-Z]\w*|mex[A-Z]\w*)\s*\(')
# The entry points: lpsd.cpp, and the estimate fed in blocks beside it
# (lpsd_stream, which writes the same outputs).
PUBLIC = {"lpsd/lpsd.h": {"lpsd/lpsd.cpp", "lpsd/lpsd_stream.h", "lpsd/lpsd_stream.cpp"}}


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def units(root):
    """{unit: set of included header names} and {header name: unit}."""
    src = os.path.join(root, "src")
    deps, owner, files = {}, {}, {}
    for d, _, names in os.walk(src):
        for n in sorted(names):
            if not n.endswith((".h", ".cpp")):
                continue
            path = os.path.join(d, n)
            rel = os.path.relpath(path, src)
            stem = os.path.splitext(n)[0]
            unit = os.path.join(os.path.dirname(rel), stem)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            files[rel] = text
            deps.setdefault(unit, set()).update(INCLUDE.findall(text))
            if n.endswith(".h"):
                owner[n] = unit
    return deps, owner, files


def cycles(graph):
    """Every unit on a circle, with one circle through it."""
    found, state, stack = [], {}, []

    def visit(u):
        state[u] = 1
        stack.append(u)
        for v in sorted(graph.get(u, ())):
            if state.get(v) == 1:
                found.append(stack[stack.index(v):] + [v])
            elif v not in state:
                visit(v)
        stack.pop()
        state[u] = 2

    for u in sorted(graph):
        if u not in state:
            visit(u)
    return found


def check(root):
    deps, owner, files = units(root)
    faults = []
    graph = {u: {owner[h.split("/")[-1]] for h in inc if h.split("/")[-1] in owner} - {u}
             for u, inc in deps.items()}
    for c in cycles(graph):
        faults.append("circle: " + " -> ".join(c))
    for rel, text in sorted(files.items()):
        body = strip_comments(text)
        for inc in INCLUDE.findall(body):
            name = inc.split("/")[-1]
            if name in ("mex.h", "mex_api.h"):
                faults.append("%s includes the host header %s" % (rel, name))
            for pub, allowed in PUBLIC.items():
                if name == os.path.basename(pub) and os.path.dirname(rel).startswith(
                        os.path.dirname(pub)) and rel not in allowed and rel != pub:
                    faults.append("%s includes the public header %s" % (rel, pub))
        for call in HOST_CALL.findall(body):
            faults.append("%s calls the host (%s)" % (rel, call))
    return faults


def self_test():
    cases = [
        ({"lpsd/lpsd.h": "", "lpsd/lpsd.cpp": '#include "lpsd.h"\n#include "lpsd_job.h"\n',
          "lpsd/lpsd_job.h": "", "lpsd/lpsd_job.cpp": '#include "lpsd_job.h"\n'}, 0),
        ({"lpsd/lpsd.h": "", "lpsd/lpsd.cpp": '#include "lpsd_job.h"\n',
          "lpsd/lpsd_job.h": "", "lpsd/lpsd_job.cpp": '#include "lpsd.h"\n'}, 2),
        ({"a/x.h": '#include "y.h"\n', "a/y.h": '#include "z.h"\n', "a/z.cpp": '#include "x.h"\n',
          "a/z.h": ""}, 1),
        ({"a/x.cpp": '#include "mex_api.h"\nvoid f() { mexPrintf("x"); }\n'}, 2),
        ({"a/x.cpp": '/* mexPrintf( in a comment is no call */\n'}, 0),
    ]
    bad = 0
    for tree, want in cases:
        with tempfile.TemporaryDirectory() as root:
            for rel, text in tree.items():
                path = os.path.join(root, "src", rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
            got = check(root)
            if len(got) != want:
                bad += 1
                print("self-test: %s gave %s, wanted %d faults" % (sorted(tree), got, want))
    print("self-test: %d of %d cases wrong" % (bad, len(cases)))
    return 1 if bad else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    faults = check(argv[1])
    for f in faults:
        print(f)
    print("%d faults in the layers of %s/src" % (len(faults), argv[1]))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
