#!/usr/bin/env python3
"""Compares the bounds that the view's STL readers find (the stl_bounds program) with
those of two other readers: admesh (Debian package admesh) and the small reader below.
Usage: CompareStlBounds.py STL_BOUNDS FOLDER...; every *.stl file (any case) in the
folders is compared. Fails when a folder is missing or holds no STL file, or when any
bound differs by more than 1e-5 of the model's size (admesh prints six decimals)."""
import os
import re
import struct
import subprocess
import sys


def read_text(path):
    """The first solid of a text STL file, or None when it is not one."""
    with open(path, 'rb') as f:
        data = f.read()
    lines = data.split(b'\n')
    if len(lines) < 2 or b'facet' not in lines[1]:
        return None
    vertices = []
    for line in lines:
        words = line.split()
        if not words:
            continue
        if words[0] == b'vertex':
            vertices.append(tuple(float(w) for w in words[1:4]))
        elif words[0] == b'endsolid':
            break
    return len(vertices) // 3, vertices


def read_records(path):
    with open(path, 'rb') as f:
        data = f.read()
    count, = struct.unpack_from('<I', data, 80)
    if 84 + 50 * count > len(data):
        return None
    vertices = []
    for i in range(count):
        values = struct.unpack_from('<12f', data, 84 + 50 * i)
        vertices += [values[3:6], values[6:9], values[9:12]]
    return count, vertices


def python_bounds(path):
    model = read_text(path) or read_records(path)
    if model is None:
        return None
    count, vertices = model
    if not vertices:
        return count, None
    lows = [min(v[k] for v in vertices) for k in range(3)]
    highs = [max(v[k] for v in vertices) for k in range(3)]
    return count, lows + highs


def admesh_bounds(path):
    """admesh's bounds, or None when admesh does not take the file (it refuses models
    of one facet and reads only the first solid, like the view)."""
    # admesh prints the file's 80-byte header as it stands, and a header need not be text.
    run = subprocess.run(['admesh', '-c', path], capture_output=True, encoding='utf-8', errors='replace')
    found = {}
    for axis in 'XYZ':
        m = re.search(r'Min %s = *(\S+), Max %s = *(\S+)' % (axis, axis), run.stdout)
        if not m:
            return None
        found[axis] = (float(m.group(1)), float(m.group(2)))
    return [found[a][0] for a in 'XYZ'] + [found[a][1] for a in 'XYZ']


def main():
    tool, folders = sys.argv[1], sys.argv[2:]
    files = []
    for folder in folders:
        if not os.path.isdir(folder):
            print('missing folder %s (admesh and assimp-testmodels come from scripts/install-deps.sh)' % folder)
            return 1
        here = sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.lower().endswith('.stl'))
        if not here:
            print('no STL file in %s' % folder)
            return 1
        files += here
    ours = {}
    run = subprocess.run([tool] + files, capture_output=True, encoding='utf-8', errors='replace', check=True)
    for line in run.stdout.splitlines():
        words = line.split()
        ours[words[0]] = words[1:]
    failures = 0
    compared = 0
    for path in files:
        mine = ours[path]
        peer = python_bounds(path)
        if mine[0] == 'unreadable' or peer is None:
            if not (mine[0] == 'unreadable' and peer is None):
                print('FAIL %s: ours %s, python %s' % (path, ' '.join(mine), peer))
                failures += 1
            continue
        count, values = int(mine[1]), [float(v) for v in mine[2:]]
        if count != peer[0]:
            print('FAIL %s: %d facets, python %d' % (path, count, peer[0]))
            failures += 1
            continue
        if peer[1] is None:
            continue
        size = max(1.0, max(abs(values[k + 3] - values[k]) for k in range(3)))
        for name, other, tolerance in (('python', peer[1], 1e-6), ('admesh', admesh_bounds(path), 1e-5)):
            if other is None:
                continue
            compared += 1
            worst = max(abs(a - b) for a, b in zip(values, other))
            if worst > tolerance * size:
                print('FAIL %s: bounds %s, %s %s' % (path, values, name, other))
                failures += 1
        print('ok %s (%s, %d facets)' % (path, mine[0], count))
    print('%d comparisons, %d mismatches' % (compared, failures))
    return 1 if failures or compared == 0 else 0


if __name__ == '__main__':
    sys.exit(main())
