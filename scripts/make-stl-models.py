#!/usr/bin/env python3
"""Writes the STL models that the 3D view loads: the logo ("logo.stl", text form) and the
coordinate arrow ("arrow.stl", record form) into resources/stl, and the 18 tool shapes
into resources/tools. The models are simple solids made of cylinders, cones, spheres
and boxes; run this script again after changing it and commit its output.

Conventions of the view that the models follow:
- The arrow lies along its own Z axis with its tip at the lowest Z; its X and Y run from
  0 to its width (the view centres it on the axis from its bounds).
- Tool shapes are built for a tool of diameter 6 and length 65. Placement 0: the tool
  axis is the model's +Z with the tip at the lowest Z; placement 1: +Y with the tip at
  the lowest Y; placement 2: -Z with the tip at the highest Z.
- A shape with a second solid (the shank, drawn in another material) holds two text
  solids. The second is drawn as it stands, in the view's axes: the tool axis is +Y and
  the tip at the origin. The view places the first solid by the bounds of the second
  (the last read), so the first is moved here to land on the tip.
"""
import math
import os
import struct
import sys

SEGMENTS = 24
DIAMETER = 6.0
LENGTH = 65.0
RADIUS = DIAMETER / 2


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def unit(v):
    n = math.sqrt(v[0] ** 2 + v[1] ** 2 + v[2] ** 2)
    return (0.0, 0.0, 0.0) if n == 0 else (v[0] / n, v[1] / n, v[2] / n)


def triangle(a, b, c):
    """A facet with its normal from the winding (counter-clockwise seen from outside)."""
    return (unit(cross(sub(b, a), sub(c, a))), a, b, c)


def quad(a, b, c, d):
    return [triangle(a, b, c), triangle(a, c, d)]


def lathe(profile, segments=SEGMENTS):
    """A solid of revolution about Z from a profile of (radius, z) points running from
    the bottom to the top; radius 0 closes the solid at an end."""
    facets = []
    for i in range(segments):
        a0 = 2 * math.pi * i / segments
        a1 = 2 * math.pi * (i + 1) / segments
        for (r0, z0), (r1, z1) in zip(profile, profile[1:]):
            p00 = (r0 * math.cos(a0), r0 * math.sin(a0), z0)
            p01 = (r0 * math.cos(a1), r0 * math.sin(a1), z0)
            p10 = (r1 * math.cos(a0), r1 * math.sin(a0), z1)
            p11 = (r1 * math.cos(a1), r1 * math.sin(a1), z1)
            if r0 == 0 and r1 == 0:
                continue
            if r0 == 0:
                facets.append(triangle(p00, p11, p10))
            elif r1 == 0:
                facets.append(triangle(p00, p01, p10))
            else:
                facets += quad(p00, p01, p11, p10)
    return facets


def closed(profile):
    """The profile closed on the axis at both ends."""
    points = list(profile)
    if points[0][0] != 0:
        points.insert(0, (0.0, points[0][1]))
    if points[-1][0] != 0:
        points.append((0.0, points[-1][1]))
    return points


def arc(cx, cz, r, a0, a1, steps=8):
    """Profile points on a quarter arc (angles in degrees, 0 along +radius)."""
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * k / steps)),
             cz + r * math.sin(math.radians(a0 + (a1 - a0) * k / steps))) for k in range(steps + 1)]


def box(x0, x1, y0, y1, z0, z1, top_scale=1.0):
    """An axis-parallel box; top_scale narrows its top face in X (a wedge)."""
    cx = (x0 + x1) / 2
    tx0, tx1 = cx + (x0 - cx) * top_scale, cx + (x1 - cx) * top_scale
    b = [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0)]
    t = [(tx0, y0, z1), (tx1, y0, z1), (tx1, y1, z1), (tx0, y1, z1)]
    f = quad(b[3], b[2], b[1], b[0]) + quad(t[0], t[1], t[2], t[3])
    for i in range(4):
        j = (i + 1) % 4
        f += quad(b[i], b[j], t[j], t[i])
    return f


