// The drawing-manager container: finding it beside, inside or as the
// drawing, reading its record, and turning it into a vector database.
#include "document/lvq.h"
#include "document/rtvreader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "afxwin.h"
#include "common/tguid.h"
#include "document/appended_impl.h"
#include "document/dochost.h"
#include "document/foreignchain.h"
#include "document/privatefolder.h"
#include "document/qentxpdoc.h"
#include "vector/entpoly.h"
#include "vector/entline.h"
#include "vector/layer.h"
#include "vector/markup.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "winapi.h"

// Locates a markup container for a drawing, reads its layers and objects into a CLvq, and rebuilds
// them as layers and entities of a CQZVdb. The constructor only settles the container path;
// LoadFile then opens that path and fills the object through Serialize or ReadRtvFile. ImportLvq
// takes the filled container, which keeps ownership of its own layers and objects, and creates new
// database items through one coordinate mapping. OpenLvqContainer runs the whole chain including
// the search, while LoadLvqFile sets the container path directly and falls back to CQZVdb::Load.
IMPLEMENT_SERIAL(CLvq, CObject, 1)

const char kLvqEndMarker[41] = "This file is of version 'LVQ7' or higher";

namespace {

// The marker's length without the terminating zero of kLvqEndMarker; AppendedLength also uses it
// as the offset of the length field.
constexpr int kMarkerBytes = 40;
// The tags of containers and the version each sets.
struct Tag {
    const char* text;
    // Positive for the LVQ and VVX3 tags, negative for the RTV tags; Serialize uses the sign to
    // choose how the unit byte is read.
    int version;
};
constexpr Tag kTags[] = {{"LVQ9", 9}, {"LVQ8", 8}, {"LVQ7", 7}, {"LVQ6", 6}, {"LVQ5", 5}, {"LVQ4", 4},
                         {"VVX3", 3}, {"RTV1", -1}, {"RTV3", -3}, {"RTV4", -4}, {"RTV5", -5}};

// The version of a tag (four characters), 0 when it is none.
int TagVersion(const char* four) {
    for (const Tag& t : kTags)
        if (std::memcmp(four, t.text, 4) == 0) return t.version;
    return 0;
}

// Scale values below this magnitude count as 1.
double Usable(double v) { return std::fabs(v) < 0.0001 ? 1.0 : v; }

// Truncation towards zero, kept inside the int range.
int Trunc(double v) {
    // NaN is the one value unequal to itself; it becomes 0 here because converting it to int is
    // undefined.
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// Turns a short read into the archive's end-of-file exception, so a truncated file takes the same
// way out as other damaged input.
void ReadExact(CArchive& ar, void* p, UINT n) {
    if (ar.Read(p, n) != n) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
}

}  // namespace

// Converts by table lookup; for example value 2 with code 6 gives 2 * 25.4 = 50.8.
double LvqUnitFactor(double value, int code) {
    static const double kFactor[10] = {1, 10, 100, 1000, 1000000, 10000000, 25.4, 304.8, 914.4, 1609344};
    if (code < 0) code = 0;
    if (code > 9) return value;
    return value * kFactor[code];
}

// --- finding the container --------------------------------------------------------------------------

CLvq::CLvq() = default;

// The search order decides which container wins: the file's own tag, then an appended record, then
// files beside it. For "plan.dwg" the latter are "plan.dwg.LVQ", "plan.dwg.RTV" and "plan.RTV".
// The last is taken without checking that it exists, so a drawing without a container shows up
// only when LoadFile cannot open the path.
CLvq::CLvq(const char* path) : m_strDrawingPath(path ? path : "") {
    const CString drawing = m_strDrawingPath;
    CFile file;
    if (!drawing.IsEmpty() && file.Open(drawing, CFile::modeRead | CFile::shareDenyNone)) {
        char tag[5] = {};
        // The tag is four characters and one further byte, as in Serialize; a file shorter than
        // five bytes cannot be a container itself.
        if (file.Read(tag, 5) == 5) {
            tag[4] = '\0';
            if (TagVersion(tag) != 0) {
                file.Close();
                m_strContainerPath = drawing;
                m_bIsContainer = 1;
                return;
            }
        }
        // The read position left by the tag check does not matter, since AppendedLength and
        // CopyTail seek to absolute positions.
        const BOOL extracted = ExtractAppended(file);
        file.Close();
        if (extracted) return;
    }
    m_strContainerPath = drawing + ".LVQ";
    if (IsExistingFile(m_strContainerPath)) return;
    m_strContainerPath = drawing + ".RTV";
    if (IsExistingFile(m_strContainerPath)) return;
    const CString name = FileNameOf(drawing);
    const int dot = name.ReverseFind('.');
    // Only a dot after the first character starts an extension, so a name such as ".plan" is kept
    // whole and gives ".plan.RTV".
    m_strContainerPath = FolderOf(drawing) + (dot > 0 ? name.Left(dot) : name) + ".RTV";
    m_strDrawingName = name;
}

// Returns 0 for each kind of failure: file too short, short read, no matching marker or an
// implausible length. Every marker passed in must have at least 40 bytes, because the comparison
// reads that many.
unsigned AppendedLength(CFile& file, std::initializer_list<const char*> markers) {
    const ULONGLONG size = file.GetLength();
    if (size < kMarkerBytes + 4 + 1) return 0;
    char tail[kMarkerBytes + 4];
    file.Seek(static_cast<LONGLONG>(size - sizeof tail), CFile::begin);
    if (file.Read(tail, sizeof tail) != sizeof tail) return 0;
    bool marked = false;
    for (const char* m : markers) marked = marked || std::memcmp(tail, m, kMarkerBytes) == 0;
    if (!marked) return 0;
    int32_t n = 0;
    std::memcpy(&n, tail + kMarkerBytes, 4);
    // The length is checked as signed first, so a negative value cannot turn into a huge unsigned
    // one. The upper bound keeps the start of the copy, size - n - 4, inside the file.
    if (n <= 0 || static_cast<ULONGLONG>(n) > size - (kMarkerBytes + 4)) return 0;
    return static_cast<unsigned>(n);
}

// Copies the last length bytes in blocks of up to 2000; a length beyond the file size means the
// whole file. It stops early when a read delivers nothing, so the loop ends even if the input is
// cut short.
void CopyTail(CFile& in, ULONGLONG length, CFile& out) {
    const ULONGLONG size = in.GetLength();
    if (length > size) length = size;
    in.Seek(static_cast<LONGLONG>(size - length), CFile::begin);
    char block[2000];
    for (ULONGLONG left = length; left > 0;) {
        const UINT got = in.Read(block, static_cast<UINT>(std::min<ULONGLONG>(left, sizeof block)));
        if (got == 0) break;
        out.Write(block, got);
        left -= got;
    }
}

// An appended container is copied into a private file, never beside the
// drawing, so that a container file the user keeps there is neither
// written nor deleted. The stored length counts only when the record it
// names lies inside the file after at least one byte of drawing.
BOOL CLvq::ExtractAppended(CFile& file) {
    const unsigned n = AppendedLength(file, {kLvqEndMarker});
    if (n == 0) return FALSE;
    m_pFolder = std::make_unique<CPrivateFolder>();
    const CString copy = m_pFolder->Ensure() ? m_pFolder->NewFile("lvq", ".LVQ") : CString();
    CFile out;
    // Without a private copy the folder is dropped again and FALSE returned, and the constructor
    // goes on to look for container files beside the drawing.
    if (copy.IsEmpty() || !out.Open(copy, CFile::modeWrite)) {
        GetDocumentHost().MessageBox("Can't create included LVQ file", MB_OK);
        m_pFolder.reset();
        return FALSE;
    }
    // The 4 added bytes are the length field itself. In a file of 10000 bytes with n = 3000 the
    // copy starts at offset 6996, so n counts the marker as well as the record before it.
    CopyTail(file, static_cast<ULONGLONG>(n) + 4, out);
    out.Close();
    m_strContainerPath = copy;
    m_bExtracted = 1;
    return TRUE;
}

CLvq::~CLvq() {
    RemoveAll();
    // The private folder goes with its copy.
}

// Deleting the layers during the walk is possible because only the objects go, not the map
// entries, which are removed afterwards. Null entries in the object list are harmless to delete.
void CLvq::RemoveAll() {
    POSITION pos = m_layers.GetStartPosition();
    while (pos) {
        WORD key;
        CObject* layer;
        m_layers.GetNextAssoc(pos, key, layer);
        delete layer;
    }
    m_layers.RemoveAll();
    for (POSITION p = m_objects.GetHeadPosition(); p;) delete m_objects.GetNext(p);
    m_objects.RemoveAll();
}

// --- reading ------------------------------------------------------------------------------------------

int CLvq::LoadFile() {
    CFile file;
    if (file.Open(m_strContainerPath, CFile::modeRead | CFile::shareDenyNone)) {
        char tag[4] = {};
        const bool overlay = file.Read(tag, 4) == 4 && std::memcmp(tag, "RTV1", 4) == 0;
        // Both readers expect the record from its first byte, so the four bytes just probed are
        // given back.
        file.Seek(0, CFile::begin);
        if (overlay) {
            RemoveAll();
            m_bLoaded = ReadRtvFile(*this, file) ? 1 : 0;
            m_bModified = 0;
            if (!m_bLoaded) RemoveAll();
        } else try {
            CArchive ar(&file, CArchive::load, 4096);
            Serialize(ar);
            ar.Close();
        } catch (CException* e) {
            e->Delete();
            RemoveAll();
            m_bLoaded = 0;
        }
        file.Close();
    }
    if (m_layers.IsEmpty()) {
        auto* layer = new CAnnLayer("0", 255, TRUE);
        const WORD key = GetFreeLayerKey(0);
        m_layers.SetAt(key, layer);
        m_nCurLayer = key;
    }
    return m_bLoaded;
}

// The reads follow the stored order field by field, and moving one shifts everything after it. The
// loaded flag stays 0 until the last object is in, so an exception never leaves the container
// marked as loaded.
void CLvq::Serialize(CArchive& ar) {
    if (ar.IsStoring()) AfxThrowNotSupportedException();
    m_bLoaded = 0;
    g_nContainerVersion = 9;
    char tag[5];
    ReadExact(ar, tag, 5);
    tag[4] = '\0';
    const int version = TagVersion(tag);
    if (version == 0) AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
    // Results of the first vectoriser generation have a reader of their own,
    // which this program does not have: they read as not loaded.
    if (version == -1) return;
    g_nContainerVersion = version;
    RemoveAll();
    try {
        ar >> m_strDrawingName;
        ar >> m_nValue1 >> m_dScaleDivisor >> m_dScaleMultiplier;
        BYTE unit;
        ar >> unit;
        // The negative versions number their units differently: 0 becomes code 3 (factor 1000), 2
        // becomes 6 (25.4), 3 becomes 7 (304.8), and other values become 0 (factor 1).
        if (version < 0) {
            m_nUnitCode = unit == 0 ? 3 : unit == 2 ? 6 : unit == 3 ? 7 : 0;
        } else {
            m_nUnitCode = unit;
        }
        ar >> m_nCurLayer;
        ar >> m_dUnitScale >> m_dValue2 >> m_dValue3;
        if (version >= 8) {
            ar >> m_strText1 >> m_strText2 >> m_strText3;
            ar >> m_nValue4;
            ar >> m_strText4 >> m_strText5;
            ar >> m_nFlags;
        } else {
            // Older records lack these fields; they are cleared so that a reused container does
            // not keep values from an earlier load.
            m_strText1.Empty();
            m_strText2.Empty();
            m_strText3.Empty();
            m_strText4.Empty();
            m_strText5.Empty();
            m_nValue4 = 0;
            m_nFlags = 0;
        }
        // Only a pair of zeros is replaced here. A zero divisor alone is kept as stored and counts
        // as 1 later, in ImportLvq.
        if (std::fabs(m_dScaleDivisor) < 0.0001 && std::fabs(m_dScaleMultiplier) < 0.0001)
            m_dScaleDivisor = m_dScaleMultiplier = 1.0;
        if (version == -5) {
            int extra;
            // The number is read and dropped to bring the archive to the layer count.
            ar >> extra;
        }
        // An object may be referenced once only: the container owns each.
        std::set<const CObject*> seen;
        const DWORD_PTR layers = ar.ReadCount();
        // Checked before the loop, so a damaged count fails at once instead of driving a long
        // series of reads.
        ar.CheckRemaining(layers, 4);  // a number and a reference
        for (DWORD_PTR i = 0; i < layers; ++i) {
            WORD key;
            ar >> key;
            CObject* o = ar.ReadObject(RUNTIME_CLASS(CAnnLayer));
            if (!o) continue;
            if (!seen.insert(o).second) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
            CObject* old = nullptr;
            if (m_layers.Lookup(key, old)) delete old;
            m_layers.SetAt(key, o);
        }
        const DWORD_PTR objects = ar.ReadCount();
        ar.CheckRemaining(objects, 2);  // a reference each
        for (DWORD_PTR i = 0; i < objects; ++i) {
            CObject* o = ar.ReadObject(RUNTIME_CLASS(CAnnObj));
            // Throws before the second reference is stored, because RemoveAll would otherwise
            // delete the same object twice. A null reference is allowed and goes into the list.
            if (o && !seen.insert(o).second) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
            m_objects.AddTail(o);
        }
    } catch (...) {
        // Drops the layers and objects read so far, then passes the exception on; LoadFile is the
        // one that swallows it.
        RemoveAll();
        throw;
    }
    m_bLoaded = 1;
    m_bModified = 0;
}

void CLvq::AddObject(CObject* pObject) {
    m_objects.AddTail(pObject);
    m_bLoaded = 1;
    m_bModified = 1;
}

// Counts n down over the free numbers in ascending order: with 0, 1 and 3 in use, n = 0 gives 2
// and n = 1 gives 4.
WORD CLvq::GetFreeLayerKey(int n) const {
    for (int key = 0; key <= 65534; ++key) {
        CObject* layer;
        if (m_layers.Lookup(static_cast<WORD>(key), layer)) continue;
        if (n-- <= 0) return static_cast<WORD>(key);
    }
    return 65535;
}

// --- import -------------------------------------------------------------------------------------------

namespace {

// Maps container points into the database: (px × e + f, py × e + g).
struct Mapping {
    double e = 1.0;
    int f = 0, g = 0;
    CPoint operator()(int px, int py) const {
        // The product is truncated before the offset is added: px = 7, e = 0.5 and f = -2 give 3 -
        // 2 = 1. The sum is formed in double so that Trunc can clamp it instead of letting an int
        // overflow.
        return CPoint(Trunc(Trunc(px * e) + static_cast<double>(f)), Trunc(Trunc(py * e) + static_cast<double>(g)));
    }
};

// The segments of a polyline being built through P + q for each point q,
// closed back to the first when asked.
void AddSegments(CQZVdb& vdb, const Mapping& map, const CPoint& origin, const CArray<CPoint, CPoint>& points,
                 COLORREF color, bool close) {
    // The origin is itself the first vertex, and every point is an offset from it, not from the
    // point before. Two points therefore give two segments, or three when closed.
    CPoint from = map(origin.x, origin.y);
    const CPoint first = from;
    for (INT_PTR i = 0; i < points.GetSize(); ++i) {
        const CPoint to = map(origin.x + points[i].x, origin.y + points[i].y);
        vdb.AddEntity(new CEntityLine(from.x, from.y, to.x, to.y, color, vdb.m_nCurLayer, FALSE), nullptr);
        from = to;
    }
    if (close) vdb.AddEntity(new CEntityLine(from.x, from.y, first.x, first.y, color, vdb.m_nCurLayer, FALSE), nullptr);
}

CEntity* EntityAt(CQZVdb& vdb, POSITION pos) { return pos ? vdb.GetEntityAt(pos) : nullptr; }

CEntity* Tail(CQZVdb& vdb, INT_PTR countBefore) {
    // Guards against a polyline that added no entity; the last one in the list would then belong
    // to an earlier object and be restyled by mistake.
    if (vdb.m_pEntities->GetCount() <= countBefore) return nullptr;
    return static_cast<CEntity*>(vdb.m_pEntities->GetTail());
}

// One hole of an area: a closed polyline through P + h0 .. P + hn-1.
CEntityPolyline* MakeHole(CQZVdb& vdb, const Mapping& map, const CPoint& origin, const CArray<CPoint, CPoint>& pts,
                          COLORREF color) {
    auto* hole = new CEntityPolyline(1, -2, color, vdb.m_nCurLayer, color, 0, 0);
    hole->SetVdb(&vdb);
    // Unlike AddSegments, the outline starts at the first point and not at the origin, so pts must
    // not be empty. Three points give three segments, the last one running back to the first.
    const CPoint first = map(origin.x + pts[0].x, origin.y + pts[0].y);
    CPoint from = first;
    for (INT_PTR k = 1; k <= pts.GetSize(); ++k) {
        const CPoint to = k < pts.GetSize() ? map(origin.x + pts[k].x, origin.y + pts[k].y) : first;
        auto* seg = new CEntityLine(from.x, from.y, to.x, to.y, color, vdb.m_nCurLayer, FALSE);
        seg->SetVdb(&vdb);
        RECT r;
        seg->GetBoundRect(&r, 0);
        // The segments go into the hole and not through AddEntity, so the database extent is
        // widened here by hand.
        vdb.UniteExtent(r);
        hole->AddSegment(seg, 0, 0);
        from = to;
    }
    hole->UpdateClosingCorner();
    return hole;
}

}  // namespace

void ImportLvq(CQZVdb& vdb, CLvq* c) {
    if (!c) return;
    // Holds for the whole import, so that none of the additions below leaves an undo record.
    CUndoSuspender suspend;
    vdb.MakeActive();

    const double ratio = c->m_dScaleMultiplier / Usable(c->m_dScaleDivisor);
    const double unitScale = Usable(c->m_dUnitScale);
    vdb.m_dUnitFactor = LvqUnitFactor(ratio, c->m_nUnitCode);
    Mapping map;
    double t = vdb.m_dUnitFactor;
    // The database's own document, else the active one.
    CQentXPDoc* doc = dynamic_cast<CQentXPDoc*>(vdb.m_pDoc);
    if (!doc) doc = GetActiveDocument();
    if (doc && (doc->m_nKind == 3 || doc->m_nKind == 4)) {
        if (ICadPageHost* host = doc->m_nKind == 3 ? GetForeignReaders().GetCadPage(doc) : nullptr) {
            const double L = host->GetUnitsFactor();
            // Only a DWG page with a host changes the mapping; in all other cases container
            // coordinates are taken over unscaled and unshifted.
            map.e = L / unitScale;
            double x1, y1, x2, y2;
            host->GetExtents(x1, y1, x2, y2);
            // Shifts by half a percent of the drawing's width, and below of its height. A width of
            // 200 with L = 10 gives -10 + 0.5 = -9.5, truncated to -9.
            map.f = Trunc((x2 - x1) * -0.005 * L + 0.5);
            map.g = Trunc((y2 - y1) * -0.005 * L + 0.5);
        }
        // The text divisor must shrink as the coordinates grow: with ratio 1, unit scale 1, code 3
        // and map.e = 2 it falls from 1000 to 500, which doubles the heights computed below.
        t = LvqUnitFactor(ratio * unitScale / (std::fabs(map.e) < 1e-12 ? 1.0 : map.e), c->m_nUnitCode);
    }
    // A text scale of 0 would make every height infinite.
    if (!(std::fabs(t) > 1e-12)) t = 1.0;

    // Layers: the container's replace the database's layer 0.
    CObject* ground = nullptr;
    // Only number 0 is removed up front; any other existing layer gives way only if the container
    // has the same number.
    if (vdb.m_pLayers->Lookup(0, ground)) {
        vdb.m_pLayers->RemoveKey(0);
        delete ground;
    }
    POSITION lp = c->m_layers.GetStartPosition();
    while (lp) {
        WORD key;
        CObject* o;
        c->m_layers.GetNextAssoc(lp, key, o);
        const auto* al = static_cast<const CAnnLayer*>(o);
        // Bit 1 is set for a shown layer, bit 2 when m_nFlag3 is 0; a shown layer with m_nFlag3 =
        // 0 gets 3.
        const int status = (al->m_nShown != 0 ? 1 : 0) | (al->m_nFlag3 == 0 ? 2 : 0);
        auto* layer = new CLayer(al->m_strName, al->m_crColor, 1);
        layer->SetStatus(status);
        CObject* old = nullptr;
        // The map holds bare pointers, so the old layer must be deleted before SetAt overwrites
        // its entry.
        if (vdb.m_pLayers->Lookup(key, old)) delete old;
        vdb.m_pLayers->SetAt(key, layer);
    }

    for (POSITION op = c->m_objects.GetHeadPosition(); op;) {
        auto* o = dynamic_cast<CAnnObj*>(c->m_objects.GetNext(op));
        // A null entry, which Serialize can store, ends the import at that point.
        if (!o) break;
        const COLORREF savedColor = vdb.m_crCurColor;
        const short savedLayer = vdb.m_nCurLayer;
        // Colour and layer pass to the new entities through the database's current values;
        // AddSegments and MakeHole read m_nCurLayer for each segment. Both are put back at the end
        // of every round.
        vdb.m_crCurColor = o->m_crColor;
        vdb.m_nCurLayer = o->m_nLayer;
        const BOOL filled = o->m_bFlagA ? TRUE : FALSE;
        const BOOL noFill = o->m_bFrame || o->m_nFillMode == -2 ? TRUE : FALSE;
        const COLORREF color = o->m_crColor;
        const int fill = o->m_nFillMode;
        const CPoint P(o->m_nX, o->m_nY);
        const INT_PTR before = vdb.m_pEntities->GetCount();
        CEntity* made = nullptr;
        // Defaults from the stored flags; the branches below override them where the kind of
        // object fixes the value.
        BOOL frame = noFill, transparent = filled;

        if (auto* line = dynamic_cast<CAnnLine*>(o)) {
            const CPoint a = map(P.x, P.y), b = map(P.x + line->m_nDx, P.y + line->m_nDy);
            made = EntityAt(vdb, vdb.AddLine(a.x, a.y, b.x, b.y, line->m_nArrow, nullptr));
            transparent = FALSE;
        } else if (auto* circle = dynamic_cast<CAnnCircle*>(o)) {
            const CPoint a = map(P.x, P.y), b = map(P.x + circle->m_nWidth, P.y + circle->m_nHeight);
            const long long dw = static_cast<long long>(b.x) - a.x, dh = static_cast<long long>(b.y) - a.y;
            // Width and height may differ by up to 20000 units and still give a circle: 100000 by
            // 115000 does, 100000 by 125000 becomes an ellipse. The differences are taken in 64
            // bits because the corners may lie at opposite ends of the int range.
            if (std::llabs(dw - dh) > 20000) {
                made = EntityAt(vdb, vdb.AddEllipse(a.x, a.y, b.x, b.y, nullptr, color, fill, color));
            } else {
                const int cx = static_cast<int>((static_cast<long long>(a.x) + b.x) / 2);
                const int cy = static_cast<int>((static_cast<long long>(a.y) + b.y) / 2);
                // The circle is given by three points of the box: middle of the left side, middle
                // of the side at a.y, middle of the right side.
                made = EntityAt(vdb, vdb.AddCircle(a.x, cy, cx, a.y, b.x, cy, nullptr));
            }
        } else if (auto* rect = dynamic_cast<CAnnRect*>(o)) {
            const CPoint a = map(P.x, P.y), b = map(P.x + rect->m_nWidth, P.y + rect->m_nHeight);
            made = EntityAt(vdb, vdb.AddRect(a.x, a.y, b.x, b.y, nullptr, color, fill, color));
        } else if (auto* polygon = dynamic_cast<CAnnPolygon*>(o)) {
            // AddSegments feeds the polyline opened here, so it must stay between BeginPolyline
            // and EndPolyline; the finished entity is then fetched with Tail.
            vdb.BeginPolyline(1, fill, 0, color, 0xFFFF, 0, static_cast<COLORREF>(-1), 0, 0);
            AddSegments(vdb, map, P, polygon->m_polygon.m_points, color, true);
            vdb.EndPolyline();
            made = Tail(vdb, before);
        } else if (auto* freehand = dynamic_cast<CAnnFreehand*>(o)) {
            vdb.BeginPolyline(0, fill, 0, color, 0xFFFF, 0, static_cast<COLORREF>(-1), 1, 0);
            // A freehand stroke stays open, so no segment leads back to its start.
            AddSegments(vdb, map, P, freehand->m_polygon.m_points, color, false);
            vdb.EndPolyline();
            made = Tail(vdb, before);
            frame = TRUE;
            transparent = FALSE;
        } else if (auto* text = dynamic_cast<CAnnText*>(o)) {
            const LOGFONT& lf = text->m_logFont;
            const int v = text->m_nSize;
            // A negative size is already a height and only loses its sign, with INT_MIN clamped
            // because it has no positive counterpart. A positive size is converted from
            // millimetres to points and divided by t: 1000 with t = 100 gives 28.77 + 0.5,
            // truncated to 29.
            const int height = v < 0 ? (v == INT_MIN ? INT_MAX : -v) : Trunc(v * 1.015 * 72 / 25.4 / t + 0.5);
            const CPoint a = map(P.x, P.y);
            made = EntityAt(vdb, vdb.AddText(a.x, a.y, text->m_strText, CString(lf.lfFaceName), height, lf.lfWeight,
                                             lf.lfItalic ? TRUE : FALSE, nullptr));
            frame = transparent = FALSE;
        } else if (auto* area = dynamic_cast<CAnnArea*>(o)) {
            area->m_bFrame = TRUE;
            vdb.BeginPolyline(1, fill, 0, color, 0xFFFF, 0, static_cast<COLORREF>(-1), 0, 1);
            AddSegments(vdb, map, P, area->m_outline.m_points, color, true);
            vdb.EndPolyline();
            made = Tail(vdb, before);
            if (auto* poly = dynamic_cast<CEntityPolyline*>(made)) {
                for (INT_PTR h = 0; h < area->m_holes.m_polygons.GetSize(); ++h) {
                    const CPolygon* hp = area->m_holes.m_polygons[h];
                    // An empty outline must be skipped, because MakeHole reads its first point
                    // unconditionally.
                    if (!hp || hp->m_points.GetSize() == 0) continue;
                    CEntityPolyline* hole = MakeHole(vdb, map, P, hp->m_points, color);
                    // A refused hole still belongs to this function and is deleted here.
                    if (!poly->AddHole(hole)) delete hole;
                }
            }
            frame = transparent = TRUE;
            if (made) {
                CTGuid id;
                // Areas carry their stored identifier over to the new entity; the other kinds do
                // not.
                id.FromString(static_cast<LPCTSTR>(area->m_strId));
                made->SetId(id);
            }
        } else if (auto* cloud = dynamic_cast<CAnnCloud*>(o)) {
            const CPoint a = map(P.x, P.y), b = map(P.x + cloud->m_nWidth, P.y + cloud->m_nHeight);
            made = EntityAt(vdb, vdb.AddSymbol(a.x, a.y, b.x, b.y, cloud->m_nCloud, nullptr, color, fill, color));
        }
        // Null when the object's class matched no branch or nothing was added; the object is then
        // passed over.
        if (made) {
            made->SetFrame(frame);
            made->SetTransparent(transparent);
            made->SetLineWidth(o->m_nLineWidth);
            made->SetFill(color, fill);
        }
        vdb.m_crCurColor = savedColor;
        vdb.m_nCurLayer = savedLayer;
    }
}

BOOL OpenLvqContainer(const CString& path, CString& raster, CQZVdb*& vdb) {
    raster.Empty();
    vdb = nullptr;
    // This constructor searches, so path may be the container, a drawing with one appended or a
    // drawing with one beside it.
    CLvq c(path);
    if (!c.LoadFile()) return FALSE;
    // The name is taken as a file of the container's own folder only.
    const CString name = FileNameOf(c.m_strDrawingName);
    // When the drawing exists only its name is returned and nothing is imported; vdb stays null,
    // which tells the caller which of the two results it has.
    if (IsPlainFileName(name) && IsExistingFile(FolderOf(path) + name)) {
        raster = name;
        return TRUE;
    }
    // Held by a smart pointer until complete, so an exception during the import does not leak the
    // database.
    auto made = std::make_unique<CQZVdb>();
    ImportLvq(*made, &c);
    made->m_aPages.Add(new CQZVPage(1.0, 0, 0.0, 0.0, 0.0, 0.0));
    made->m_bPageDataLoaded = 1;
    // Ownership of the new database passes to the caller.
    vdb = made.release();
    return TRUE;
}

BOOL LoadLvqFile(CQZVdb& vdb, const CString& path) {
    vdb.MakeActive();
    vdb.m_nLoaded = 0;
    vdb.m_strOutputPath.Empty();
    if (!IsExistingFile(path)) return FALSE;
    CLvq c;
    // Setting the path directly skips the search: only this very file is tried, not a container
    // appended to it or beside it.
    c.m_strContainerPath = path;
    if (c.LoadFile()) {
        ImportLvq(vdb, &c);
        vdb.m_strOutputPath = path;
        vdb.m_aPages.Add(new CQZVPage(1.0, 0, 0.0, 0.0, 0.0, 0.0));
        auto* owner = dynamic_cast<CQentXPDoc*>(vdb.m_pDoc);
        // Adds a default page for each further page of the owning document: with three pages the
        // loop adds two to the one above. Without an owner there is just one.
        for (int p = 1; owner && p < owner->m_nPageCount; ++p) vdb.m_aPages.Add(new CQZVPage(1.0, 0, 0.0, 0.0, 0.0, 0.0));
        vdb.m_nLoaded = 1;
        vdb.m_bPageDataLoaded = 1;
        return TRUE;
    }
    // Reached when the file did not load as a container; the output path is set only if this
    // second attempt succeeds.
    if (!vdb.Load(path)) return FALSE;
    vdb.m_strOutputPath = path;
    return TRUE;
}
