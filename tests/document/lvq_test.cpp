// Markup of foreign drawings: drawing-manager containers (found beside,
// inside or as the drawing, read, imported), markup appended to a drawing,
// the side-car forms and the common markup folder; the colour index, stored
// metafiles and the On top command of the vector database.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "common/tguid.h"
#include "document/foreignchain.h"
#include "document/lvq.h"
#include "document/qentxpdoc.h"
#include "document/vdbforeign.h"
#include "platform/gdi/emf.h"
#include "raster/craster.h"
#include "tests/document/doctest.h"
#include "vector/entcircle.h"
#include "vector/entellipse.h"
#include "vector/entity.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/enttext.h"
#include "vector/layer.h"
#include "vector/markup.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "winapi.h"

namespace {

// A drawing-manager container record as the drawing manager writes it.
struct Container {
    // The default values differ from what an empty reader would hold, so a field read from the
    // wrong place shows up in the tests. Their sizes also matter: the 11-letter name and the
    // numbers below fix the offset at which HostileContainersReadAsNotLoadedInBoundedMemory
    // patches the layer count.
    std::string tag = "LVQ9";
    CString name = "drawing.tif";
    int value1 = 7;
    double divisor = 1.0, multiplier = 1.0;
    BYTE unit = 0;
    WORD currentLayer = 0;
    double unitScale = 1.0, value2 = 0.5, value3 = 0.25;
    int flags = 0x55;
    std::vector<std::pair<WORD, CAnnLayer*>> layers;  // owned until written
    std::vector<CObject*> objects;                    // owned until written

    // Layers and objects are raw pointers that stay with the container until it dies, because
    // Record() reads them without deleting them. A copied Container would delete the same objects
    // a second time, so pass it by reference.
    ~Container() {
        for (auto& l : layers) delete l.second;
        for (CObject* o : objects) delete o;
    }
    // Gives the number LoadFile is expected to leave in g_nContainerVersion. LVQ tags yield their
    // digit and VVX3 yields 3, while RTV tags yield the negated digit, so RTV5 becomes -5 and
    // can't be mistaken for LVQ5.
    int Version() const {
        if (tag[0] == 'L') return tag[3] - '0';
        return tag == "VVX3" ? 3 : -(tag[3] - '0');
    }
    // Builds the record in memory and returns its bytes. The order of the fields is the file
    // format: moving one shifts everything after it, including the offsets the damaged-container
    // cases rely on.
    std::string Record() const {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            ar.Write(tag.c_str(), 4);
            ar << BYTE(0);
            // An RTV1 record stops here, so it consists of the four tag bytes and one zero byte.
            if (tag != "RTV1") {
                ar << name << value1 << divisor << multiplier << unit << currentLayer << unitScale << value2 << value3;
                // The texts, value 4 and the flags exist from version 8 on. RTV versions are
                // negative and therefore fail this test as well.
                if (Version() >= 8) {
                    ar << CString("t1") << CString("t2") << CString("t3") << 44 << CString("t4") << CString("t5")
                       << flags;
                }
                if (tag == "RTV5") ar << 1234;
                // WriteCount stores a small count as 16 bits and puts 0xFFFF before a 32-bit one.
                // With the few entries used here the count takes two bytes.
                ar.WriteCount(layers.size());
                for (const auto& l : layers) {
                    ar << l.first;
                    // WriteObject numbers classes and objects in one sequence from 1. The first
                    // layer therefore takes index 1 for its class and 2 for itself, which the
                    // damaged records below make use of.
                    ar.WriteObject(l.second);
                }
                ar.WriteCount(objects.size());
                for (CObject* o : objects) ar.WriteObject(o);
            }
            // The archive buffers its output, so it has to be closed before the length is taken
            // and the memory is detached. Otherwise the end of the record would be absent.
            ar.Close();
        }
        // The length must be read before Detach, which hands the buffer over and leaves the memory
        // file empty. The buffer then belongs to the caller and came from the C heap, hence free
        // and not delete.
        const ULONGLONG n = file.GetLength();
        BYTE* p = file.Detach();
        std::string bytes(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
        std::free(p);
        return bytes;
    }
    // The record as it ends a drawing file: the end marker and its length.
    std::string Appended() const {
        // The marker is taken as exactly 40 bytes. The length that follows counts the record and
        // the marker but not its own four bytes, so a record of 100 bytes is followed by the value
        // 140.
        std::string r = Record() + std::string(kLvqEndMarker, 40);
        const int32_t n = static_cast<int32_t>(r.size());
        return r + std::string(reinterpret_cast<const char*>(&n), 4);
    }
};

// The caller owns the layer until it is put into a Container or a CLvq. The third flag is set
// afterwards because the constructor doesn't take it. On import a clear third flag sets status bit
// 1, the reverse of what the first flag does for bit 0.
CAnnLayer* Layer(const char* name, COLORREF color, short shown, short third) {
    auto* l = new CAnnLayer(name, color, shown != 0);
    l->m_nFlag3 = third;
    return l;
}

// Makes an annotation with its common fields filled. Layer 1 is the default because both the
// import fixture and the containers with layers define a layer under that key.
template <class T>
T* Object(int x, int y, COLORREF color = RGB(255, 0, 0), short layer = 1) {
    auto* o = new T;
    o->m_nX = x;
    o->m_nY = y;
    o->m_crColor = color;
    o->m_nLayer = layer;
    return o;
}

CAnnCircle* Circle(int x, int y, int w, int h) {
    auto* c = Object<CAnnCircle>(x, y);
    c->m_nWidth = w;
    c->m_nHeight = h;
    return c;
}

// The sign of the size matters on import: a negative size is used as the height itself, so -300
// gives 300, while a positive one is converted and divided by the text scale.
CAnnText* Text(int size) {
    auto* t = Object<CAnnText>(100, 200);
    t->m_strText = "Note";
    std::strcpy(t->m_logFont.lfFaceName, "Arial");
    t->m_logFont.lfWeight = 700;
    t->m_nSize = size;
    return t;
}

// Returns the entities in list order, which is the order BringToTop changes. The pointers are the
// database's own, so comparing two results compares identity as well as order.
std::vector<CEntity*> Entities(const CQZVdb& vdb) {
    std::vector<CEntity*> out;
    for (POSITION p = vdb.m_pEntities->GetHeadPosition(); p;) out.push_back(static_cast<CEntity*>(vdb.m_pEntities->GetNext(p)));
    return out;
}

// Answers settings from the two maps and falls back to the caller's default for a key that isn't
// there. A test turns a setting on by filling a map before it calls the code that asks for it.
class CMarkupHost : public CTestDocumentHost {
public:
    int GetProfileInt(LPCTSTR key, int def) override {
        auto it = ints.find(key);
        return it == ints.end() ? def : it->second;
    }
    CString GetProfileString(LPCTSTR key, LPCTSTR def) override {
        auto it = strings.find(key);
        return it == strings.end() ? CString(def) : CString(it->second.c_str());
    }
    std::map<std::string, int> ints;
    std::map<std::string, std::string> strings;
};

class LvqTest : public DocTest {
protected:
    // A white 200 x 100 TIFF at 100 dpi with extra bytes after it.
    std::string MakeTiff(const std::string& name, const std::string& tail = "") {
        const std::string out = Path(name);
        CRaster page(100, 0, 200, 100, 0, 0);
        EXPECT_TRUE(page.SaveFile(out.c_str(), -1, nullptr, TRUE, ""));
        // The temporary stream closes at the end of this statement, so the tail is on disk before
        // the path is returned. A TIFF is read through offsets from its header, which leaves room
        // for foreign bytes after the image.
        if (!tail.empty()) std::ofstream(out, std::ios::binary | std::ios::app) << tail;
        return out;
    }
    CMarkupHost host;
    // Declared after host so that it is built later and destroyed first. In that way the installed
    // host outlives its registration.
    ScopedDocumentHost hostScope{&host};
};

// --- finding the container ------------------------------------------------------------------------

TEST_F(LvqTest, AppendedContainerIsReadFromAPrivateCopyAndTheUsersLvqStaysAsItWas) {
    Container c;
    c.multiplier = 2.5;  // the drawing's scale, in millimetres per unit (code 0)
    c.layers = {{1, Layer("Redline", RGB(255, 0, 0), 1, 1)}};
    c.objects = {Circle(0, 0, 1000, 1000), Text(-300)};
    const std::string tif = MakeTiff("drawing.tif", c.Appended());
    const std::string users = "not a container of this drawing";
    // This file has the name the search would otherwise take first as the companion of the
    // drawing. Its contents aren't a container, so a load that used it would fail, and a copy
    // written over it would show in the last check.
    WriteAll(tif + ".LVQ", users);
    // Kept outside the block because the path is needed after the CLvq is gone: its destruction is
    // what removes the private copy.
    CString copy;
    {
        CLvq lvq(tif.c_str());
        EXPECT_EQ(lvq.m_bExtracted, 1);
        copy = lvq.m_strContainerPath;
        EXPECT_NE(copy, CString((tif + ".LVQ").c_str()));
        // Find returns 0 when the copy's path begins with the test folder. Any other result,
        // including -1 for not found, means that the copy lies elsewhere.
        EXPECT_NE(copy.Find(dir.c_str()), 0) << "the copy lies outside the drawing's folder";
        EXPECT_TRUE(std::filesystem::exists(copy.GetString()));
        ASSERT_EQ(lvq.LoadFile(), 1);
        EXPECT_EQ(lvq.m_objects.GetCount(), 2);
    }
    EXPECT_FALSE(std::filesystem::exists(copy.GetString()));
    // Opened as a document, the image comes with the container's markup.
    {
        CQentXPDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(tif.c_str())) << doc.m_strReadError.GetString();
        EXPECT_EQ(doc.m_nKind, 2);
        ASSERT_EQ(doc.m_pVdb->m_pEntities->GetCount(), 2);
        ASSERT_EQ(doc.m_pVdb->m_pLayers->GetCount(), 1);  // the container's layers replace layer 0
        ASSERT_NE(doc.m_pVdb->GetLayer(1), nullptr);
        EXPECT_EQ(doc.m_pVdb->GetLayer(1)->GetName(), "Redline");
        // The container's scale becomes the page's.
        EXPECT_DOUBLE_EQ(*doc.GetPageScale(), 2.5);
        EXPECT_EQ(doc.m_pVdb->m_aPages.GetSize(), 1);
    }
    EXPECT_EQ(ReadAll(tif + ".LVQ"), users);
}