def move(facets, dx, dy, dz):
    return [(n, *[(p[0] + dx, p[1] + dy, p[2] + dz) for p in pts]) for n, *pts in facets]


def swap_yz(facets):
    """Turns a model along +Z into one along +Y (placement 1)."""
    def t(p):
        return (p[0], p[2], -p[1])
    return [(t(n), *[t(p) for p in pts]) for n, *pts in facets]


def flip_z(facets):
    """Mirrors Z (placement 2: the tool along -Z), keeping the facets' outside out."""
    def t(p):
        return (p[0], p[1], -p[2])
    return [(t(n), t(c), t(b), t(a)) for n, a, b, c in facets]


def bounds(facets):
    pts = [p for _, *ps in facets for p in ps]
    return [min(p[k] for p in pts) for k in range(3)], [max(p[k] for p in pts) for k in range(3)]


def text_solid(name, facets):
    lines = ['solid %s' % name]
    for n, *pts in facets:
        lines.append('  facet normal %.6g %.6g %.6g' % n)
        lines.append('    outer loop')
        for p in pts:
            lines.append('      vertex %.7g %.7g %.7g' % p)
        lines.append('    endloop')
        lines.append('  endfacet')
    lines.append('endsolid %s' % name)
    return '\n'.join(lines) + '\n'


def write_text(path, solids):
    with open(path, 'w', newline='\n') as f:
        for name, facets in solids:
            f.write(text_solid(name, facets))


def write_records(path, name, facets):
    header = ('%s, made by make-stl-models.py' % name).encode().ljust(80, b' ')
    with open(path, 'wb') as f:
        f.write(header)
        f.write(struct.pack('<I', len(facets)))
        for n, *pts in facets:
            f.write(struct.pack('<12fH', *n, *pts[0], *pts[1], *pts[2], 0))


# Tool bodies along +Z, tip at z = 0.
def shank(z0):
    return [(RADIUS, z0), (RADIUS, LENGTH - 0.5), (RADIUS - 0.5, LENGTH)]


def cylinder_tool():
    return lathe(closed([(RADIUS - 0.4, 0.0), (RADIUS, 0.4)] + shank(0.4)))


def drill():
    tip = RADIUS / math.tan(math.radians(59))
    return lathe(closed([(0.0, 0.0), (RADIUS * 0.95, tip)] + [(RADIUS * 0.95, 40.0), (RADIUS, 40.5)] + shank(40.5)))


def vtip():
    tip = RADIUS / math.tan(math.radians(30))
    return lathe(closed([(0.0, 0.0), (RADIUS, tip)] + shank(tip)))


def torus_tool():
    return lathe(closed(arc(RADIUS - 1.0, 1.0, 1.0, -90, 0) + shank(1.0)))


def reamer():
    return lathe(closed([(RADIUS - 0.3, 0.0), (RADIUS, 0.6), (RADIUS, 30.0), (RADIUS - 0.6, 31.0),
                         (RADIUS - 0.6, 34.0), (RADIUS, 35.0)] + shank(35.0)), segments=8)


def endmill():
    flutes = lathe(closed([(RADIUS, 0.0), (RADIUS, 22.0)]), segments=6)
    return flutes + lathe(closed([(RADIUS * 0.85, 22.0), (RADIUS * 0.85, 23.0)] + shank(23.0)))


def tapdrill():
    tip = RADIUS / math.tan(math.radians(59))
    thread = []
    z = tip
    while z < 30.0:
        thread += [(RADIUS * 0.85, z), (RADIUS, z + 0.5)]
        z += 1.0
    return lathe(closed([(0.0, 0.0)] + thread + [(RADIUS * 0.85, 30.0)] + shank(31.0)))


