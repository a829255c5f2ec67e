// Writes the seed inputs of the fuzz targets whose inputs are forms the program
// itself writes: raster and vector archives, their XML and named-value forms,
// the clipboard package. Run by hand after a change of one of those forms:
//
//     morvalen_fuzz_seeds FOLDER
//
// writes FOLDER/<target>/corpus/<seed> (FOLDER is fuzz/ to renew the committed
// seeds) and lists what it wrote.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "afx.h"
#include "common/inidata.h"
#include "common/tguid.h"
#include "common/txml.h"
#include "document/privatefolder.h"
#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "tests/document/rtvwriter.h"
#include "tests/document/xfilewriter.h"
#include "tests/raster/rasterpattern.h"
#include "vector/entityset.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/enttext.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "vectorize/tracesettings.h"

namespace {

namespace fs = std::filesystem;

class SeedWriter {
public:
    explicit SeedWriter(fs::path folder) : m_folder(std::move(folder)) {}

    void Write(const char* target, const std::string& name, const std::string& bytes) {
        const fs::path dir = m_folder / target / "corpus";
        fs::create_directories(dir);
        const fs::path path = dir / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) throw std::runtime_error("cannot write " + path.string());
        std::printf("%s\n", path.c_str());
    }
    void Write(const char* target, const std::string& name, const std::vector<BYTE>& bytes) {
        Write(target, name, std::string(bytes.begin(), bytes.end()));
    }

private:
    fs::path m_folder;
};

void Require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

// The bytes of an object stored to an archive: as an object record (with its
// class) or by its own Serialize alone.
std::string Archive(CObject& o, bool asObject) {
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        if (asObject)
            ar.WriteObject(&o);
        else
            o.Serialize(ar);
    }
    std::string s(static_cast<size_t>(f.GetLength()), '\0');
    f.SeekToBegin();
    f.Read(s.data(), static_cast<UINT>(s.size()));
    return s;
}

// A new entity's identity is random; the seeds' entities keep the ones the
// committed seeds were written with, so that writing them again changes only
// what a change of form changes.
template <class E>
E* Identified(E* e, LPCTSTR guid) {
    CTGuid id;
    id.FromString(guid);
    e->SetId(id);
    return e;
}

std::string PutInt(int v) {
    std::string b;
    for (int i = 0; i < 4; ++i) b += char(unsigned(v) >> (8 * i));
    return b;
}

// raster_archive: a schema selector byte (0 -> 51, 1 -> 52, 2 -> 65), then the
// raster's own archive. raster_xml: the raster's XML form.
void WriteRasterSeeds(SeedWriter& out) {
    struct Seed {
        const char* name;
        int depth, pages, schemaByte;
    };
    const Seed seeds[] = {{"g4_3pages", 0, 3, 2}, {"pcx8_2pages", 2, 2, 2}, {"lzw24", 3, 1, 1}};
    for (const Seed& s : seeds) {
        CRaster r(96, s.depth, 19, 7, 0, 0);
        CTRaster extra(96, s.depth, 19, 7, 0, 0);
        for (int i = 1; i < s.pages; ++i) r.InsertPage(&extra, -1);
        PaintPattern(r, 5);
        out.Write("raster_archive", std::string(s.name) + ".bin", char(s.schemaByte) + Archive(r, false));
        CTXml xml;
        xml.AddElem("QZJ");
        xml.IntoElem();
        Require(r.WriteXml(&xml), "the raster's XML form failed");
        out.Write("raster_xml", std::string(s.name) + ".xml", xml.GetDoc().str());
    }
    CRaster header(640, 480, 300);
    out.Write("raster_archive", "header65.bin", char(2) + Archive(header, false));
    out.Write("raster_archive", "header51.bin", std::string("\0\xFF\xFF\xFF\xFF", 5));
    // Schema 51: the image at an offset of the file.
    CRaster old(96, 0, 19, 7, 0, 0);
    PaintPattern(old, 9);
    std::vector<BYTE> image;
    Require(old.EncodeImage(image, nullptr), "encoding the raster's image failed");
    out.Write("raster_archive", "offset51.bin", char(0) + PutInt(8) + PutInt(0) + std::string(image.begin(), image.end()));
    CTXml xml;
    Require(header.WriteXml(&xml), "the raster header's XML form failed");
    out.Write("raster_xml", "header.xml", xml.GetDoc().str());
}