TEST_F(LvqTest, ContainerSearchOrder) {
    Container c;
    // The same LVQ9 record is written under both companion extensions, so the choice between them
    // can't come from the contents.
    const std::string record = c.Record();
    struct Case {
        const char* what;
        bool container;    // the drawing itself is a container
        bool lvq, rtv;     // companions beside it
        std::string expect;  // suffix of the container path
        bool named;        // the drawing name is set from the path
    };
    // Files are left out one by one down the list, so each row shows which place is tried next. In
    // the last row no container exists, yet the path is still set to the drawing's name with its
    // extension replaced.
    const Case cases[] = {
        {"the drawing is a container", true, true, true, "plan.dwg", false},
        {"drawing.LVQ first", false, true, true, "plan.dwg.LVQ", false},
        {"then drawing.RTV", false, false, true, "plan.dwg.RTV", false},
        {"else the extension replaced", false, false, false, "plan.RTV", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The address difference gives the row number, 0 to 3. A folder of its own keeps the
        // companions written for one row from being found in the next.
        const std::string sub = Path(std::string("c") + std::to_string(&k - cases));
        std::filesystem::create_directory(sub);
        const std::string dwg = sub + "/plan.dwg";
        WriteAll(dwg, k.container ? record : std::string("AC1015 drawing"));
        if (k.lvq) WriteAll(dwg + ".LVQ", record);
        if (k.rtv) WriteAll(dwg + ".RTV", record);
        // The constructor does the whole search. LoadFile isn't called here, so these checks
        // concern the chosen path and flags and not the contents.
        CLvq lvq(dwg.c_str());
        EXPECT_EQ(lvq.m_strContainerPath, CString((sub + "/" + k.expect).c_str()));
        EXPECT_EQ(lvq.m_bIsContainer, k.container ? 1 : 0);
        EXPECT_EQ(lvq.m_bExtracted, 0);
        EXPECT_EQ(lvq.m_strDrawingName, k.named ? CString("plan.dwg") : CString());
    }
}

TEST_F(LvqTest, OpenedContainerBringsItsDrawingOrBecomesAVectorDocument) {
    const std::string tif = MakeTiff("sheet.tif");
    struct Case {
        const char* file;
        const char* names;
        int kind;
    };
    const Case cases[] = {
        {"sheet.tif.LVQ", "sheet.tif", 2},          // the drawing opens with the container's markup
        {"lost.LVQ", "gone.tif", 1},                // no such drawing: the markup alone
        {"escape.LVQ", "../../etc/sheet.tif", 2},   // only the base name counts, in this folder
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        Container c;
        c.name = k.names;
        c.objects = {Circle(0, 0, 1000, 1000), Text(50)};
        WriteAll(Path(k.file), c.Record());
        CQentXPDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(Path(k.file).c_str())) << doc.m_strReadError.GetString();
        EXPECT_EQ(doc.m_nKind, k.kind);
        ASSERT_NE(doc.m_pRaster, nullptr);
        // The raster tells which way the open went: 200 x 100 is the size of sheet.tif, while
        // markup without a drawing gets a single page at 300 dpi.
        if (k.kind == 2) {
            EXPECT_EQ(doc.m_pRaster->GetSize(), CSize(200, 100));
        } else {
            EXPECT_EQ(doc.m_pRaster->GetDpi(), 300);
            EXPECT_EQ(doc.m_nPageCount, 1);
        }
        if (std::string(k.file) != "escape.LVQ") {
            EXPECT_EQ(doc.m_pVdb->m_pEntities->GetCount(), 2);
        }
    }
    // A damaged container is no document: nobody reads it.
    Container broken;
    broken.objects = {Circle(0, 0, 10, 10)};
    // The tag and name take 17 bytes and the values another 47, up to byte 64. A cut at 60
    // therefore falls inside the last of the doubles, after a tag and name that still look right.
    WriteAll(Path("broken.LVQ"), broken.Record().substr(0, 60));
    CQentXPDoc doc;
    // A failed open has to leave a message that names the file and no database behind, since a
    // half-read one would pass for a document.
    EXPECT_FALSE(doc.OnOpenDocument(Path("broken.LVQ").c_str()));
    EXPECT_NE(doc.m_strReadError.Find(Path("broken.LVQ").c_str()), -1) << doc.m_strReadError.GetString();
    EXPECT_EQ(doc.m_pVdb, nullptr);
}

