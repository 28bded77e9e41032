#!/usr/bin/python3
"""Writes the DXF drawings the DXF filter's tests read (tests/data/import/dxf/), and the
SmartWOP drawings of the SmartWOP filter's tests (tests/data/import/smartwop/).

Made with python3-ezdxf (Debian 0.18.1), a DXF writer of its own, so that the filter is
tested on files it did not make itself. Change this script, run it and commit its output:
    /usr/bin/python3 tests/import/MakeDxfFixtures.py tests/data/import/dxf tests/data/import/smartwop
"""

import math
import os
import sys

import ezdxf
from ezdxf.math import Vec2
from ezdxf.render import mleader


def new_drawing():
    # Without the layer "Defpoints" the writer adds: the LAYER table lists "0" alone. The
    # writer declares metres ($INSUNITS 6); these drawings declare no unit, so that they
    # are taken as they stand.
    doc = ezdxf.new("R2000", setup=False)
    doc.layers.remove("Defpoints")
    doc.header["$INSUNITS"] = 0
    return doc


def layer0_only(path):
    # Entities on layer "0" and no other layer; a rectangle of lines, an arc and a circle.
    doc = new_drawing()
    msp = doc.modelspace()
    pts = [(10, 10), (60, 10), (60, 40), (10, 40)]
    for a, b in zip(pts, pts[1:] + pts[:1]):
        msp.add_line(a, b, dxfattribs={"layer": "0"})
    msp.add_arc((80, 25), 10, 270, 90, dxfattribs={"layer": "0"})
    msp.add_circle((35, 70), 8, dxfattribs={"layer": "0"})
    doc.saveas(path)


def layer_table_only(path):
    # A LAYER table of three layers and no entity.
    doc = new_drawing()
    doc.layers.add("Kontur")
    doc.layers.add("Bohren")
    doc.saveas(path)


def rounding(path, name):
    # One layer of the given name in the table, a square and a circle on it.
    doc = new_drawing()
    doc.layers.add(name)
    msp = doc.modelspace()
    msp.add_lwpolyline([(0, 0), (20, 0), (20, 20), (0, 20)], close=True, dxfattribs={"layer": name})
    msp.add_circle((50, 10), 5.5, dxfattribs={"layer": name})
    doc.saveas(path)


def axes(path):
    # A line of line type "AXES" (dropped), one of "axes" and one BYLAYER on a layer whose
    # line type is AXES (both kept), beside a kept line on layer "0".
    doc = new_drawing()
    doc.linetypes.add("AXES", pattern=[0.5, 0.25, -0.25], description="axes")
    doc.linetypes.add("axes", pattern=[0.5, 0.25, -0.25], description="axes lower")
    doc.layers.add("Achsen", linetype="AXES")
    msp = doc.modelspace()
    msp.add_line((0, 0), (30, 0), dxfattribs={"layer": "0"})
    msp.add_line((0, 50), (100, 50), dxfattribs={"layer": "0", "linetype": "AXES"})
    msp.add_line((0, 10), (30, 10), dxfattribs={"layer": "0", "linetype": "axes"})
    msp.add_line((0, 20), (30, 20), dxfattribs={"layer": "Achsen"})
    doc.saveas(path)


def ignored(path):
    # One line to keep, and every kind of entity the filter drops.
    doc = new_drawing()
    msp = doc.modelspace()
    msp.add_line((0, 0), (40, 0))
    msp.add_ellipse((100, 100), major_axis=(20, 0), ratio=0.5)
    msp.add_spline([(200, 0), (210, 20), (230, 5), (250, 30)])
    msp.add_text("Hallo", dxfattribs={"insert": (300, 0), "height": 5})
    msp.add_mtext("Zwei\\PZeilen", dxfattribs={"insert": (300, 50), "char_height": 5})
    # The block holds a text only: its definition's entities would be collected like any
    # others, the reference to it is not expanded.
    block = doc.blocks.new("TEIL")
    block.add_text("Teil", dxfattribs={"insert": (0, 0), "height": 2})
    msp.add_blockref("TEIL", (400, 400))
    hatch = msp.add_hatch(color=2)
    hatch.paths.add_polyline_path([(500, 0), (520, 0), (520, 20), (500, 20)], is_closed=True)
    # The dimension without its rendered block: the entity alone.
    msp.add_linear_dim(base=(600, 20), p1=(600, 0), p2=(650, 0))
    # Kinds the reader library does not deliver: a multileader and a 3D solid; and a block
    # whose insert carries an attribute (its definition's ATTDEF is drawn only through it).
    leader = msp.add_multileader_mtext("Standard")
    leader.set_content("Hinweis")
    leader.add_leader_line(mleader.ConnectionSide.left, [Vec2(700, 0)])
    leader.build(insert=Vec2(720, 20))
    msp.add_3dsolid()
    nummer = doc.blocks.new("NUMMER")
    nummer.add_attdef("NR", (0, 0), dxfattribs={"height": 2})
    msp.add_blockref("NUMMER", (800, 0)).add_attrib("NR", "7", (800, 0))
    doc.saveas(path)


