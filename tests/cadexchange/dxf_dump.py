#!/usr/bin/python3
# Lists a DXF file as ezdxf reads it, one line a record, for the tests:
#   VERSION <acadver>
#   LAYER <aci> <true colour or -1> <name>
#   LWPOLYLINE <layer> <closed 0/1> <count> <bulge> ...
#   TEXT <layer> <x> <y> <height> <style> <text>
#   <TYPE> <layer>            (any other entity of model space)
#   STYLE <name> <face> <bold 0/1> <italic 0/1>
#   OLE2FRAME <layer> <bytes of data>
import sys
import ezdxf

doc = ezdxf.readfile(sys.argv[1])
print("VERSION", doc.dxfversion)
for layer in doc.layers:
    tc = layer.dxf.get("true_color", -1)
    print("LAYER", layer.dxf.color, tc, layer.dxf.name)
for style in doc.styles:
    face, italic, bold = style.get_extended_font_data()
    print("STYLE", style.dxf.name, face or "-", int(bold), int(italic))
for e in doc.modelspace():
    t = e.dxftype()
    if t == "LWPOLYLINE":
        pts = e.get_points("xyb")
        print("LWPOLYLINE", e.dxf.layer, int(e.closed), len(pts), *["%.6f" % p[2] for p in pts])
    elif t == "TEXT":
        print("TEXT", e.dxf.layer, "%.6f" % e.dxf.insert[0], "%.6f" % e.dxf.insert[1], "%.6f" % e.dxf.height,
              e.dxf.style, e.dxf.text)
    elif t == "LINE":
        s, f = e.dxf.start, e.dxf.end
        print("LINE", e.dxf.layer, "%.6f" % ((f[0] - s[0]) ** 2 + (f[1] - s[1]) ** 2) ** 0.5)
    elif t == "OLE2FRAME":
        print("OLE2FRAME", e.dxf.layer, len(e.binary_data()))
    else:
        print(t, e.dxf.layer)
