#!/usr/bin/env python3
"""Writes geo/case_fold_table.inc, the full case folding of Unicode's CaseFolding.txt.

Usage: scripts/make-case-fold.py [CaseFolding.txt] > geo/case_fold_table.inc
(Debian's unicode-data package installs the file in /usr/share/unicode/.)

Mappings to one character (status C) are packed into runs of characters that step by one or
by two and move by the same amount; those to several characters (status F) are listed.
"""
import sys

path = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode/CaseFolding.txt"
single, several, version = {}, {}, "?"
with open(path, encoding="utf-8") as lines:
    for line in lines:
        if line.startswith("# CaseFolding-"):
            version = line[len("# CaseFolding-"):].split(".txt")[0]
        line = line.split("#")[0].strip()
        if not line:
            continue
        code, status, mapping = [field.strip() for field in line.split(";")[:3]]
        to = [int(c, 16) for c in mapping.split()]
        if status == "C":
            single[int(code, 16)] = to[0]
        elif status == "F":
            several[int(code, 16)] = to

runs = []  # [first, count, stride, delta]
for code in sorted(single):
    delta = single[code] - code
    if runs:
        first, count, stride, run_delta = runs[-1]
        last = first + (count - 1) * stride
        step = code - last
        if run_delta == delta and count == 1 and step in (1, 2):
            runs[-1] = [first, 2, step, delta]
            continue
        if run_delta == delta and count > 1 and step == stride:
            runs[-1][1] += 1
            continue
    runs.append([code, 1, 1, delta])

print(f"// Made by scripts/make-case-fold.py from CaseFolding-{version}.txt; do not edit.")
print("// {first, count, stride, delta}: first + i * stride folds to itself plus delta.")
print("constexpr FoldRun kFoldRuns[] = {")
for first, count, stride, delta in runs:
    print(f"    {{0x{first:04X}, {count}, {stride}, {delta}}},")
print("};")
print("// Characters that fold to two or three.")
print("constexpr FoldExpansion kFoldExpansions[] = {")
for code in sorted(several):
    to = several[code] + [0] * (3 - len(several[code]))
    print(f"    {{0x{code:04X}, {{" + ", ".join(f"0x{c:04X}" for c in to) + "}},")
print("};")