def extrusion(path):
    # Entities in their own coordinate system with extrusion (0, 0, -1), which a CAD program
    # shows mirrored in X: an arc (centre (-30, 20), radius 10, 0 to 90 degrees in its own
    # coordinates), a circle, a polyline with a half circle and an insert of a block, all
    # of them at positive X in the drawing. A line is in drawing coordinates whatever its
    # extrusion; so is an ellipse's centre and axis, but its half from parameter 0 to pi
    # runs below its axis. An arc and an old-style polyline in a tilted plane are left out.
    doc = new_drawing()
    msp = doc.modelspace()
    down = {"extrusion": (0, 0, -1)}
    msp.add_arc((-30, 20), 10, 0, 90, dxfattribs=down)
    msp.add_circle((-80, 20), 5, dxfattribs=down)
    msp.add_lwpolyline([(-10, 50, 0, 0, 0), (-40, 50, 0, 0, 1), (-40, 70, 0, 0, 0)], format="xyseb",
                       dxfattribs=down)
    msp.add_line((0, 100), (30, 110), dxfattribs=down)
    msp.add_ellipse((100, 20), major_axis=(15, 0), ratio=0.5, start_param=0, end_param=math.pi, dxfattribs=down)
    haken = doc.blocks.new("HAKEN", base_point=(0, 0))
    haken.add_line((0, 0), (10, 0))
    haken.add_arc((10, 5), 5, 270, 90)
    msp.add_blockref("HAKEN", (-60, 140), dxfattribs={"extrusion": (0, 0, -1), "rotation": 30})
    tilted = (0, 0.6, 0.8)
    msp.add_arc((0, 0), 5, 0, 180, dxfattribs={"extrusion": tilted})
    msp.add_polyline2d([(0, 0), (20, 0), (20, 10)], dxfattribs={"extrusion": tilted})
    doc.saveas(path)


def units(path):
    # A drawing in inch ($INSUNITS 1): a 4 x 2 rectangle, a circle and an arc.
    doc = new_drawing()
    doc.header["$INSUNITS"] = 1
    msp = doc.modelspace()
    msp.add_lwpolyline([(1, 1), (5, 1), (5, 3), (1, 3)], close=True)
    msp.add_circle((3, 2), 0.5)
    msp.add_arc((7, 2), 1, 90, 270)
    doc.saveas(path)


def paper_space(path):
    # The model: a rectangle. The active paper-space layout holds a title-block frame, a
    # line and a text (entities of group 67 = 1); a second layout a circle (its block
    # "*Paper_Space0").
    doc = new_drawing()
    msp = doc.modelspace()
    pts = [(10, 10), (60, 10), (60, 40), (10, 40)]
    for a, b in zip(pts, pts[1:] + pts[:1]):
        msp.add_line(a, b)
    sheet = doc.layouts.get("Layout1")
    sheet.add_lwpolyline([(0, 0), (420, 0), (420, 297), (0, 297)], close=True)
    sheet.add_line((300, 0), (300, 40))
    sheet.add_text("Titel", dxfattribs={"insert": (310, 20), "height": 5})
    doc.layouts.new("Blatt2").add_circle((5, 5), 3)
    doc.saveas(path)


def bulge(path):
    # A closed polyline whose left side is a half circle bulging to x = -5, below the
    # least X of its vertices.
    doc = new_drawing()
    msp = doc.modelspace()
    msp.add_lwpolyline([(0, 10, 0, 0, 1), (0, 0, 0, 0, 0), (20, 0, 0, 0, 0), (20, 10, 0, 0, 0)], format="xyseb",
                       close=True)
    doc.saveas(path)