// --- the record -----------------------------------------------------------------------------------

TEST_F(LvqTest, RecordValuesByTag) {
    struct Case {
        const char* tag;
        double divisor, multiplier;
        BYTE unit;
        double readDivisor, readMultiplier;
        int readUnit;
        bool texts;  // texts, value 4 and flags stored
    };
    // The unit column differs by family: LVQ and VVX codes are kept as stored, even 9, while RTV
    // codes are translated. Stored 0, 2 and 3 become 3, 6 and 7, and the stored 1 becomes 0.
    const Case cases[] = {
        {"LVQ9", 2.0, 3.0, 2, 2.0, 3.0, 2, true},
        {"LVQ8", 0.0, 0.00005, 5, 1.0, 1.0, 5, true},  // both scales too small: both 1
        {"LVQ7", 0.0, 2.0, 9, 0.0, 2.0, 9, false},     // only one too small: kept
        {"LVQ4", 1.0, 1.0, 1, 1.0, 1.0, 1, false},
        {"VVX3", 1.0, 1.0, 2, 1.0, 1.0, 2, false},
        {"RTV5", 1.0, 1.0, 0, 1.0, 1.0, 3, false},  // RTV units: 0 metre-like code 3
        {"RTV4", 1.0, 1.0, 2, 1.0, 1.0, 6, false},  // 2 inch
        {"RTV3", 1.0, 1.0, 3, 1.0, 1.0, 7, false},  // 3 foot
        {"RTV4", 1.0, 1.0, 1, 1.0, 1.0, 0, false},  // anything else 0
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.tag);
        Container c;
        c.tag = k.tag;
        c.divisor = k.divisor;
        c.multiplier = k.multiplier;
        c.unit = k.unit;
        const std::string file = Path(std::string("record.") + k.tag);
        WriteAll(file, c.Record());
        CLvq lvq;
        // Setting the path directly skips the search of the other constructor, so the odd
        // extensions such as .VVX3 don't matter.
        lvq.m_strContainerPath = file.c_str();
        ASSERT_EQ(lvq.LoadFile(), 1);
        // Reading has to leave the container unmodified even though a layer is added below.
        // AddObject, by contrast, marks it as modified.
        EXPECT_EQ(lvq.m_bModified, 0);
        EXPECT_EQ(lvq.m_strDrawingName, "drawing.tif");
        EXPECT_EQ(lvq.m_nValue1, 7);
        EXPECT_DOUBLE_EQ(lvq.m_dScaleDivisor, k.readDivisor);
        EXPECT_DOUBLE_EQ(lvq.m_dScaleMultiplier, k.readMultiplier);
        EXPECT_EQ(lvq.m_nUnitCode, k.readUnit);
        EXPECT_DOUBLE_EQ(lvq.m_dValue3, 0.25);
        // Tags without these fields must leave them at their empty defaults. Text 1 and text 5 are
        // the first and last of the group, so a shift within it would show in one of them.
        EXPECT_EQ(lvq.m_strText1, k.texts ? "t1" : "");
        EXPECT_EQ(lvq.m_strText5, k.texts ? "t5" : "");
        EXPECT_EQ(lvq.m_nValue4, k.texts ? 44 : 0);
        EXPECT_EQ(lvq.m_nFlags, k.texts ? 0x55 : 0);
        // No layers stored: layer "0" is added as the current one.
        ASSERT_EQ(lvq.m_layers.GetCount(), 1);
        CObject* ground = nullptr;
        ASSERT_TRUE(lvq.m_layers.Lookup(0, ground));
        EXPECT_EQ(static_cast<CAnnLayer*>(ground)->GetName(), "0");
        EXPECT_EQ(static_cast<CAnnLayer*>(ground)->m_crColor, 255u);
        EXPECT_EQ(g_nContainerVersion, c.Version());
        // LoadFile leaves the version in a global. It is put back to 9 so that the next record
        // isn't handled under the version of this one.
        g_nContainerVersion = 9;
    }
}

