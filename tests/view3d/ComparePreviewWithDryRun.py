#!/usr/bin/env python3
"""Checks the preview's extents and estimated time against an independent computation
from the moves that nc-dryrun prints for the same program.
Usage: ComparePreviewWithDryRun.py NC_DRYRUN PREVIEW_EXTENTS FOLDER
Every *.nc program of the folder is run in the cases below (resolution filter and line
filter settings); fails when a program does not run, or when an extent or the time
differs by more than the tolerance.

The estimate, as the preview defines it, computed here from nc-dryrun's lines (machine
coordinates, feeds in units per second, four decimals):
- A move no longer than the resolution (nine-axis length for lines, helix length for
  arcs) is dropped; the next one starts where the last kept one ended.
- A line whose X, Y and Z do not change takes no time. A rapid runs at three times the
  fastest axis speed (1000/s on nc-dryrun's machine), a feed move at its feed, each
  lowered so that no axis exceeds its speed; a feed of 0 or less takes no time.
- An arc takes its helix length over its feed: the sweep from the angle of its start to
  that of its end about the centre (a full circle when they are equal), at the radius of
  its end.
- The extents span the X, Y and Z of both ends of every feed line and of every arc, and
  the arc's own extreme points. The preview draws arcs as chords with corners on the
  arc, so its extents may fall short of an arc's extreme by the chord's sagitta; that
  is the tolerance for arcs."""
import math
import os
import subprocess
import sys

AXIS_SPEED = 1000.0
RAPID_FACTOR = 3.0
EPS = 2.220446049250313e-16
# nc-dryrun prints four decimals.
PRINTED = 5e-5

# (name, preview_extents arguments, resolution for the computation here)
CASES = [
    ('every move', [], 0.0),
    ('resolution 0.3', ['--resolution', '0.3'], 0.3),
    ('lines after 8 not drawn', ['--max-lines', '8'], 0.0),
    ('every fifth drawn', ['--max-lines', '10', '--cut-mode', '2'], 0.0),
]


def polar(x, y):
    angle = math.degrees(math.atan2(y, x))
    if angle < 0.0:
        angle += 360.0
    if angle >= 360.0:
        angle -= 360.0
    return angle, math.hypot(x, y)


def segments(sweep, radius):
    if radius < 0.1:
        return int(2.0 * sweep / 5.0 + 1e-9)
    if radius > 100.0:
        return int(sweep + 1e-9)
    return int(sweep / 5.0 + 1e-9)


class Estimate:
    def __init__(self, resolution):
        self.resolution = resolution
        self.last = [0.0] * 9
        self.time = 0.0
        self.low = [math.inf] * 3
        self.high = [-math.inf] * 3
        self.tolerance = [PRINTED] * 3

    def extend(self, p):
        for k in range(3):
            self.low[k] = min(self.low[k], p[k])
            self.high[k] = max(self.high[k], p[k])

    def line(self, rapid, feed, to):
        d = [to[k] - self.last[k] for k in range(9)]
        length = math.sqrt(sum(c * c for c in d))
        if self.resolution > 0.0 and length <= self.resolution:
            return
        start, self.last = self.last, to
        if start[:3] == to[:3]:
            return
        speed = RAPID_FACTOR * AXIS_SPEED if rapid else feed
        if speed > 0.0:
            for c in d:
                part = abs(c) / length
                if part > EPS and part * speed > AXIS_SPEED:
                    speed = AXIS_SPEED / part
            self.time += length / speed
        if not rapid:
            self.extend(start)
            self.extend(to)

    def arc(self, clockwise, plane, feed, end, centre):
        start = self.last
        i1, i2 = (plane + 1) % 3, (plane + 2) % 3
        a0, _ = polar(start[i1] - centre[i1], start[i2] - centre[i2])
        a1, r = polar(end[i1] - centre[i1], end[i2] - centre[i2])
        if clockwise and a1 >= a0:
            a1 -= 360.0
        elif not clockwise and a0 >= a1:
            a0 -= 360.0
        sweep = abs(a1 - a0)
        rise = end[plane] - start[plane]
        length = math.hypot(math.radians(sweep) * r, rise)
        if self.resolution > 0.0 and length <= self.resolution:
            return
        self.last = end
        if feed > 0.0:
            self.time += length / feed
        # The arc's points: its ends and where it crosses the quarter directions.
        self.extend(start)
        self.extend(end)
        low, high = min(a0, a1), max(a0, a1)
        k = math.ceil(low / 90.0)
        while k * 90.0 <= high:
            p = list(start[:3])
            p[i1] = centre[i1] + r * math.cos(math.radians(k * 90.0))
            p[i2] = centre[i2] + r * math.sin(math.radians(k * 90.0))
            self.extend(p)
            k += 1
        step = sweep / max(segments(sweep, r), 1)
        sagitta = r * (1.0 - math.cos(math.radians(step / 2.0)))
        for axis in (i1, i2):
            self.tolerance[axis] = max(self.tolerance[axis], sagitta + PRINTED)