def centerdrill():
    return lathe(closed([(0.0, 0.0), (1.0, 0.6), (1.0, 3.0), (RADIUS, 3.0 + (RADIUS - 1.0) * math.tan(math.radians(30)))]
                        + shank(6.0)))


def roller():
    return lathe(closed(arc(RADIUS - 1.0, 1.0, 1.0, -90, 0) + arc(RADIUS - 1.0, 5.0, 1.0, 0, 90)
                        + [(1.0, 6.0), (1.0, 10.0)] + shank(10.0)))


def beam():
    return lathe(closed([(0.0, 0.0), (0.25, 0.2), (0.25, 20.0), (RADIUS, 25.0)] + shank(25.0)), segments=16)


def point_tool():
    return lathe(closed([(0.0, 0.0), (0.6, 10.0)] + shank(30.0)), segments=16)


def knife():
    """A blade along -Z with its point at z = 0, the holder above it."""
    blade = box(-0.3, 0.3, -2.5, 2.5, 4.0, 19.0)
    # The point: a wedge from the blade's full width at z = 4 down to its edge at y = 2.5.
    a, b, c = (-2.5, 4.0), (2.5, 4.0), (2.5, 0.0)

    def p(x, yz):
        return (x, yz[0], yz[1])
    point = [triangle(p(0.3, a), p(0.3, c), p(0.3, b)), triangle(p(-0.3, a), p(-0.3, b), p(-0.3, c))]
    point += quad(p(-0.3, a), p(-0.3, c), p(0.3, c), p(0.3, a))
    point += quad(p(-0.3, c), p(-0.3, b), p(0.3, b), p(0.3, c))
    holder = lathe(closed([(RADIUS, 19.0), (RADIUS, LENGTH - 0.5), (RADIUS - 0.5, LENGTH)]))
    return flip_z(blade + point + holder)


# Shapes with a shank as their second solid: the cutting part (first solid, along +Z,
# tip at 0, up to `top`) and the shank from `top` to the tool's length.
def ballnose():
    return lathe(closed(arc(0.0, RADIUS, RADIUS, -90, 0) + [(RADIUS, 20.0)])), 20.0


def tslot():
    return lathe(closed([(RADIUS, 0.0), (RADIUS, 2.0), (1.2, 2.0), (1.2, 12.0)])), 12.0


def lollipop():
    return lathe(closed(arc(0.0, RADIUS, RADIUS, -90, 90, steps=16)[:-4] + [(1.0, 8.0), (1.0, 14.0)])), 14.0


def countersink():
    return lathe(closed([(0.5, 0.0), (RADIUS, RADIUS - 0.5)])), RADIUS - 0.5


def dovetail():
    return lathe(closed([(RADIUS, 0.0), (RADIUS, 0.5), (1.5, 3.0), (1.5, 12.0)])), 12.0