// Each damaged container reads as not loaded, keeps nothing it read and
// ends within a memory bound (its own process, whose peak the kernel reports).
TEST_F(LvqTest, HostileContainersReadAsNotLoadedInBoundedMemory) {
    Container good;
    good.layers = {{1, Layer("A", 0, 1, 1)}};
    good.objects = {Circle(0, 0, 10, 10)};
    const std::string base = good.Record();
    // Overwrites bytes in place, so the offsets behind the patch stay valid. If the patch reaches
    // past the end, as with the six-byte count put over the last two bytes of the bare record, the
    // result grows instead.
    auto patched = [](std::string b, size_t at, const std::string& with) {
        b.replace(at, with.size(), with);
        return b;
    };
    // The layer count of an LVQ9 record follows the tag (5), the name (12),
    // the values (47), three texts (9), value 4 (4), two texts (6), flags (4).
    const size_t layerCount = 5 + 12 + 47 + 9 + 4 + 6 + 4;
    // The 16-bit value 0xFFFF announces a 32-bit count, here 0x80000000 with its lowest byte
    // first. Reserving space for that many entries before reading them would break the memory
    // bound.
    const std::string count2p31 = std::string("\xFF\xFF", 2) + std::string("\x00\x00\x00\x80", 4);
    // A string length that doesn't fit a byte starts with 0xFF, and one that doesn't fit 16 bits
    // continues with 0xFFFF. The 32-bit value after these is 0xFFFFFFFE, which is -2 when taken as
    // signed.
    const std::string lengthMinus2 = std::string("\xFF\xFF\xFF\xFE\xFF\xFF\xFF", 7);
    Container empty;
    const std::string bare = empty.Record();  // no layers, no objects
    Container one;
    one.objects = {Circle(0, 0, 10, 10)};
    const std::string single = one.Record();
    // The explicit lengths are needed because the text contains zero bytes, at which a plain
    // conversion to a string would stop.
    const std::string one16("\x01\x00", 2), two16("\x02\x00", 2);
    struct Case {
        const char* what;
        std::string bytes;
    };
    Container layered;
    layered.layers = {{1, Layer("A", 0, 1, 1)}};
    std::string layerAsObject = layered.Record();
    // The last two bytes are the object count, 0 in this record. It becomes 1, and the index
    // appended below refers back to the layer already read. A reader that accepted it would hold
    // one layer in two lists and delete it twice.
    layerAsObject.replace(layerAsObject.size() - 2, 2, one16);
    layerAsObject += two16;  // the layer object (index 2) again
    // The rows cover the tag, the counts, a string length and the object references, then records
    // that end early. In the row with an object stored twice the count is raised to 2 and the
    // second entry points back to index 2, the circle itself, so accepting it would give one
    // object two places in the list.
    const Case cases[] = {
        {"unknown tag", patched(base, 0, "ABCD")},
        {"2^31 layers", patched(base, layerCount, count2p31)},
        {"2^31 objects", patched(bare, layerCount + 2, count2p31)},
        {"negative name length", patched(base, 5, lengthMinus2)},
        {"unknown class index", patched(bare, layerCount + 2, one16) + std::string("\x09\x80", 2)},
        {"a layer given as an object", layerAsObject},
        {"an object stored twice", patched(single, layerCount + 2, two16) + two16},
        {"cut short", base.substr(0, base.size() - 3)},
        {"empty", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string file = Path("hostile.LVQ");
        WriteAll(file, k.bytes);
        // A process per row keeps a crash from ending the whole test run and gives each row its
        // own peak memory, which would otherwise carry over from the row before.
        const pid_t pid = fork();
        if (pid == 0) {
            CLvq lvq;
            lvq.m_strContainerPath = file.c_str();
            const int loaded = lvq.LoadFile();
            // Only the added layer "0" is there.
            const bool clean = lvq.m_objects.IsEmpty() && lvq.m_layers.GetCount() == 1;
            // The result travels in the exit status. _exit skips the exit handlers and the
            // flushing of buffers that the child shares in copy with the test runner, so no output
            // appears twice.
            _exit(loaded == 0 && clean ? 0 : 1);
        }
        int status = 0;
        struct rusage use {};
        // wait4 is used because it reports the resources of this one child. Linux gives the peak
        // in KiB, so dividing by 1024 yields MiB.
        wait4(pid, &status, 0, &use);
        // A child killed by a signal has no exit status to look at, so this has to be settled
        // first.
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_LT(use.ru_maxrss / 1024, 400) << "MiB";
    }
    // The unpatched record reads.
    WriteAll(Path("good.LVQ"), base);
    // This is the control for the rows above: if the unpatched bytes failed as well, the refusals
    // would say nothing about the patches.
    CLvq lvq;
    lvq.m_strContainerPath = Path("good.LVQ").c_str();
    EXPECT_EQ(lvq.LoadFile(), 1);
    EXPECT_EQ(lvq.m_objects.GetCount(), 1);
}

TEST_F(LvqTest, Rtv1ReadsAsNotLoaded) {
    Container c;
    c.tag = "RTV1";
    // The record holds just the tag and a zero byte, so there is nothing behind it to read. The
    // load reports 0 but still leaves the added layer in place, as for the damaged containers.
    WriteAll(Path("old.RTV"), c.Record());
    CLvq lvq;
    lvq.m_strContainerPath = Path("old.RTV").c_str();
    EXPECT_EQ(lvq.LoadFile(), 0);
    EXPECT_EQ(lvq.m_layers.GetCount(), 1);
    g_nContainerVersion = 9;
}

// The argument of GetFreeLayerKey says how many free keys to pass over and isn't a key to start
// from. With 0 and 2 taken, the free ones are 1, 3, 4 and so on: 0 gives 1, 1 gives 3, and from
// there n gives n + 2. So 65532 gives 65534, the last usable key, and 65535 means that none is
// left.
TEST(LvqKeys, FreeLayerKeysAndAddedObjects) {
    CLvq lvq;
    EXPECT_EQ(lvq.GetFreeLayerKey(0), 0);
    lvq.m_layers.SetAt(0, new CAnnLayer("0", 0, TRUE));
    lvq.m_layers.SetAt(2, new CAnnLayer("2", 0, TRUE));
    EXPECT_EQ(lvq.GetFreeLayerKey(0), 1);
    EXPECT_EQ(lvq.GetFreeLayerKey(1), 3);
    EXPECT_EQ(lvq.GetFreeLayerKey(65532), 65534);
    EXPECT_EQ(lvq.GetFreeLayerKey(65533), 65535);  // none left
    // The container takes the object over, so nothing is deleted here. Adding one counts as
    // loading and as a change.
    lvq.AddObject(new CAnnLine);
    EXPECT_EQ(lvq.m_bLoaded, 1);
    EXPECT_EQ(lvq.m_bModified, 1);
}

TEST(LvqUnits, FactorsByCode) {
    // The input is 2, so the factors are half the values shown: powers of ten for codes 1 to 5,
    // then 25.4, 304.8, 914.4 and 1609344, the millimetres in an inch, foot, yard and mile. Codes
    // below 0 or above 9 leave the value as it is, like code 0.
    const std::pair<int, double> cases[] = {{0, 2}, {1, 20}, {2, 200}, {3, 2000}, {4, 2e6}, {5, 2e7},
                                            {6, 50.8}, {7, 609.6}, {8, 1828.8}, {9, 3218688}, {-3, 2}, {10, 2}};
    for (const auto& [code, expect] : cases) EXPECT_DOUBLE_EQ(LvqUnitFactor(2.0, code), expect) << code;
}

// --- import ---------------------------------------------------------------------------------------

class ImportTest : public LvqTest {
protected:
    // Imports the objects into a fresh database.
    std::unique_ptr<CQZVdb> Import(std::vector<CObject*> objects, double divisor = 1.0, double multiplier = 1.0,
                                   CQentXPDoc* doc = nullptr, double unitScale = 1.0) {
        // The container is local and goes away with its layers and objects when the helper
        // returns, while the database lives on. The checks made by the callers therefore also need
        // the import to have copied what it uses.
        CLvq lvq;
        lvq.m_dScaleDivisor = divisor;
        lvq.m_dScaleMultiplier = multiplier;
        lvq.m_dUnitScale = unitScale;
        // The two layers take opposite flags, so their statuses come out as 3 and 0. The keys skip
        // 0 and 2 to show that the stored keys are kept and that no layer 0 is put in.
        lvq.m_layers.SetAt(1, Layer("Shown", RGB(0, 0, 255), 1, 0));
        lvq.m_layers.SetAt(3, Layer("Hidden", RGB(0, 255, 0), 0, 1));
        for (CObject* o : objects) lvq.AddObject(o);
        auto vdb = std::make_unique<CQZVdb>();
        // The document has to be attached before the import, because its kind decides whether the
        // layout and the drawing-unit scale take part.
        vdb->m_pDoc = doc;
        ImportLvq(*vdb, &lvq);
        return vdb;
    }
};

// A drawing layout of 2 document units per drawing unit over 1000 x 500.
class CLayoutPage : public ICadPageHost {
public:
    bool IsDwg() const override { return true; }
    void GetExtents(double& a, double& b, double& c, double& d) override { a = 0, b = 0, c = 1000, d = 500; }
    CRect GetRect() override { return CRect(0, 0, 2000, 1000); }
    void FitToSize(double, double) override {}
    double GetUnitsFactor() override { return 2.0; }
    void SetUnitsFactor(double) override {}
    void SetUnit(int) override {}
};
class CLayoutReaders : public IForeignReaders {
public:
    // Hands out a layout for kind 3 alone. A document of kind 4 gets none, which is why its
    // coordinates stay unscaled below. The page is a member, so the readers must outlive their
    // use.
    ICadPageHost* GetCadPage(CQentXPDoc* doc) override { return doc->m_nKind == 3 ? &page : nullptr; }
    CLayoutPage page;
};

TEST_F(ImportTest, DrawingAndPlotDocumentsScaleByTheLayout) {
    CLayoutReaders readers;
    ScopedForeignReaders scope(&readers);
    struct Case {
        int kind;
        double unitScale;
        CPoint start, end;
        int height;  // of a text of height 100
    };
    // Drawing-unit scale 4: on a drawing e = 2 / 4 with offsets
    // trunc(1000 x -0.01 + 0.5) = -9 and trunc(500 x -0.01 + 0.5) = -4, text
    // scale 1 x 4 / 0.5 = 8; on a plot e = 1 and text scale 4; elsewhere the
    // drawing-unit scale plays no part. A drawing-unit scale of 0 counts as 1.
    const Case cases[] = {
        {3, 4.0, CPoint(41, 96), CPoint(191, 296), static_cast<int>(100 * 1.015 * 72 / 25.4 / 8 + 0.5)},
        {3, 0.0, CPoint(191, 396), CPoint(791, 1196), static_cast<int>(100 * 1.015 * 72 / 25.4 / 0.5 + 0.5)},
        {4, 4.0, CPoint(100, 200), CPoint(400, 600), static_cast<int>(100 * 1.015 * 72 / 25.4 / 4 + 0.5)},
        {2, 4.0, CPoint(100, 200), CPoint(400, 600), static_cast<int>(100 * 1.015 * 72 / 25.4 + 0.5)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.kind) + " " + std::to_string(k.unitScale));
        CQentXPDoc doc;
        doc.m_nKind = k.kind;
        auto* line = Object<CAnnLine>(100, 200);
        line->m_nDx = 300;
        line->m_nDy = 400;
        auto* text = Text(100);
        // The text stands at the start of the line, so one expected point checks that both kinds
        // of entity go through the same scaling and offset.
        text->m_nX = 100;
        text->m_nY = 200;
        auto vdb = Import({line, text}, 1.0, 1.0, &doc, k.unitScale);
        const auto e = Entities(*vdb);
        ASSERT_EQ(e.size(), 2u);
        POINT a, b;
        e[0]->GetStartPoint(&a);
        e[0]->GetEndPoint(&b);
        EXPECT_EQ(CPoint(a), k.start);
        EXPECT_EQ(CPoint(b), k.end);
        auto* t = dynamic_cast<CEntityText*>(e[1]);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->m_nHeight, k.height);
        EXPECT_EQ(CPoint(t->m_nX, t->m_nY), k.start);
    }
}