def dry_run(tool, program, resolution):
    run = subprocess.run([tool, program], capture_output=True, encoding="utf-8", errors="replace")
    if run.returncode != 0:
        raise RuntimeError('nc-dryrun failed on %s:\n%s%s' % (program, run.stdout[-2000:], run.stderr))
    estimate = Estimate(resolution)
    for text in run.stdout.splitlines():
        w = text.split()
        if w[0] == 'L':
            estimate.line(w[2] == '1', float(w[3]), [float(v) for v in w[4:13]])
        elif w[0] == 'A':
            estimate.arc(w[2] == '1', int(w[3]), float(w[4]), [float(v) for v in w[5:14]],
                         [float(v) for v in w[14:17]])
    return estimate


def preview(tool, program, args):
    run = subprocess.run([tool] + args + [program], capture_output=True, encoding="utf-8", errors="replace")
    if run.returncode != 0:
        raise RuntimeError('preview_extents failed on %s:\n%s' % (program, run.stderr))
    found = {}
    for text in run.stdout.splitlines():
        w = text.split()
        found[w[0]] = [float(v) for v in w[1:]]
    return found


def main():
    dryrun, extents, folder = sys.argv[1:4]
    programs = sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith('.nc'))
    if not programs:
        print('no program in %s' % folder)
        return 1
    failures = 0
    for program in programs:
        for name, args, resolution in CASES:
            expected = dry_run(dryrun, program, resolution)
            got = preview(extents, program, args)
            want = expected.low + expected.high
            lines = []
            for k, label in enumerate(['min X', 'min Y', 'min Z', 'max X', 'max Y', 'max Z']):
                # The preview's chords lie inside the arcs: its extents may only fall
                # short, by at most the sagitta.
                diff = got['extents'][k] - want[k]
                inward = diff if k < 3 else -diff
                if inward > expected.tolerance[k % 3] or inward < -PRINTED:
                    lines.append('%s %.6f, expected %.6f (up to %.6f inside)' %
                                 (label, got['extents'][k], want[k], expected.tolerance[k % 3]))
            time = got['time'][0]
            if abs(time - expected.time) > 1e-4 * expected.time + 1e-6:
                lines.append('time %.6f s, expected %.6f s' % (time, expected.time))
            status = 'FAIL' if lines else 'ok'
            print('%-4s %s, %s: time %.4f s, X %.4f..%.4f, Y %.4f..%.4f, Z %.4f..%.4f, %d segments' %
                  (status, os.path.basename(program), name, time, got['extents'][0], got['extents'][3],
                   got['extents'][1], got['extents'][4], got['extents'][2], got['extents'][5],
                   int(got['segments'][0])))
            for text in lines:
                print('     ' + text)
            failures += 1 if lines else 0
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
