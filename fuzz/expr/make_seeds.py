#!/usr/bin/env python3
"""Writes every source of the evaluator's case tables as one seed file into the given folder.

Usage: fuzz/expr/make_seeds.py OUTDIR   (then: fuzz_expr_compile OUTDIR fuzz/expr/corpus)
"""
import glob
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
tables = os.path.join(here, '..', '..', 'tests', 'platform', 'expr', 'cases', '*.txt')
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
seen = set()
for path in sorted(glob.glob(tables)):
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if not line.strip() or line.startswith('#'):
                continue
            if ' ==> ' in line:
                src = line.split(' ==> ')[0].strip()
            elif line.startswith('src:'):
                src = line[5:] if line.startswith('src: ') else line[4:]
            else:
                continue
            if src in seen:
                continue
            seen.add(src)
            with open(os.path.join(out, 'seed-%03d' % len(seen)), 'w', encoding='utf-8') as s:
                s.write(src)
print(len(seen), 'seeds')