TEST_F(ImportTest, CirclesBecomeEllipsesWhenFarFromRound) {
    struct Case {
        int w, h;
        bool ellipse;
    };
    // The choice follows the difference of the sides and not their ratio: 30000 x 15000 differs by
    // 15000 and stays a circle. The last two rows fix the limit, as a difference of 20001 gives an
    // ellipse and one of 20000 doesn't.
    for (const Case k : {Case{30000, 1000, true}, Case{30000, 15000, false}, Case{1000, 21001, true},
                         Case{1000, 21000, false}}) {
        SCOPED_TRACE(std::to_string(k.w) + " x " + std::to_string(k.h));
        auto vdb = Import({Circle(100, 200, k.w, k.h)});
        const auto e = Entities(*vdb);
        ASSERT_EQ(e.size(), 1u);
        if (k.ellipse) {
            ASSERT_NE(dynamic_cast<CEntityEllipse*>(e[0]), nullptr);
        } else {
            auto* circle = dynamic_cast<CEntityCircle*>(e[0]);
            ASSERT_NE(circle, nullptr);
            // The circle runs through the left, top and right points.
            RECT r;
            // The width isn't checked because a circle through these three points can be wider
            // than the annotation. For 30000 x 15000 the radius is (15000² + 7500²) / (2 x 7500) =
            // 18750, so the circle is 37500 wide. Its centre still lies halfway across and its top
            // at y = 200.
            circle->GetBoundRect(&r, 0);
            EXPECT_NEAR((r.left + r.right) / 2.0, 100 + k.w / 2.0, 2);
            EXPECT_LE(std::min(r.top, r.bottom), 200 + 1);
        }
    }
}

