#!/usr/bin/python3
"""Checks the DXF filter's golden programs against their drawings, read on their own.

Each tests/data/import/dxf/<name>.dxf.nc runs through nc-dryrun on the shipped set it is
made for (the 3-axis mill; the tangential-knife output on the knife cutter), without an
error. Its cut (the feed moves in the plane, arcs sampled) is compared with the geometry
python3-ezdxf reads from <name>.dxf, moved by the zero offset of the conversion (the
lower left corner for part.dxf and bulge.dxf, none for the others) and brought to
millimetres by the drawing's declared unit ($INSUNITS): every sampled point of either lies
within 0.001 mm of the other. The filter's rules are applied from outside: a LINE whose
own line type is "AXES" is not cut, only the model space is cut, entities in their own
coordinates are taken where ezdxf places them in the drawing (extrusion (0, 0, -1)
mirrors them) and left out in any other plane, only lines, arcs, circles, polylines,
ellipses and splines cut, and the entities of blocks where an INSERT places them (ezdxf's
placing).

    CheckDxfGoldens.py --dryrun nc-dryrun --packages build/<preset>/resources/defaults
                       --golden tests/data/import/dxf
"""

import argparse
import math
import os
import sys
import tempfile

import ezdxf
from ezdxf import bbox
from ezdxf.math import Vec3

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from CheckWriterGoldens import make_package, run_dryrun, samples  # noqa: E402

TOL = 0.001
# Drawings converted with the lower left corner moved to the zero point.
LOWER_LEFT = {"part.dxf", "bulge.dxf"}
# Millimetres per drawing unit of the units a drawing may declare ($INSUNITS: inch, foot,
# mm, cm, m); a drawing that declares none (or another) is taken as it stands.
UNIT_MM = {1: 25.4, 2: 304.8, 4: 1.0, 5: 10.0, 6: 1000.0}
# The kinds drawn in their own coordinate system (OCS), whose extrusion sets their plane.
OCS_KINDS = ("ARC", "CIRCLE", "LWPOLYLINE", "POLYLINE", "INSERT")
# Drawings whose program is tangential-knife output.
KNIFE = {"rohmaterial0.dxf"}


