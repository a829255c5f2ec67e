#!/usr/bin/python3
"""Writes the drawings of the DXF round-trip test into a folder with ezdxf:
R12.dxf, R2000.dxf, R2010.dxf and R2018.dxf, each with what its version holds
of dimensions, leaders, inserts with attributes, formatted MTEXT, splines by
fit points, hatches, images and a paper layout with a viewport.

Usage: make_roundtrip.py FOLDER
"""
import os
import sys

import ezdxf

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

for ver in ("R12", "R2000", "R2010", "R2018"):
    doc = ezdxf.new(ver)
    new = ver != "R12"
    msp = doc.modelspace()
    doc.layers.add("Walls", color=1)
    doc.layers.add("Notes", color=5)
    msp.add_line((0, 0), (100, 0), dxfattribs={"layer": "Walls"})
    msp.add_circle((50, 25), 10)
    tag = doc.blocks.new("TAG", base_point=(0, 0))
    tag.add_circle((0, 0), 2)
    tag.add_attdef("NUMBER", (3, 0), dxfattribs={"height": 1.5, "prompt": "Number?"})
    tag.add_attdef("ROOM", (3, -2), dxfattribs={"height": 1.0})
    ref = msp.add_blockref("TAG", (20, 60), dxfattribs={"layer": "Notes", "rotation": 15})
    ref.add_auto_attribs({"NUMBER": "17", "ROOM": "Office"})

    doc.dimstyles.new("Arch", dxfattribs={"dimtxt": 3.5, "dimasz": 2.0, "dimexe": 1.25, "dimdec": 1})
    dim = msp.add_linear_dim(base=(0, -10), p1=(0, 0), p2=(100, 0), dimstyle="Arch")
    dim.render()
    aligned = msp.add_aligned_dim(p1=(0, 0), p2=(30, 40), distance=5)
    aligned.render()
    if new:
        msp.add_leader([(10, 10), (15, 20), (25, 20)])
        msp.add_mtext("{\\fArial|b1;Bold} \\H2.5x;big\\Pnext \\S1/2; line",
                      dxfattribs={"insert": (0, 80), "char_height": 3, "width": 40, "layer": "Notes"})
        msp.add_spline(fit_points=[(0, 0), (10, 10), (20, 0), (30, 10)])
        h = msp.add_hatch(color=2)
        h.paths.add_polyline_path([(0, 0), (10, 0), (10, 10), (0, 10)], is_closed=True)
        h2 = msp.add_hatch()
        h2.set_pattern_fill("ANSI31", scale=0.5)
        h2.paths.add_polyline_path([(20, 0), (30, 0), (30, 10), (20, 10)], is_closed=True)
        msp.add_ellipse((50, 50), major_axis=(10, 0), ratio=0.5)
        msp.add_lwpolyline([(0, 0), (5, 0), (5, 5)], close=True)
        d = doc.add_image_def(filename="scan.png", size_in_pixel=(640, 480))
        msp.add_image(d, insert=(110, 0), size_in_units=(64, 48))
    psp = doc.layout("Layout1")
    psp.add_viewport(center=(100, 100), size=(150, 100), view_center_point=(50, 25), view_height=80)
    psp.add_line((0, 0), (200, 0))
    doc.saveas(os.path.join(out, ver + ".dxf"))