TEST_F(ImportTest, TextHeightsLayersAndScales) {
    auto* area = Object<CAnnArea>(1000, 1000);
    // The points are offsets from the area's position, which serves as the first corner. Three of
    // them therefore complete a square of four sides, while the hole below has three points and
    // three sides.
    area->m_outline.m_points.Add(CPoint(500, 0));
    area->m_outline.m_points.Add(CPoint(500, 500));
    area->m_outline.m_points.Add(CPoint(0, 500));
    auto* hole = new CPolygon;
    hole->m_points.Add(CPoint(100, 100));
    hole->m_points.Add(CPoint(200, 100));
    hole->m_points.Add(CPoint(200, 200));
    area->m_holes.m_polygons.Add(hole);
    area->m_holes.m_polygons.Add(new CPolygon);  // a hole without points is skipped
    area->m_strId = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
    // The line gets a colour unlike that of its layer, and the layer is the hidden one. The checks
    // below thus show that an entity keeps its own colour and that a hidden layer doesn't keep it
    // from being imported.
    auto* line = Object<CAnnLine>(0, 0, RGB(1, 2, 3), 3);
    line->m_nDx = 300;
    line->m_nDy = 400;
    line->m_nLineWidth = 25;
    // Divisor 0 counts as 1: the default scale is the multiplier.
    auto vdb = Import({Text(-300), Text(100), area, line, nullptr, Text(5)}, 0.0, 2.0);
    EXPECT_DOUBLE_EQ(vdb->m_dUnitFactor, 2.0);
    const auto e = Entities(*vdb);
    ASSERT_EQ(e.size(), 4u) << "the null entry ends the import";
    auto* t1 = dynamic_cast<CEntityText*>(e[0]);
    auto* t2 = dynamic_cast<CEntityText*>(e[1]);
    ASSERT_NE(t1, nullptr);
    ASSERT_NE(t2, nullptr);
    EXPECT_EQ(t1->m_nHeight, 300);  // a negative height is taken as it is
    // With the scale 2 the height is 287.7 / 2 = 143.9, rounded to 144. The text of size -300
    // above keeps 300, so the scale doesn't touch a negative size.
    EXPECT_EQ(t2->m_nHeight, static_cast<int>(100 * 1.015 * 72 / 25.4 / 2.0 + 0.5));
    EXPECT_EQ(t1->m_strFace, "Arial");
    EXPECT_EQ(t1->m_nWeight, 700);
    auto* poly = dynamic_cast<CEntityPolyline*>(e[2]);
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->GetSegmentCount(), 4);  // three points and the closing segment
    ASSERT_EQ(poly->GetHoleCount(), 1);
    EXPECT_EQ(poly->Hole(0)->GetSegmentCount(), 3);
    EXPECT_EQ(CTGuid(poly->GetId()).ToString(), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
    auto* l = dynamic_cast<CEntityLine*>(e[3]);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->GetLayer(), 3);
    EXPECT_EQ(l->GetColor(), RGB(1, 2, 3));
    POINT end;
    l->GetEndPoint(&end);
    // The coordinates come through unscaled although the unit factor is 2. Without a drawing
    // layout that factor affects the text heights and not the geometry.
    EXPECT_EQ(CPoint(end), CPoint(300, 400));
    // The container's layers: bit 0 its first flag, bit 1 its third flag clear.
    ASSERT_NE(vdb->GetLayer(1), nullptr);
    // Layer 1 has its first flag set and its third clear, giving 1 + 2 = 3. Layer 3 has both the
    // other way round and gives 0.
    EXPECT_EQ(vdb->GetLayer(1)->GetStatus(), 3);
    EXPECT_EQ(vdb->GetLayer(3)->GetStatus(), 0);
    CObject* ground = nullptr;
    EXPECT_FALSE(vdb->m_pLayers->Lookup(0, ground));
    // The current attributes are the database's own again.
    EXPECT_EQ(vdb->m_nCurLayer, 0);
}

TEST_F(ImportTest, ImportRecordsNoUndo) {
    CQentXPDoc doc;
    // A document has to be active here, since otherwise an empty undo list would prove nothing.
    // The global is cleared before the document goes out of scope.
    g_pActiveDoc = &doc;
    auto vdb = Import({Circle(0, 0, 10, 10), Text(10)});
    g_pActiveDoc = nullptr;
    EXPECT_EQ(Entities(*vdb).size(), 2u);
    EXPECT_EQ(doc.UndoHead(), nullptr);
    // Undo is suspended by a counter. If it didn't return to 0, later edits would go unrecorded as
    // well.
    EXPECT_EQ(g_nUndoSuspend, 0);
}

TEST_F(LvqTest, LoadLvqFileReadsAContainerElseADrawingFile) {
    Container c;
    c.objects = {Circle(0, 0, 100, 100)};
    WriteAll(Path("markup.LVQ"), c.Record());
    CQentXPDoc owner;
    // The container says nothing about pages, so the database has to take their number from its
    // document. Three differs from the single page it would get elsewhere.
    owner.m_nPageCount = 3;
    CQZVdb vdb;
    vdb.m_pDoc = &owner;
    ASSERT_TRUE(LoadLvqFile(vdb, Path("markup.LVQ").c_str()));
    EXPECT_EQ(vdb.m_pEntities->GetCount(), 1);
    EXPECT_EQ(vdb.m_aPages.GetSize(), 3);
    EXPECT_EQ(vdb.m_strOutputPath, CString(Path("markup.LVQ").c_str()));
    EXPECT_EQ(vdb.m_bPageDataLoaded, 1);
    CQZVdb none;
    EXPECT_FALSE(LoadLvqFile(none, Path("missing.LVQ").c_str()));
    // The file exists but is neither a container nor a drawing file, so both attempts must fail.
    // The missing file above covers the other way to get false.
    WriteAll(Path("words.txt"), "no markup at all");
    EXPECT_FALSE(LoadLvqFile(none, Path("words.txt").c_str()));
}

// --- side-car markup of foreign drawings ------------------------------------------------------------