// A database made active for the seeds' time; no undo is recorded.
struct SeedDatabase {
    SeedDatabase() { vdb.MakeActive(); }
    CUndoSuspender quiet;
    CQZVdb vdb;
};

// entity_archive, vector_clipboard, entity_props and entity_json: a text with an
// attribute in each form the program writes it, and a plain entity.
void WriteEntitySeeds(SeedWriter& out) {
    SeedDatabase db;
    CQZVdb* vdb = &db.vdb;
    auto* text = Identified(new CEntityText(1000, 2000, "A\r\nB", "DejaVu Sans", 10, 700, TRUE, 0xFF, 1),
                            "{FAFF29AC-FF71-491D-9BE7-001E18316FD7}");
    text->AddAttribute(Identified(new CEntityText(0, 0, "tag", "DejaVu Sans", 6, 400, FALSE, -1, 0),
                                  "{97092DE4-DBED-4BDF-9D38-0AAFC7F90475}"),
                       TRUE, TRUE);
    POSITION pos = vdb->AddEntity(text, nullptr);

    // Archive: schema selector byte (0 -> 39, 5 -> 65), then an object record.
    out.Write("entity_archive", "text65.bin", '\5' + Archive(*text, true));
    CEntity plain;
    Identified(&plain, "{17D005F2-104A-400D-9791-D5D0020B0D49}");
    out.Write("entity_archive", "base65.bin", '\5' + Archive(plain, true));
    out.Write("entity_archive", "text39.bin", '\0' + Archive(*text, true).substr(0, 60));

    vdb->Select(pos, TRUE);
    vdb->m_bClipboard = 1;
    out.Write("vector_clipboard", "text.bin", vdb->GetSelection()->BuildPackage());
    vdb->m_bClipboard = 0;

    // Property forms, named-value text and XML, each after one leading byte
    // (the target reads every byte as text).
    std::unique_ptr<CIniData> ini(new CIniData("", TRUE, TRUE, CIniData::strictBuild));
    vdb->m_pIni = ini.get();
    text->WriteProps("E", FALSE);
    vdb->m_pIni = nullptr;
    ini->Flush();
    CFile* f = ini->GetFile();
    std::string iniText(static_cast<size_t>(f->GetLength()), '\0');
    f->Read(iniText.data(), static_cast<UINT>(iniText.size()));
    out.Write("entity_props", "text.ini", '\0' + iniText);
    CTXml xml;
    xml.AddElem("E");
    xml.IntoElem();
    vdb->m_pXml = &xml;
    text->WriteProps("E", FALSE);
    vdb->m_pXml = nullptr;
    xml.OutOfElem();
    out.Write("entity_props", "text.xml", '\1' + xml.GetDoc().str());

    // JSON trees in the fuzz target's byte form: member count, then per member
    // a key index and a value (kind, payload).
    out.Write("entity_json", "colour.bin", std::string("\x03\x02\x03", 3) + "\x04#0a3");
    out.Write("entity_json", "text.bin",
              std::string("\x04", 1) + std::string("\x0B\x03\x05", 3) + "A\xC2\xA5\xC2\xA5" +
                  std::string("\x0D\x02", 2) + std::string(8, '\0') + std::string("\x0A\x04\x01\x04\x02\x02", 6) +
                  std::string(16, '\0') + std::string("\x09\x04\x01\x05\x02\x11\x01\x12\x09", 9));
}