def small_arc(path):
    # An open polyline with an arc piece 0.002 long (half its chord's bulge), too small
    # for any machine's arc tolerance.
    doc = new_drawing()
    msp = doc.modelspace()
    msp.add_lwpolyline([(0, 0, 0, 0, 0), (10, 0, 0, 0, 0.5), (10, 0.002, 0, 0, 0), (20, 0.002, 0, 0, 0)],
                       format="xyseb")
    doc.saveas(path)


def small_bulges(path):
    # A 20 x 10 part whose bottom edge ends in a polyline's arc piece 0.0051 long on a
    # radius of 7.869 (a bulge of 0.00016, the rounded step a CAD program leaves): 0.0000004
    # from its chord, a straight move to every machine.
    doc = new_drawing()
    msp = doc.modelspace()
    bulge = math.tan(math.asin(0.00255 / 7.869) / 2)
    msp.add_lwpolyline([(0, 0, 0, 0, 0), (20, 0, 0, 0, bulge), (20.0051, 0, 0, 0, 0), (20.0051, 10, 0, 0, 0),
                        (0, 10, 0, 0, 0)], format="xyseb", close=True)
    doc.saveas(path)


def polylines(path):
    # An LWPOLYLINE with bulges (a slot: two straight sides, two half circles) and an
    # old-style POLYLINE (VERTEX entities and SEQEND), open, on its own layer.
    doc = new_drawing()
    doc.layers.add("Nut")
    doc.layers.add("Zug")
    msp = doc.modelspace()
    msp.add_lwpolyline([(10, 10, 0, 0, 0), (50, 10, 0, 0, 1), (50, 30, 0, 0, 0), (10, 30, 0, 0, 1)],
                       format="xyseb", close=True, dxfattribs={"layer": "Nut"})
    msp.add_polyline2d([(70, 0), (90, 0), (90, 25), (110, 25)], dxfattribs={"layer": "Zug"})
    doc.saveas(path)


def part(path):
    # The drawing of the window test: an outline with a rounded corner, a hole and a
    # drill point, on two layers.
    doc = new_drawing()
    doc.layers.add("Kontur")
    doc.layers.add("Bohren")
    msp = doc.modelspace()
    msp.add_lwpolyline([(20, 10, 0, 0, 0), (120, 10, 0, 0, 0), (120, 60, 0, 0, math.tan(math.radians(90) / 4)),
                        (100, 80, 0, 0, 0), (20, 80, 0, 0, 0)], format="xyseb", close=True,
                       dxfattribs={"layer": "Kontur"})
    msp.add_circle((50, 45), 12, dxfattribs={"layer": "Kontur"})
    msp.add_point((90, 40), dxfattribs={"layer": "Bohren"})
    doc.saveas(path)


def save_marked(doc, path, marker):
    # The marker as the CAM program writes it: a comment (group 999) in front of the file.
    doc.saveas(path)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    with open(path, "w", encoding="utf-8") as f:
        f.write("999\n" + marker + "\n" + text)


def smartwop_single(path):
    # A single-tool name-mode drawing: feeds, the tool and the workpiece in layer names, a
    # contour layer and a drill layer; the last entity is an LWPOLYLINE.
    doc = new_drawing()
    for name in ("W_FM6000FZ2000S18000ZW20", "W_D6ZP5ZF4AB10", "WERKSTK_19_5", "Z6F3000FZ1000", "Z12_5F1500"):
        doc.layers.add(name)
    msp = doc.modelspace()
    msp.add_point((80, 20), dxfattribs={"layer": "Z12_5F1500"})
    msp.add_circle((30, 30), 8, dxfattribs={"layer": "Z6F3000FZ1000"})
    # SmartWOP drawings repeat the first vertex of a closed polyline at its end.
    msp.add_lwpolyline([(0, 0), (100, 0), (100, 60), (0, 60), (0, 0)], close=True,
                       dxfattribs={"layer": "Z6F3000FZ1000"})
    save_marked(doc, path, "SMARTWOP")