TEST_F(LvqTest, AppendedMarkupBecomesTheSideCarOnlyWhenThereIsNone) {
    CQZVdb markup;
    // GetPageScale returns a reference, so this sets the value. The unusual scale 4 later shows
    // that the markup really came from this file.
    markup.GetPageScale(0) = 4.0;
    markup.AddLine(0, 0, 500, 500, FALSE, nullptr);
    ASSERT_TRUE(markup.Save("m", Path("m.QZJ").c_str(), TRUE, FALSE));
    auto appended = [](const std::string& bytes, const char* marker) {
        // This is the same trailer as in Container::Appended: the length counts the markup and the
        // 40 marker bytes, but not its own four.
        const int32_t n = static_cast<int32_t>(bytes.size() + 40);
        return bytes + std::string(marker, 40) + std::string(reinterpret_cast<const char*>(&n), 4);
    };
    const std::string zip = ReadAll(Path("m.QZJ"));
    // Without a side-car the appended markup is copied out beside the drawing
    // and read from there.
    const std::string drawing = Path("plan.dwg");
    WriteAll(drawing, "AC1015" + std::string(300, '\0') + appended(zip, kAppendedMarkupJqv4));
    {
        CQZVdb vdb;
        const CForeignMarkup m = SetUpForeignVdb(vdb, drawing.c_str(), 100, 100, 254000, FALSE);
        EXPECT_EQ(m.loadPath, CString((drawing + ".QZJ").c_str()));
        // The side-car is copied with its 44 trailer bytes, so Load has to cope with a zip file
        // that is followed by other data.
        EXPECT_EQ(ReadAll(drawing + ".QZJ"), appended(zip, kAppendedMarkupJqv4));
        ASSERT_TRUE(vdb.Load(m.loadPath));
        EXPECT_EQ(vdb.m_pEntities->GetCount(), 1);
        EXPECT_DOUBLE_EQ(vdb.GetPageScale(0), 4.0);
    }
    // A side-car there is never replaced by what the drawing carries: the
    // image opens with the side-car's markup, which stays byte for byte.
    const std::string tif = MakeTiff("scan.tif", appended("<?xml version=\"1.0\"?><QZJ/>", kAppendedMarkupLvq7));
    std::filesystem::copy_file(Path("m.QZJ"), tif + ".QZJ");
    {
        CQentXPDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(tif.c_str())) << doc.m_strReadError.GetString();
        EXPECT_EQ(doc.m_nKind, 2);
        EXPECT_EQ(doc.m_pVdb->m_pEntities->GetCount(), 1);
        EXPECT_DOUBLE_EQ(doc.m_pVdb->GetPageScale(0), 4.0);
    }
    EXPECT_EQ(ReadAll(tif + ".QZJ"), zip);
    EXPECT_FALSE(std::filesystem::exists(tif + ".LVQ"));
}

