#!/usr/bin/python3
"""What a DXF file holds as ezdxf reads it, one record a line, for comparing
a drawing with the same drawing saved again:
  COUNT <block> <type> <n>    entities by type of every block (the layouts' among them)
  ATTRIB <tag> <text>         attributes of the inserts of model space
  MTEXT <text>                the texts of MTEXT entities in model space, with their codes
  LAYOUT <name>
  VIEWPORT <layout> <centre> <size> <view centre> <view height>   viewports of paper layouts
  LAYER <name>
  DIMSTYLE <name> <dimtxt> <dimasz> <dimexe> <dimdec>
  BLOCK <name>
  HEADER <name> <value>      header variables (not those a save renews)
  POINT <type> <what> <x> <y> the coordinates of model space entities, in their order
"""
import collections
import sys

import ezdxf

# Renewed on every save: handles, times, identities and extents; ezdxf sets
# $TDCREATE to the time it reads a file.
RENEWED = {"$TDCREATE", "$HANDSEED", "$TDUPDATE", "$TDUUPDATE", "$TDINDWG", "$TDUSRTIMER", "$FINGERPRINTGUID",
           "$VERSIONGUID", "$EXTMIN", "$EXTMAX", "$PEXTMIN", "$PEXTMAX"}

doc = ezdxf.readfile(sys.argv[1])
lines = []
raw = open(sys.argv[1], "rb").read()
for layer in doc.layers:
    # ezdxf adds "Defpoints" when a file has none; it is not the file's.
    if layer.dxf.name == "Defpoints" and b"Defpoints" not in raw:
        continue
    lines.append("LAYER " + layer.dxf.name)
for style in doc.dimstyles:
    d = style.dxf
    lines.append("DIMSTYLE %s %.6f %.6f %.6f %d" % (d.name, d.dimtxt, d.dimasz, d.dimexe, d.dimdec))
for block in doc.blocks:
    name = block.name
    lines.append("BLOCK " + name)
    counts = collections.Counter(e.dxftype() for e in block)
    for t, n in sorted(counts.items()):
        lines.append("COUNT %s %s %d" % (name, t, n))
for name in doc.layout_names():
    lines.append("LAYOUT " + name)
    if name != "Model":
        for v in doc.layout(name).query("VIEWPORT"):
            c, vc = v.dxf.center, v.dxf.view_center_point
            lines.append("VIEWPORT %s %.6f %.6f %.6f %.6f %.6f %.6f %.6f" % (
                name, c[0], c[1], v.dxf.width, v.dxf.height, vc[0], vc[1], v.dxf.view_height))
for e in doc.modelspace():
    if e.dxftype() == "INSERT":
        for a in e.attribs:
            lines.append("ATTRIB %s %s" % (a.dxf.tag, a.dxf.text))
    elif e.dxftype() == "MTEXT":
        lines.append("MTEXT " + e.text)
for name in doc.header.varnames():
    if name in RENEWED:
        continue
    v = doc.header[name]
    if isinstance(v, (tuple, list)) or hasattr(v, "x"):
        v = " ".join("%.6f" % c for c in v)
    elif isinstance(v, float):
        v = "%.6f" % v
    lines.append("HEADER %s %s" % (name, v))
points = []
for e in doc.modelspace():
    t = e.dxftype()
    for attr in ("start", "end", "insert", "center", "defpoint", "text_midpoint", "defpoint2", "defpoint3"):
        if e.dxf.hasattr(attr):
            p = e.dxf.get(attr)
            points.append("POINT %s %s %.6f %.6f" % (t, attr, p[0], p[1]))
    first = None
    if t == "LWPOLYLINE":
        first = e.get_points("xy")[0]
    elif t == "SPLINE" and e.fit_points:
        first = e.fit_points[0]
    elif t == "LEADER" and e.vertices:
        first = e.vertices[0]
    if first is not None:
        points.append("POINT %s vertex %.6f %.6f" % (t, first[0], first[1]))
    if t == "INSERT":
        for a in e.attribs:
            points.append("POINT ATTRIB insert %.6f %.6f" % (a.dxf.insert[0], a.dxf.insert[1]))
print("\n".join(sorted(lines) + points))