def smartwop_definitions_only(path):
    # A single-tool name-mode drawing whose layers are all definition layers.
    doc = new_drawing()
    for name in ("W_FM6000FZ2000S18000", "W_D6ZP5", "WERKSTK_19"):
        doc.layers.add(name)
    save_marked(doc, path, "SMARTWOP")


def smartwop_changer(path, tool3="D8"):
    # A tool-changer name-mode drawing: tools 1 and 3 defined, a contour with tool 3, drill
    # holes with tool 1 and a CLAMEX groove. `tool3` is the diameter of tool 3's definition.
    doc = new_drawing()
    for name in ("WERKSTK_18", "W1D5FM3000FZ1000S12000ZP4", "W3" + tool3 + "FM4000FZ1200S16000ZF6",
                 "Z8W3F4000", "Z15W1F2000FZ800", "CLAMEX_8_5W1"):
        doc.layers.add(name)
    msp = doc.modelspace()
    msp.add_lwpolyline([(0, 0), (200, 0), (200, 120), (0, 120), (0, 0)], close=True,
                       dxfattribs={"layer": "Z8W3F4000"})
    for x in (40, 160):
        msp.add_point((x, 60), dxfattribs={"layer": "Z15W1F2000FZ800"})
    msp.add_line((60, 0), (140, 0), dxfattribs={"layer": "CLAMEX_8_5W1"})
    save_marked(doc, path, "SMARTWOP")


def smartwop_text(path):
    # A text-mode multi-tool drawing: the definitions and each layer's values in texts, a
    # drill layer (BOHR), a contour, and a text on layer "TEXT" that is ignored. Each layer's
    # text follows its geometry: every entity on a layer switches it off until its text.
    doc = new_drawing()
    for name in ("Definitionen", "Kontur", "Bohrungen", "TEXT"):
        doc.layers.add(name)
    msp = doc.modelspace()
    msp.add_text("WERKSTK_20", dxfattribs={"layer": "Definitionen", "insert": (0, -30)})
    msp.add_text("W1D5FM3000FZ1000S12000ZF3", dxfattribs={"layer": "Definitionen", "insert": (0, -40)})
    msp.add_text("W3D8FM2000FZ600S9000ZP5", dxfattribs={"layer": "Definitionen", "insert": (0, -50)})
    msp.add_lwpolyline([(10, 10, 0, 0, 0), (90, 10, 0, 0, 1), (90, 50, 0, 0, 0), (10, 50, 0, 0, 1), (10, 10, 0, 0, 0)],
                       format="xyseb", close=True, dxfattribs={"layer": "Kontur"})
    msp.add_text("Z6W1F3000FZ900", dxfattribs={"layer": "Kontur", "insert": (0, -10)})
    msp.add_point((50, 30), dxfattribs={"layer": "Bohrungen"})
    msp.add_text("Z10W3F1000FZ500BOHR", dxfattribs={"layer": "Bohrungen", "insert": (0, -20)})
    msp.add_text("Z99W9", dxfattribs={"layer": "TEXT", "insert": (0, -60)})
    save_marked(doc, path, "CORVANTO-SMARTWOP")


def blocks(path):
    # A block placed by two inserts (turned, scaled, one mirrored), a block inserted into
    # another, and a block no insert places (never cut). The block's entities on layer "0"
    # take the insert's layer; those on "Teil" keep theirs.
    doc = new_drawing()
    doc.layers.add("Teil")
    doc.layers.add("Platz")
    doc.layers.add("Frei")
    msp = doc.modelspace()
    teil = doc.blocks.new("TEIL", base_point=(5, 5))
    teil.add_lwpolyline([(0, 0, 0, 0, 0), (20, 0, 0, 0, 0.5), (20, 10, 0, 0, 0), (0, 10, 0, 0, 0)],
                        format="xyseb", close=True, dxfattribs={"layer": "0"})
    teil.add_arc((10, 5), 3, 0, 135, dxfattribs={"layer": "0"})
    teil.add_circle((30, 5), 2, dxfattribs={"layer": "Teil"})
    teil.add_line((0, 15), (20, 25), dxfattribs={"layer": "Teil"})
    paar = doc.blocks.new("PAAR", base_point=(0, 0))
    paar.add_blockref("TEIL", (0, 0), dxfattribs={"layer": "0"})
    paar.add_line((-10, -10), (-10, 30), dxfattribs={"layer": "0"})
    unused = doc.blocks.new("FREI", base_point=(0, 0))
    unused.add_circle((0, 0), 50, dxfattribs={"layer": "Frei"})
    msp.add_line((0, 0), (10, 0))
    msp.add_blockref("TEIL", (100, 50), dxfattribs={"layer": "Platz", "rotation": 30})
    msp.add_blockref("TEIL", (200, 80), dxfattribs={"layer": "Platz", "rotation": 90, "xscale": -2, "yscale": 2})
    msp.add_blockref("PAAR", (50, 150), dxfattribs={"rotation": -45, "xscale": 1.5, "yscale": 1.5})
    doc.saveas(path)


