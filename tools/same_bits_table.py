#!/usr/bin/python3
"""Compares same_bits outputs of other platforms with the reference one.

    same_bits_table.py REFERENCE NAME=FILE...

Each file holds "<label> <index> <hex bits>" lines; all must list the same
values in the same order. Prints a Markdown table: per platform and group
(the label's first part) the number of values, the share that differ, the
largest difference in units in the last place (ulp) of the value itself,
and the largest difference in ulp of the largest magnitude among the
values of the same label (a window's peak, a spectrum's largest value):
a sample near zero that comes out of a cancelling sum differs by many of
its own ulp when a cosine differs in its last bit.

The group "fast" (the fast mode of the LPSD cores) must not differ at all
between platforms whose builds have the fast mode (fast/available 1 in
both files): the script then ends with status 1.  A platform without it
(built without SLEEF) lists the exact values there, marked in the table.
"""
import math
import struct
import sys


def read(path):
    with open(path) as f:
        rows = [line.split() for line in f if line.strip()]
    return [(r[0], r[1], int(r[2], 16)) for r in rows]


def ordered(u):
    """The bits of a double as an integer that orders like the values."""
    return (1 << 63) - (u & ((1 << 63) - 1)) if u >> 63 else u + (1 << 63)


def is_nan(u):
    return (u >> 52) & 0x7FF == 0x7FF and u & ((1 << 52) - 1) != 0


def value(u):
    return struct.unpack("<d", struct.pack("<Q", u))[0]


def main():
    ref = read(sys.argv[1])
    peak = {}
    for label, _, x in ref:
        v = value(x)
        if math.isfinite(v):
            peak[label] = max(peak.get(label, 0.0), abs(v))
    print("| platform | group | values | differing | share | largest difference (ulp of the value) "
          "| largest difference (ulp of the label's largest value) |")
    print("|---|---|---|---|---|---|---|")
    ok = True
    def has_fast(rows):
        return any(label == "fast/available" and value(x) == 1.0 for label, _, x in rows)
    ref_fast = has_fast(ref)
    for arg in sys.argv[2:]:
        name, path = arg.split("=", 1)
        other = read(path)
        if [(a, b) for a, b, _ in ref] != [(a, b) for a, b, _ in other]:
            print(f"same_bits_table: {name} lists other values than the reference", file=sys.stderr)
            ok = False
            continue
        groups = {}
        for (label, _, x), (_, _, y) in zip(ref, other):
            g = groups.setdefault(label.split("/")[0], [0, 0, 0, 0.0])
            g[0] += 1
            if x != y and not (is_nan(x) and is_nan(y)):
                g[1] += 1
                g[2] = max(g[2], abs(ordered(x) - ordered(y)))
                p = peak.get(label, 0.0)
                if p > 0.0 and math.isfinite(value(y)):
                    g[3] = max(g[3], abs(value(x) - value(y)) / math.ulp(p))
        other_fast = has_fast(other)
        for group, (n, d, ulp, rel) in groups.items():
            shown = group
            if group == "fast":
                if ref_fast and other_fast:
                    shown = "fast (must be 0)"
                    if d:
                        print(f"same_bits_table: {name} differs in the fast mode", file=sys.stderr)
                        ok = False
                else:
                    shown = "fast (no fast mode: the exact path)"
            print(f"| {name} | {shown} | {n} | {d} | {100.0 * d / n:.3g} % | {ulp} | {rel:.3g} |")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