// vdb_archive: a selector byte (1 -> 52, 5 -> 65), then a database of lines, a
// closed polyline, an empty polyline, a second layer and a scaled page; once
// whole and once cut in half.
void WriteDatabaseSeeds(SeedWriter& out) {
    RegisterCurveKinds();
    SeedDatabase db;
    CQZVdb* vdb = &db.vdb;
    vdb->AddEntity(Identified(new CEntityLine(0, 0, 100000, 3000, 0, 0, FALSE), "{9718D12E-A772-47E7-AB51-D0FAD9A93263}"),
                   nullptr);
    vdb->AddEntity(
        Identified(new CEntityLine(100000, 3000, 101000, 90000, 0, 0, FALSE), "{1FBE31B7-0F2C-442A-A575-62780127FEEF}"),
        nullptr);
    auto* p = Identified(new CEntityPolyline(1, -1, 0, 0, 0, 0, 0), "{5FE52E45-3DD6-4D68-AE75-5683D01AD69F}");
    const CPoint c[3] = {{0, 0}, {50000, 0}, {0, 50000}};
    const LPCTSTR sides[3] = {"{6C3CAE9F-38AB-441D-85BF-799CB5E12F8E}", "{327C109F-E2E0-461A-9B55-839CF783EEAC}",
                              "{61E33E8B-2D45-42FA-9A92-841E5F072877}"};
    for (int i = 0; i < 3; ++i) {
        const CPoint a = c[i], b = c[(i + 1) % 3];
        p->AddSegment(Identified(new CEntityLine(a.x, a.y, b.x, b.y, 0, 0, FALSE), sides[i]), 0, 0);
    }
    vdb->AddEntity(p, nullptr);
    vdb->AddEntity(Identified(new CEntityPolyline(1, -1, 0, 0, 0, 0, 0), "{E113B67D-984B-4B9F-ABC8-E8302DF66E31}"),
                   nullptr);
    vdb->FindOrAddLayer("Walls", RGB(1, 2, 3), 1);
    vdb->GetPageScale(1) = 2.0;
    const std::string bytes = Archive(*vdb, true);
    out.Write("vdb_archive", "db65.bin", '\5' + bytes);
    out.Write("vdb_archive", "db52.bin", '\1' + bytes);
    out.Write("vdb_archive", "db65-cut.bin", '\5' + bytes.substr(0, bytes.size() / 2));
}

// vsettings_archive: a schema selector byte (0 -> 30, 1 -> 31, 2 -> 65), then a
// parameter set as an object record or by its own Serialize. vsettings_xml: the
// set's XML form, inside a root element and at the top level.
void WriteVSettingsSeeds(SeedWriter& out) {
    CVSettings set;
    set.name = "<Morvalen>";
    const int values[16] = {35, 2, 20, 12, 300, 3, 0, 0, 0, 26, 26, 20, 25, 1, 100, 0};
    for (int i = 0; i < CVSettings::kParamCount; ++i) set.*CVSettings::kParams[i] = values[i];
    set.SetLayer("Layer 1", 0, 0, 0);
    set.SetLayer("Layer 2", 45, 35, 255);
    set.SetLayer("Layer 3", 80, 70, 65280);
    set.SetLayer("Layer 4", 200, 100, 16711680);
    const std::string object = Archive(set, true);
    out.Write("vsettings_archive", "rules65.bin", '\2' + object);
    out.Write("vsettings_archive", "rules65-cut.bin", '\2' + object.substr(0, object.size() - 7));
    out.Write("vsettings_archive", "rules31.bin", '\1' + Archive(set, false));

    CVSettings plain;
    plain.name = "Outline";
    plain.details = 10;
    const std::string own = Archive(plain, false);
    // Schema 30 has no reserved integer: name, sixteen integers, count.
    const size_t reservedAt = 1 + plain.name.GetLength() + 16 * 4;
    out.Write("vsettings_archive", "plain30.bin", '\0' + own.substr(0, reservedAt) + own.substr(reservedAt + 4));

    set.SetLayer("White", 10, 10, -1);
    CTXml xml;
    xml.AddElem("QZJ");
    xml.IntoElem();
    set.WriteXml(&xml);
    xml.OutOfElem();
    out.Write("vsettings_xml", "document.xml", xml.GetDoc().str());
    CTXml top;
    plain.WriteXml(&top);
    out.Write("vsettings_xml", "nolayers.xml", top.GetDoc().str());
}

}  // namespace

