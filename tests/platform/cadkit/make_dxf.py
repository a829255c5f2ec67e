#!/usr/bin/python3
"""Writes the DXF fixtures of the cadkit tests into a folder, with ezdxf and
GDAL's ogr2ogr, and a manifest of what ezdxf reads back from each file.

Usage: make_dxf.py FOLDER
Manifest FOLDER/manifest.txt, one record a line:
  FILE <name>            a file follows
  VERSION <acadver>
  LAYER <name>           every layer of the layer table
  COUNT <type> <n>       model space entities by type
  LAYOUTS <n>            paper layouts holding entities, plus the model
"""
import collections
import math
import os
import subprocess
import sys

import ezdxf

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
manifest = []


def fill(doc, rich):
    msp = doc.modelspace()
    doc.layers.add("Walls", color=1)
    doc.layers.add("Doors", color=3)
    msp.add_line((0, 0), (100, 0), dxfattribs={"layer": "Walls"})
    msp.add_line((100, 0), (100, 50), dxfattribs={"layer": "Walls"})
    msp.add_circle((50, 25), 10, dxfattribs={"layer": "Doors"})
    msp.add_arc((20, 20), 5, 0, 90)
    msp.add_point((1, 2))
    msp.add_text("Hello", dxfattribs={"height": 2.5, "insert": (5, 40)})
    msp.add_polyline2d([(0, 0), (10, 10), (20, 0)], dxfattribs={"layer": "Walls"})
    msp.add_solid([(60, 60), (70, 60), (60, 70), (70, 70)])
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)])
    blk = doc.blocks.new("MARK")
    blk.add_line((-1, 0), (1, 0))
    blk.add_line((0, -1), (0, 1))
    msp.add_blockref("MARK", (30, 30))
    if rich:
        msp.add_lwpolyline([(0, 0, 0, 0, 0.5), (10, 0), (10, 10)], format="xyseb")
        msp.add_ellipse((0, 0), major_axis=(10, 0), ratio=0.5)
        msp.add_spline([(0, 0), (10, 10), (20, 0), (30, 10)])
        msp.add_mtext("Line one\\PLine two", dxfattribs={"insert": (0, 80), "char_height": 3})
        h = msp.add_hatch(color=2)
        h.paths.add_polyline_path([(0, 0), (10, 0), (10, 10), (0, 10)], is_closed=True)
        h2 = msp.add_hatch()
        h2.set_pattern_fill("ANSI31", scale=0.5)
        h2.paths.add_polyline_path([(20, 0), (30, 0), (30, 10), (20, 10)], is_closed=True)
        msp.add_leader([(0, 0), (5, 5), (10, 5)])
        dim = msp.add_linear_dim(base=(0, -10), p1=(0, 0), p2=(100, 0))
        dim.render()
        msp.add_text("\u00c4rger \u20ac", dxfattribs={"insert": (0, 90), "height": 2})


def record(path, name, paper_layouts=None):
    doc = ezdxf.readfile(path)
    manifest.append("FILE " + name)
    manifest.append("VERSION " + doc.dxfversion)
    raw = open(path, "rb").read()
    for layer in doc.layers:
        # ezdxf adds the layer "Defpoints" when a file has none; it is not the file's.
        if layer.dxf.name == "Defpoints" and b"Defpoints" not in raw:
            continue
        manifest.append("LAYER " + layer.dxf.name)
    counts = collections.Counter(e.dxftype() for e in doc.modelspace())
    for t, n in sorted(counts.items()):
        manifest.append("COUNT %s %d" % (t, n))
    if paper_layouts is not None:
        manifest.append("LAYOUTS %d" % paper_layouts)


for ver, rich in (("R12", False), ("R2000", True), ("R2018", True)):
    doc = ezdxf.new(ver)
    fill(doc, rich)
    path = os.path.join(out, ver + ".dxf")
    doc.saveas(path)
    record(path, ver + ".dxf")
    if ver != "R12":
        bpath = os.path.join(out, ver + "_bin.dxf")
        doc.saveas(bpath, fmt="bin")
        record(bpath, ver + "_bin.dxf")
bdoc = ezdxf.new("R12")
fill(bdoc, False)
bdoc.saveas(os.path.join(out, "R12_bin.dxf"), fmt="bin")
record(os.path.join(out, "R12_bin.dxf"), "R12_bin.dxf")

# A model line and two paper layouts, the second of them empty.
doc = ezdxf.new("R2000")
doc.modelspace().add_line((0, 0), (10, 10))
doc.layouts.get("Layout1").add_line((0, 0), (100, 100))
doc.layouts.new("Layout2")
path = os.path.join(out, "layouts.dxf")
doc.saveas(path)
record(path, "layouts.dxf", 2)

# Code page: an R2000 file in windows-1251.
doc = ezdxf.new("R2000")
doc.encoding = "cp1251"
doc.header["$DWGCODEPAGE"] = "ANSI_1251"
doc.layers.add("\u0421\u0442\u0435\u043d\u044b")
doc.modelspace().add_text("\u041f\u0440\u0438\u0432\u0435\u0442", dxfattribs={"layer": "\u0421\u0442\u0435\u043d\u044b"})
path = os.path.join(out, "cp1251.dxf")
doc.saveas(path, encoding="cp1251")
record(path, "cp1251.dxf")

# GDAL's DXF writer (AC1018) from a CSV of WKT geometries.
csv = os.path.join(out, "shapes.csv")
with open(csv, "w") as f:
    f.write("WKT,Layer\n")
    f.write('"LINESTRING (0 0,10 0,10 10)",roads\n')
    f.write('"POINT (5 5)",marks\n')
    f.write('"POLYGON ((0 0,4 0,4 4,0 4,0 0))",areas\n')
    f.write('"LINESTRING (20 20,30 25)",roads\n')
gdal = os.path.join(out, "gdal.dxf")
subprocess.run(["ogr2ogr", "-f", "DXF", gdal, csv, "-oo", "GEOM_POSSIBLE_NAMES=WKT"], check=True,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
record(gdal, "gdal.dxf")

with open(os.path.join(out, "manifest.txt"), "w", encoding="utf-8") as f:
    f.write("\n".join(manifest) + "\n")