def with_shank(part):
    """The two solids of a shape with a shank: the cutting part moved so that the view's
    placement by the shank's bounds puts its tip at the origin, and the shank in the
    view's axes (+Y up)."""
    facets, top = part
    r2 = RADIUS * 0.8
    shank_solid = swap_yz(lathe(closed([(r2, top), (r2, LENGTH - 0.5), (r2 - 0.5, LENGTH)])))
    # swap_yz maps model (x, y, z) to (x, z, -y): the shank runs along +Y.
    (lo, hi) = bounds(shank_solid)
    h0, h1, zmin = lo[1], hi[1], lo[2]
    # Placement 0 with the shank's bounds moves by (0, -(h0 + h1) / 2, -zmin), then turns:
    # model z goes to GL y. Pre-move the part so that its tip lands at GL y = 0.
    part_moved = move(facets, 0.0, (h0 + h1) / 2, zmin)
    return [('body', part_moved), ('shank', shank_solid)]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'resources')
    stl_dir = os.path.join(root, 'stl')
    tools_dir = os.path.join(root, 'tools')
    os.makedirs(stl_dir, exist_ok=True)
    os.makedirs(tools_dir, exist_ok=True)

    # The logo, wide and flat: a "C" ring open to the right with a cutter lying in its
    # mouth and reaching out to the right.
    ring = []
    steps = 48
    outer, inner, depth, gap, cx = 20.0, 13.0, 8.0, 40.0, -40.0
    for i in range(steps):
        a0 = math.radians(gap + (360 - 2 * gap) * i / steps)
        a1 = math.radians(gap + (360 - 2 * gap) * (i + 1) / steps)
        o0 = (cx + outer * math.cos(a0), outer * math.sin(a0))
        o1 = (cx + outer * math.cos(a1), outer * math.sin(a1))
        i0 = (cx + inner * math.cos(a0), inner * math.sin(a0))
        i1 = (cx + inner * math.cos(a1), inner * math.sin(a1))
        ring += quad((*o0, 0), (*o1, 0), (*o1, depth), (*o0, depth))
        ring += quad((*i1, 0), (*i0, 0), (*i0, depth), (*i1, depth))
        ring += quad((*o0, depth), (*o1, depth), (*i1, depth), (*i0, depth))
        ring += quad((*i0, 0), (*i1, 0), (*o1, 0), (*o0, 0))
    for a, flip in ((math.radians(gap), True), (math.radians(360 - gap), False)):
        o = (cx + outer * math.cos(a), outer * math.sin(a))
        n = (cx + inner * math.cos(a), inner * math.sin(a))
        face = quad((*n, 0), (*o, 0), (*o, depth), (*n, depth))
        ring += [(t[0], t[3], t[2], t[1]) for t in face] if flip else face

    def along_x(facets):
        """Turns a model along +Z into one along +X (a rotation: (x, y, z) to (z, x, y))."""
        def t(p):
            return (p[2], p[0], p[1])
        return [(t(n), *[t(p) for p in pts]) for n, *pts in facets]
    cutter = lathe(closed([(0.0, 0.0), (3.0, 3.0), (3.0, 30.0), (4.5, 32.0), (4.5, 75.0), (3.5, 76.0)]), segments=16)
    cutter = move(along_x(cutter), cx + 10.0, 0.0, depth / 2)
    write_text(os.path.join(stl_dir, 'logo.stl'), [('logo', ring + cutter)])

    # The arrow: tip at z = 0, tail at z = 80, X and Y from 0 to 10.
    arrow = lathe(closed([(0.0, 0.0), (5.0, 18.0), (2.0, 18.0), (2.0, 80.0)]), segments=24)
    write_records(os.path.join(stl_dir, 'arrow.stl'), 'arrow', move(arrow, 5.0, 5.0, 0.0))

    plain = {
        'custom.stl': cylinder_tool(), 'default.stl': cylinder_tool(), 'drill.stl': drill(),
        'vtip.stl': vtip(), 'torus.stl': torus_tool(), 'reamer.stl': reamer(),
        'centerdrill.stl': centerdrill(), 'roller.stl': roller(), 'beam.stl': beam(), 'point.stl': point_tool(),
    }
    for name, facets in plain.items():
        write_text(os.path.join(tools_dir, name), [(name[:-4], facets)])
    write_text(os.path.join(tools_dir, 'endmill.stl'), [('endmill', swap_yz(endmill()))])
    write_records(os.path.join(tools_dir, 'tapdrill.stl'), 'tapdrill', swap_yz(tapdrill()))
    write_text(os.path.join(tools_dir, 'knife.stl'), [('knife', knife())])
    for name, part in (('ballnose', ballnose()), ('tslot', tslot()), ('lollipop', lollipop()),
                       ('countersink', countersink()), ('dovetail', dovetail())):
        write_text(os.path.join(tools_dir, name + '.stl'), with_shank(part))


if __name__ == '__main__':
    main()