// document_read: containers the document writes (a vector and a raster
// document, a markup-only side-car) and the oldest header; vdb_readxml: the
// database's XML; vdb_namedvalue: named-value text written by the
// named-value writer.
void WriteDocumentSeeds(SeedWriter& out) {
    RegisterCurveKinds();
    CPrivateFolder folder;
    Require(folder.Ensure(), "no private folder");
    auto readFile = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    auto fill = [](CQZVdb& db) {
        db.FindOrAddLayer("Markup", RGB(0, 0, 255), 1);
        db.AddEntity(Identified(new CEntityLine(0, 0, 100000, 3000, 0, 1, TRUE), "{9718D12E-A772-47E7-AB51-D0FAD9A93263}"),
                     nullptr);
        db.AddEntity(Identified(new CEntityText(1000, 2000, "Note", "Arial", 350, 400, FALSE, 0, 1),
                                "{1FBE31B7-0F2C-442A-A575-62780127FEEF}"),
                     nullptr);
        db.m_aPages.Add(new CQZVPage(2.0, 1, -1.0, 0, 0, 0));
    };
    {
        CQentXPDoc doc;
        auto* vdb = new CQZVdb;
        fill(*vdb);
        doc.TakeVectorDatabase(vdb);
        const std::string path = folder.Path() + "/vector.qzj";
        Require(doc.OnSaveDocument(path.c_str()), "vector document not saved");
        out.Write("document_read", "vector.qzj", readFile(path));
        CTXml xml;
        xml.AddElem("QZJ");
        xml.SetAttrib("version", 65);
        xml.IntoElem();
        vdb->WriteXml(&xml);
        xml.OutOfElem();
        out.Write("vdb_readxml", "vector.xml", std::string(xml.GetDoc().GetString()));
        out.Write("document_read", "vector.xml", std::string(xml.GetDoc().GetString()));
        Require(vdb->Save((folder.Path() + "/scan.tif").c_str(), "", TRUE, FALSE), "markup not saved");
        out.Write("document_read", "sidecar.QZJ", readFile(folder.Path() + "/scan.tif.QZJ"));
    }
    {
        CQentXPDoc doc;
        auto* vdb = new CQZVdb;
        fill(*vdb);
        doc.TakeVectorDatabase(vdb);
        delete doc.m_pRaster;
        doc.m_pRaster = new CRaster(300, 0, 64, 32, 0, 0);
        doc.m_nKind = 2;
        const std::string path = folder.Path() + "/raster.qzj";
        Require(doc.OnSaveDocument(path.c_str()), "raster document not saved");
        out.Write("document_read", "raster.qzj", readFile(path));
    }
    std::string header = "JQV-file, version 2.0\r\n\x1a";
    header.resize(30, '\0');
    out.Write("document_read", "version20.jqv", header);

    CIniData ini("", TRUE, TRUE, CIniData::strictBuild);
    ini.SetValue("LVQ", "Version", "65");
    ini.SetValue("LVQ", "Filename", "scan.tif");
    ini.SetValue("LVQ", "CurLayer", "1");
    ini.SetValue("Lay0", "Name", "Main");
    ini.SetValue("Lay1", "Name", "Markup");
    ini.SetValue("Lay1", "Color", "255");
    ini.SetValue("Page0", "Unit", "2");
    ini.SetValue("Page0", "Scale", "50");
    ini.SetValue("Linetype0", "Name", "dash");
    ini.SetValue("Linetype0", "S0", "30");
    ini.SetValue("Linetype0", "S1", "20");
    ini.SetValue("Ent0", "Type", "2");
    ini.SetValue("Ent0", "Prop1", "0;0");
    Require(ini.Flush() != FALSE, "named values not written");
    CFile* text = ini.GetFile();
    std::string bytes(static_cast<size_t>(text->GetLength()), '\0');
    text->Read(bytes.data(), static_cast<UINT>(bytes.size()));
    out.Write("vdb_namedvalue", "drawing.lv5", bytes);
    out.Write("document_read", "drawing.lv5", bytes);
}