def segment_distance(p, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    n = dx * dx + dy * dy
    t = 0.0 if n == 0 else max(0.0, min(1.0, ((p[0] - ax) * dx + (p[1] - ay) * dy) / n))
    return math.hypot(p[0] - (ax + t * dx), p[1] - (ay + t * dy))


def arc_points(cx, cy, r, a0, a1, step=0.02):
    """Points of a counter-clockwise arc from a0 to a1 (degrees), about every `step` mm."""
    sweep = (a1 - a0) % 360.0
    if sweep <= 1e-12:
        sweep = 360.0
    n = max(8, int(math.radians(sweep) * r / step))
    return [(cx + r * math.cos(math.radians(a0 + sweep * k / n)), cy + r * math.sin(math.radians(a0 + sweep * k / n)))
            for k in range(n + 1)]


def drawing_pieces(path, in_its_unit=True):
    """The drawing's cut geometry as polylines of points, in millimetres (in its declared
    unit unless told otherwise), the entities that make it (in drawing units) and the
    millimetres of its unit."""
    doc = ezdxf.readfile(path)
    unit = UNIT_MM.get(doc.header.get("$INSUNITS", 0), 1.0) if in_its_unit else 1.0
    pieces = []
    kept = []
    for e in doc.modelspace():
        add_pieces(e, pieces, kept, False, unit)
    return [[(p[0] * unit, p[1] * unit) for p in piece] for piece in pieces], kept, unit


def in_drawing_plane(e):
    """False for an entity in its own coordinates whose plane is not the drawing's (its
    extrusion neither (0, 0, 1) nor (0, 0, -1)): the filter leaves it out."""
    if e.dxftype() not in OCS_KINDS or (e.dxftype() == "POLYLINE" and not e.is_2d_polyline):
        return True
    n = Vec3(e.dxf.extrusion).normalize()
    return abs(n.x) < 1e-9 and abs(n.y) < 1e-9


def arc_pieces(e, start, end, unit):
    """An arc (or a circle) from its own coordinates into the drawing's, a point about
    every 0.02 mm."""
    ocs = e.ocs()
    return [(w.x, w.y) for w in (ocs.to_wcs(Vec3(x, y, 0)) for x, y in
                                  arc_points(e.dxf.center.x, e.dxf.center.y, e.dxf.radius, start, end, 0.02 / unit))]


def add_pieces(e, pieces, kept, placed, unit):
    """Appends the pieces of entity e (`unit` the millimetres of a drawing unit: curves are
    flattened finer in a larger unit). An INSERT's entities are placed by ezdxf; placed arcs
    may have turned over (a mirror), so they are taken in the drawing's coordinates."""
    flat = 0.0001 / unit
    if True:
        kind = e.dxftype()
        if not in_drawing_plane(e):
            return
        if placed and kind in ("ARC", "CIRCLE"):
            pieces.append([(p.x, p.y) for p in e.flattening(flat)])
            kept.append(e)
            return
        if kind == "LINE":
            if e.dxf.hasattr("linetype") and e.dxf.linetype == "AXES":
                return
            pieces.append([(e.dxf.start.x, e.dxf.start.y), (e.dxf.end.x, e.dxf.end.y)])
        elif kind == "ARC":
            pieces.append(arc_pieces(e, e.dxf.start_angle, e.dxf.end_angle, unit))
        elif kind == "CIRCLE":
            pieces.append(arc_pieces(e, 0.0, 360.0, unit))
        elif kind in ("LWPOLYLINE", "POLYLINE"):
            for v in e.virtual_entities():
                if placed and v.dxftype() == "ARC":
                    pieces.append([(p.x, p.y) for p in v.flattening(flat)])
                elif v.dxftype() == "LINE":
                    pieces.append([(v.dxf.start.x, v.dxf.start.y), (v.dxf.end.x, v.dxf.end.y)])
                else:
                    pieces.append(arc_pieces(v, v.dxf.start_angle, v.dxf.end_angle, unit))
        elif kind == "SPLINE" and e.control_point_count() == 0:
            # Given by its fit points alone: the filter names it and leaves it out.
            return
        elif kind in ("ELLIPSE", "SPLINE"):
            pieces.append([(p.x, p.y) for p in e.flattening(flat)])
        elif kind == "INSERT":
            for v in e.virtual_entities():
                add_pieces(v, pieces, kept, True, unit)
            return
        else:
            return
        kept.append(e)


def cut_pieces(moves, offset):
    """The feed moves that change the position in the plane, as polylines, in program
    coordinates."""
    pieces = []
    position = None
    for move in moves:
        kind, end, _ = move
        end_program = [end[0] - offset[0], end[1] - offset[1], end[2] - offset[2]]
        if position is not None and kind != "rapid":
            shifted = (kind, end_program, None if move[2] is None else
                       (move[2][0] - offset[0], move[2][1] - offset[1], move[2][2]))
            pts = [position] + samples(position, shifted)
            if kind == "arc":
                # Finer than the writer's checker: every 0.02 mm along the arc.
                cx, cy, cw = shifted[2]
                r = math.hypot(position[0] - cx, position[1] - cy)
                a0 = math.degrees(math.atan2(position[1] - cy, position[0] - cx))
                a1 = math.degrees(math.atan2(end_program[1] - cy, end_program[0] - cx))
                pts = arc_points(cx, cy, r, a1, a0) if cw else arc_points(cx, cy, r, a0, a1)
                pts = [(p[0], p[1]) for p in pts]
            else:
                pts = [(p[0], p[1]) for p in pts]
            if any(math.hypot(p[0] - pts[0][0], p[1] - pts[0][1]) > 1e-9 for p in pts):
                pieces.append(pts)
        position = end_program
    return pieces


class SegmentGrid:
    """The segments of polylines filed in square cells, for the distance of a point to the
    nearest of them without measuring every segment."""

    def __init__(self, pieces, cell=2.0):
        self.cell = cell
        self.cells = {}
        for q in pieces:
            for i in range(len(q) - 1):
                a, b = q[i], q[i + 1]
                x0, x1 = sorted((a[0], b[0]))
                y0, y1 = sorted((a[1], b[1]))
                for cx in range(self.index(x0), self.index(x1) + 1):
                    for cy in range(self.index(y0), self.index(y1) + 1):
                        self.cells.setdefault((cx, cy), []).append((a, b))
        if self.cells:
            xs = [c[0] for c in self.cells]
            ys = [c[1] for c in self.cells]
            self.bounds = (min(xs), max(xs), min(ys), max(ys))

    def index(self, v):
        return math.floor(v / self.cell)

    def distance(self, p):
        """The distance of p to the nearest segment: rings of cells around p's cell are
        searched until no unsearched cell can hold a nearer one."""
        if not self.cells:
            return math.inf
        px, py = self.index(p[0]), self.index(p[1])
        x0, x1, y0, y1 = self.bounds
        reach = max(abs(px - x0), abs(px - x1), abs(py - y0), abs(py - y1))
        best = math.inf
        for ring in range(reach + 1):
            # Every cell outside the rings searched so far lies at least this far from p.
            if best <= (ring - 1) * self.cell:
                break
            for cx in range(px - ring, px + ring + 1):
                for cy in range(py - ring, py + ring + 1):
                    if max(abs(cx - px), abs(cy - py)) != ring:
                        continue
                    for a, b in self.cells.get((cx, cy), ()):
                        best = min(best, segment_distance(p, a, b))
        return best


def farthest(from_pieces, to_pieces):
    """The largest distance of a point of from_pieces to the polylines of to_pieces."""
    grid = SegmentGrid(to_pieces)
    worst = 0.0
    where = None
    for piece in from_pieces:
        points = list(piece)
        # Straight pieces: their inner points too.
        if len(points) == 2:
            a, b = points
            points = [(a[0] + (b[0] - a[0]) * k / 20.0, a[1] + (b[1] - a[1]) * k / 20.0) for k in range(21)]
        for p in points:
            d = grid.distance(p)
            if d > worst:
                worst, where = d, p
    return worst, where


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dryrun", required=True)
    parser.add_argument("--packages", required=True)
    parser.add_argument("--golden", required=True)
    args = parser.parse_args()
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        made = {}
        # Drawings the filter refuses have no program.
        drawings = sorted(f for f in os.listdir(args.golden)
                          if f.endswith(".dxf") and os.path.exists(os.path.join(args.golden, f + ".nc")))
        for name in drawings:
            machine = "Knife cutter" if name in KNIFE else "3-axis mill"
            if machine not in made:
                made[machine] = make_package(os.path.join(args.packages, machine + ".ini"), folder)
            package, offset = made[machine]
            program = os.path.join(args.golden, name + ".nc")
            moves, errors = run_dryrun(args.dryrun, package, program)
            if errors:
                print(f"{name}: " + "; ".join(errors))
                failures += 1
                continue
            drawing, kept, unit = drawing_pieces(os.path.join(args.golden, name))
            shift = (0.0, 0.0)
            if name in LOWER_LEFT and kept:
                box = bbox.extents(kept)
                shift = (-box.extmin.x * unit, -box.extmin.y * unit)
            drawing = [[(p[0] + shift[0], p[1] + shift[1]) for p in piece] for piece in drawing]
            cut = cut_pieces(moves, offset)
            if not drawing and not cut:
                print(f"{name}: no geometry, no cut")
                continue
            if not drawing or not cut:
                print(f"{name}: {len(drawing)} drawn pieces against {len(cut)} cut")
                failures += 1
                continue
            d1, p1 = farthest(drawing, cut)
            d2, p2 = farthest(cut, drawing)
            if d1 > TOL or d2 > TOL:
                print(f"{name}: the cut differs from the drawing: drawing point {p1} is {d1:.4f} from the cut, "
                      f"cut point {p2} is {d2:.4f} from the drawing")
                failures += 1
            else:
                print(f"{name}: the cut is the drawing's moved by {shift} (within {max(d1, d2):.5f} mm)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