TEST_F(LvqTest, TrailerLengthIsUsedOnlyInsideTheFile) {
    const std::string body(100, 'x');
    auto withLength = [&](int32_t n) {
        return body + std::string(kAppendedMarkupLvq7, 40) + std::string(reinterpret_cast<const char*>(&n), 4);
    };
    const int size = 100 + 44;
    struct Case {
        int32_t n;
        unsigned expect;
    };
    // The file has 144 bytes, so lengths from 1 to 144 - 44 = 100 are accepted. 100 and 101 test
    // both sides of the limit, and the largest 32-bit value would wrap around if the check added
    // to it.
    for (const Case k : {Case{0, 0}, Case{-5, 0}, Case{size - 44, 100}, Case{size - 43, 0}, Case{INT32_MAX, 0},
                         Case{40, 40}}) {
        SCOPED_TRACE(k.n);
        WriteAll(Path("t.bin"), withLength(k.n));
        EXPECT_EQ(AppendedMarkupLength(Path("t.bin").c_str()), k.expect);
    }
    WriteAll(Path("short.bin"), std::string(kAppendedMarkupLvq7, 40) + std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(AppendedMarkupLength(Path("short.bin").c_str()), 0u);  // no byte of drawing before it
}

TEST_F(LvqTest, SideCarFormsAndTheCommonMarkupFolder) {
    const std::string drawing = Path("plan.tif");
    WriteAll(drawing, "II*\0 image bytes");
    struct Case {
        const char* what;
        const char* qzj;  // contents, null: absent
        const char* lv5;
        const char* load;  // expected suffix of the load path, "" none
    };
    // The contents decide and not just the names: a .QZJ that starts neither as a zip nor as XML
    // is passed over in favour of the .LV5. Saving still goes to the .QZJ in each row, even when
    // the markup is read from an .LV5 or there is none.
    const Case cases[] = {
        {"zipped QZJ before LV5", "PK\x03\x04", "[LVQ]\r\n", ".QZJ"},
        {"XML QZJ", "<?xml version=\"1.0\"?>", nullptr, ".QZJ"},
        {"LV5 named values", nullptr, "[LVQ]\r\nVersion=65\r\n", ".LV5"},
        {"QZJ of another form, LV5 of XML", "JUNK!", "<?xml?>", ".LV5"},
        {"neither form", "JUNK!", "JUNK!", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The rows share one drawing path, so files left by the row before would change the
        // search.
        std::filesystem::remove(drawing + ".QZJ");
        std::filesystem::remove(drawing + ".LV5");
        if (k.qzj) WriteAll(drawing + ".QZJ", k.qzj);
        if (k.lv5) WriteAll(drawing + ".LV5", k.lv5);
        CQZVdb vdb;
        const CForeignMarkup m = SetUpForeignVdb(vdb, drawing.c_str(), 300, 150, 100, FALSE);
        EXPECT_EQ(m.loadPath, *k.load ? CString((drawing + k.load).c_str()) : CString());
        EXPECT_EQ(m.savePath, CString((drawing + ".QZJ").c_str()));
        // The size is multiplied by 254000 and divided by the resolution argument. At 100 this
        // gives 2540 for each pixel, and at 254000, as used further down, the size stays as it is.
        EXPECT_EQ(vdb.m_rcExtent, CRect(0, 0, 300 * 2540, 150 * 2540));
        // When there is markup to load, the pages are left to that load, so none exists yet.
        // Otherwise one page is made at once.
        EXPECT_EQ(vdb.m_aPages.GetSize(), *k.load ? 0 : 1);
    }
    // With the common folder, the markup is looked for there by file name.
    const std::string lib = Path("lib");
    std::filesystem::create_directory(lib);
    WriteAll(lib + "/plan.tif.LV5", "[LVQ]\r\n");
    // The host reads these settings when asked, so setting them here changes where the next call
    // looks. Both paths move to the common folder, and the drawing's own folder plays no part in
    // them.
    host.ints["UseLVQLib"] = 1;
    host.strings["LvqLib"] = lib + "/";
    CQZVdb vdb;
    const CForeignMarkup m = SetUpForeignVdb(vdb, drawing.c_str(), 254000, 254000, 254000, FALSE);
    EXPECT_EQ(m.loadPath, CString((lib + "/plan.tif.LV5").c_str()));
    EXPECT_EQ(m.savePath, CString((lib + "/plan.tif.QZJ").c_str()));
    EXPECT_EQ(vdb.m_rcExtent, CRect(0, 0, 254000, 254000));
    // An empty path gives one page and a loaded database.
    CQZVdb empty;
    EXPECT_TRUE(SetUpForeignVdb(empty, CString(), 10, 10, 254000, FALSE).loadPath.IsEmpty());
    EXPECT_EQ(empty.m_aPages.GetSize(), 1);
    EXPECT_EQ(empty.m_nLoaded, 1);
}

// --- database operations ----------------------------------------------------------------------------

TEST(ColorIndexTest, PaletteEntriesAndNearestIndex) {
    // The tens choose the hue in steps of 15 degrees from 10 on: 20 has green 255 x 15 / 60 =
    // 63.75, cut to 63, and 50 is pure yellow. In the odd entries shown the lowest channel is half
    // the highest, 127 for 11 and 82 for 13. From 250 on the entries are greys.
    const std::pair<int, COLORREF> entries[] = {
        {0, RGB(255, 255, 255)}, {7, RGB(0, 0, 0)},       {10, RGB(255, 0, 0)},    {11, RGB(255, 127, 127)},
        {12, RGB(165, 0, 0)},    {13, RGB(165, 82, 82)},  {20, RGB(255, 63, 0)},   {21, RGB(255, 159, 127)},
        {50, RGB(255, 255, 0)},  {250, RGB(0, 0, 0)},     {251, RGB(45, 45, 45)},  {252, RGB(91, 91, 91)},
        {253, RGB(137, 137, 137)}, {254, RGB(183, 183, 183)}, {255, RGB(179, 179, 179)}};
    for (const auto& [index, color] : entries) EXPECT_EQ(CQZVdb::GetIndexColor(index), color) << index;
    EXPECT_EQ(CQZVdb::NearestColorIndex(0x00FFFFFF), 0);
    // Index 250 is black too, so this result shows that the first of several equal entries wins.
    EXPECT_EQ(CQZVdb::NearestColorIndex(RGB(0, 0, 0)), 7);
    // Grey 181 lies 2 from 255 (179) and 2 from 254 (183): the lower index.
    EXPECT_EQ(CQZVdb::NearestColorIndex(RGB(181, 181, 181)), 254);
    // Every entry is its own nearest unless an earlier one has the same colour.
    for (int i = 0; i < 256; ++i) {
        const int found = CQZVdb::NearestColorIndex(CQZVdb::GetIndexColor(i));
        EXPECT_EQ(CQZVdb::GetIndexColor(found), CQZVdb::GetIndexColor(i)) << i;
        EXPECT_LE(found, i);
    }
}

// The one varying coordinate gives metafiles that are equal for equal arguments and differ
// slightly otherwise. The handle goes to whoever takes the result.
HENHMETAFILE Metafile(int right) {
    RECT frame{0, 0, 1000, 1000};
    HDC dc = CreateEnhMetaFile(nullptr, nullptr, &frame, nullptr);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, right, 10);
    return CloseEnhMetaFile(dc);
}

TEST(StoredMetafileTest, SameBitsShareOneKeyAndOtherBitsGetTheirOwn) {
    CQZVdb vdb;
    const ULONGLONG a = vdb.AddWmf(Metafile(50));
    // The count is remembered so that the second call can be seen to add no entry. It raises the
    // reference count of the stored one to 2 instead.
    const INT_PTR stored = vdb.m_wmfRefs.GetCount();
    const ULONGLONG b = vdb.AddWmf(Metafile(50));
    EXPECT_EQ(a, b);
    EXPECT_EQ(vdb.m_wmfRefs.GetCount(), stored);
    CWmfReffs* ref = nullptr;
    ASSERT_TRUE(vdb.m_wmfRefs.Lookup(a, ref));
    EXPECT_EQ(ref->m_nRefs, 2);
    const ULONGLONG c = vdb.AddWmf(Metafile(51));
    EXPECT_NE(c, a);
    HENHMETAFILE d1 = Metafile(40);
    UINT n = GetEnhMetaFileBits(d1, 0, nullptr);
    std::vector<BYTE> bits(n);
    // The bits are read before AddWmf is called, because the handle belongs to the database
    // afterwards.
    GetEnhMetaFileBits(d1, n, bits.data());
    long long sum = 0;
    // The key is the sum of the bytes taken as signed, so 0xFF counts as -1. A negative sum turns
    // into a very large unsigned key, and a sum of 0 is replaced by 1, which keeps 0 from being
    // used as a key.
    for (BYTE x : bits) sum += static_cast<signed char>(x);
    const ULONGLONG d = vdb.AddWmf(d1);
    EXPECT_EQ(d, static_cast<ULONGLONG>(sum) == 0 ? 1u : static_cast<ULONGLONG>(sum));
    // A stored entry under that key with other bits pushes a new one on.
    CQZVdb other;
    // Puts different bits under the key that Metafile(40) would get. A sum can be the same for
    // different contents, so the stored bits must be compared and the new metafile moves on to the
    // next key, d + 1.
    other.m_wmfRefs.SetAt(d, new CWmfReffs(Metafile(77)));
    EXPECT_EQ(other.AddWmf(Metafile(40)), d + 1);
}

TEST_F(LvqTest, OnTopMovesToTheEndWithUndoAndMarksModified) {
    CQentXPDoc doc;
    // The database is handed to the document through m_pVdb and isn't deleted here. Each of the
    // two needs to know the other: the command reaches the undo list and the modified mark through
    // them.
    CQZVdb& vdb = *new CQZVdb;
    vdb.m_pDoc = &doc;
    doc.m_pVdb = &vdb;
    // The lines are added before the document becomes active, so the undo step found below comes
    // from the command and not from this setup.
    for (int i = 0; i < 3; ++i) vdb.AddLine(i, 0, i, 100, FALSE, nullptr);
    const auto before = Entities(vdb);
    g_pActiveDoc = &doc;
    // The last entity stays where it is, but the command still counts.
    vdb.m_nModified = 0;
    vdb.BringToTop(before[2]);
    EXPECT_EQ(Entities(vdb), before);
    EXPECT_NE(doc.UndoHead(), nullptr);
    EXPECT_TRUE(doc.IsModified());
    // The first goes to the end; undo puts it back first.
    vdb.BringToTop(before[0]);
    EXPECT_EQ(Entities(vdb), (std::vector<CEntity*>{before[1], before[2], before[0]}));
    // The head of the undo list is the latest step, the move of the first line. The step recorded
    // for the last entity lies behind it and stays there.
    doc.UndoHead()->Undo();
    EXPECT_EQ(Entities(vdb)[0], before[0]);
    g_pActiveDoc = nullptr;
    // One entity or none in the list: nothing happens.
    CQZVdb single;
    single.AddLine(0, 0, 1, 1, FALSE, nullptr);
    CEntity* only = Entities(single)[0];
    single.m_nModified = 0;
    single.BringToTop(only);
    EXPECT_EQ(single.m_nModified, 0);
    // An entity outside the list must be neither moved nor added. It lives on the stack, so a
    // database that took it in would be left with a dangling pointer.
    CEntityLine stranger(0, 0, 1, 1, 0, 0, FALSE);
    vdb.BringToTop(&stranger);
    EXPECT_EQ(Entities(vdb).size(), 3u);
}

}  // namespace