// Old X-files after their header, behind the byte that picks the version
// (the index in old_xfile.cpp's list).
void WriteOldXFileSeeds(SeedWriter& out) {
    struct Seed {
        const char* name;
        int version, selector, kind;
        std::vector<std::string> blocks;
    };
    const Seed seeds[] = {
        {"raster51.bin", 51, 3, 2, {}},
        {"dwg53.bin", 53, 5, 3, {"OLDPACK:AC1015"}},
        {"dwg54.bin", 54, 6, 3, {xfile::Packed("AC1015 drawing")}},
        {"pages55.bin", 55, 7, 5, {xfile::Packed("not a metafile"), xfile::Packed("nor this")}},
        {"dgn62.bin", 62, 10, 7, {xfile::Packed("DGN drawing")}},
        {"vector64.bin", 64, 11, 1, {}},
    };
    for (const Seed& s : seeds) {
        xfile::XFile x;
        x.version = s.version;
        x.kind = s.kind;
        x.blocks = s.blocks;
        x.pages = {xfile::XPage{}, xfile::XPage{2.0, 0, 0.5, 1, 2, 0.25, 3}};
        x.curPage = 1;
        x.xmlOrigin = 1;
        out.Write("old_xfile", s.name, char(s.selector) + xfile::MakeXFile(x).substr(30));
    }
    xfile::XFile lines;
    lines.linetypes = 2;
    out.Write("old_xfile", "linetypes65.bin", char(12) + xfile::MakeXFile(lines).substr(30));
}

void WriteRtvSeeds(SeedWriter& out) {
    rtvtest::Shapes all;
    all.polylines = {{{10, 20}, {30, 40}, {50, 20}}, {{1, 2}, {3, 4}, {5, 1}}, {{7, 8}}};
    all.closed = {false, true, false};
    all.circles = {{0, 0, 10, 10}};
    all.rects = {{100, 200, 150, 260}};
    all.filled = {{5, 5, 6, 6}};
    all.lines = {{0, 100, 50, 0}};
    all.texts = {{0, 0, 0, 254000, "a\rb", "Arial", 12}};
    auto bytes = [](const std::vector<unsigned char>& b) { return std::string(b.begin(), b.end()); };
    out.Write("rtv_overlay", "v1_all.bin", bytes(rtvtest::Overlay(1, all)));
    out.Write("rtv_overlay", "v2_all.bin", bytes(rtvtest::Overlay(2, all, 400, 2, 0.5, 3, "plan")));
    out.Write("rtv_overlay", "v2_empty.bin", bytes(rtvtest::Overlay(2, {})));
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\nwrites the fuzz seeds into FOLDER/<target>/corpus/\n", argv[0]);
        return 2;
    }
    try {
        SeedWriter out(argv[1]);
        WriteRasterSeeds(out);
        WriteEntitySeeds(out);
        WriteDatabaseSeeds(out);
        WriteVSettingsSeeds(out);
        WriteDocumentSeeds(out);
        WriteOldXFileSeeds(out);
        WriteRtvSeeds(out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    } catch (CException* e) {
        std::fprintf(stderr, "%s: framework exception while writing the seeds\n", argv[0]);
        e->Delete();
        return 1;
    }
    return 0;
}