def curves(path):
    # A whole ellipse turned by 30 degrees, half an ellipse, and splines by their control
    # points (a cubic one and a rational quadratic one, a quarter circle).
    doc = new_drawing()
    msp = doc.modelspace()
    msp.add_ellipse((50, 40), major_axis=(20 * math.cos(math.radians(30)), 20 * math.sin(math.radians(30))),
                    ratio=0.4)
    msp.add_ellipse((120, 40), major_axis=(0, 15), ratio=0.5, start_param=0, end_param=math.pi)
    msp.add_open_spline([(0, 100), (20, 130), (50, 90), (80, 140), (100, 100)], degree=3)
    w = math.sqrt(0.5)
    msp.add_rational_spline([(150, 100), (150, 130), (120, 130)], [1, w, 1], degree=2)
    doc.saveas(path)


def unplaceable(path):
    # Inserts that cannot be placed: one of a block scaled unevenly that holds an arc, one of
    # a block the drawing does not define, and a block that inserts itself.
    doc = new_drawing()
    msp = doc.modelspace()
    rund = doc.blocks.new("RUND")
    rund.add_circle((0, 0), 5)
    selbst = doc.blocks.new("SELBST")
    selbst.add_line((0, 0), (1, 1))
    selbst.add_blockref("SELBST", (2, 0))
    msp.add_line((0, 0), (10, 0))
    msp.add_blockref("RUND", (50, 50), dxfattribs={"xscale": 2, "yscale": 1})
    msp.add_blockref("FEHLT", (70, 50))
    msp.add_blockref("SELBST", (90, 50))
    doc.saveas(path)


def unreachable(path):
    # Values beyond any machine: a coordinate of 1e300, circles of radius 0 and -3.
    doc = new_drawing()
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 0))
    msp.add_line((0, 0), (1e300, 5))
    msp.add_circle((20, 20), 0)
    msp.add_circle((40, 20), -3)
    doc.saveas(path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    layer0_only(os.path.join(out, "layer0.dxf"))
    layer_table_only(os.path.join(out, "layertable.dxf"))
    rounding(os.path.join(out, "rohmaterial0.dxf"), "0_Rohmaterial")
    rounding(os.path.join(out, "rohmaterial.dxf"), "Rohmaterial")
    axes(os.path.join(out, "axes.dxf"))
    ignored(os.path.join(out, "ignored.dxf"))
    extrusion(os.path.join(out, "extrusion.dxf"))
    polylines(os.path.join(out, "polylines.dxf"))
    part(os.path.join(out, "part.dxf"))
    blocks(os.path.join(out, "blocks.dxf"))
    curves(os.path.join(out, "curves.dxf"))
    unplaceable(os.path.join(out, "unplaceable.dxf"))
    unreachable(os.path.join(out, "unreachable.dxf"))
    units(os.path.join(out, "inch.dxf"))
    paper_space(os.path.join(out, "paperspace.dxf"))
    bulge(os.path.join(out, "bulge.dxf"))
    small_arc(os.path.join(out, "smallarc.dxf"))
    small_bulges(os.path.join(out, "smallbulges.dxf"))
    if len(sys.argv) > 2:
        sw = sys.argv[2]
        os.makedirs(sw, exist_ok=True)
        smartwop_single(os.path.join(sw, "single.dxf"))
        smartwop_definitions_only(os.path.join(sw, "definitions.dxf"))
        smartwop_changer(os.path.join(sw, "changer.dxf"))
        smartwop_changer(os.path.join(sw, "wrong-diameter.dxf"), tool3="D6")
        smartwop_text(os.path.join(sw, "text.dxf"))


if __name__ == "__main__":
    main()
