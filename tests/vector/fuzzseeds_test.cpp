// Writes the seed inputs of the vector fuzz targets (fuzz/entity_*/corpus,
// fuzz/vector_clipboard/corpus) when MORVALEN_WRITE_SEEDS is set; skipped
// otherwise. The seeds are the forms this code itself writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "vector/entityset.h"
#include "vector/enttext.h"
#include "common/inidata.h"
#include "common/txml.h"
#include "tests/vector/vectortest.h"

namespace {

// Binary mode keeps line ends and zero bytes exactly as given. A failed assertion returns from
// this helper only, so the caller goes on to the next seed.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// With asObject the class record comes first and the reader can create the object itself; without
// it only the fields are written. The inner scope closes the archive before the length is taken.
std::string Archive(CObject* o, bool asObject) {
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        if (asObject)
            ar.WriteObject(o);
        else
            o->Serialize(ar);
    }
    std::string s(static_cast<size_t>(f.GetLength()), '\0');
    f.SeekToBegin();
    f.Read(s.data(), static_cast<UINT>(s.size()));
    return s;
}

class FuzzSeeds : public VectorFixture {};

TEST_F(FuzzSeeds, Write) {
    // Skipping by default keeps an ordinary test run from writing into the source tree.
    if (!std::getenv("MORVALEN_WRITE_SEEDS")) GTEST_SKIP() << "set MORVALEN_WRITE_SEEDS to write the seeds";
    const std::string fuzz = std::string(MORVALEN_TEST_DATA) + "/../../fuzz/";
    // Stays in force until the end of the test, so building the sample entities is not recorded
    // for undo.
    CUndoSuspender quiet;
    auto* text = new CEntityText(1000, 2000, "A\r\nB", "DejaVu Sans", 10, 700, TRUE, 0xFF, 1);
    text->AddAttribute(new CEntityText(0, 0, "tag", "DejaVu Sans", 6, 400, FALSE, -1, 0), TRUE, TRUE);
    POSITION pos = vdb->AddEntity(text, nullptr);

    // Archive: schema selector byte, then an object record.
    WriteFile(fuzz + "entity_archive/corpus/text65.bin", std::string(1, '\5') + Archive(text, true));
    CEntity plain;
    WriteFile(fuzz + "entity_archive/corpus/base65.bin", std::string(1, '\5') + Archive(&plain, true));
    // Only the first 60 bytes are kept, so this seed starts a reader on a record that breaks off
    // early.
    WriteFile(fuzz + "entity_archive/corpus/text39.bin", std::string(1, '\0') + Archive(text, true).substr(0, 60));

    // Clipboard package.
    vdb->Select(pos, TRUE);
    // With the flag up the package carries zeros in place of ids, as a real copy does.
    vdb->m_bClipboard = 1;
    std::vector<BYTE> package = vdb->GetSelection()->BuildPackage();
    vdb->m_bClipboard = 0;
    WriteFile(fuzz + "vector_clipboard/corpus/text.bin", std::string(package.begin(), package.end()));

    // Property form: named-value text and XML.
    auto* ini = new CIniData("", TRUE, TRUE, CIniData::strictBuild);
    // The vdb only borrows the target for the call, so the pointer is cleared before ini is
    // deleted.
    vdb->m_pIni = ini;
    text->WriteProps("E", FALSE);
    vdb->m_pIni = nullptr;
    ini->Flush();
    CFile* f = ini->GetFile();
    std::string iniText(static_cast<size_t>(f->GetLength()), '\0');
    f->Read(iniText.data(), static_cast<UINT>(iniText.size()));
    delete ini;
    // The first byte names the format for the target: 0 for named-value text, 1 for XML.
    WriteFile(fuzz + "entity_props/corpus/text.ini", std::string(1, '\0') + iniText);
    CTXml xml;
    xml.AddElem("E");
    // WriteProps adds to the current element, so E is entered first and left before the document
    // is taken.
    xml.IntoElem();
    vdb->m_pXml = &xml;
    text->WriteProps("E", FALSE);
    vdb->m_pXml = nullptr;
    xml.OutOfElem();
    WriteFile(fuzz + "entity_props/corpus/text.xml", std::string(1, '\1') + xml.GetDoc().str());

    // JSON trees in the fuzz target's byte form: member count, then per
    // member a key index and a value (kind, payload).
    const std::string colour = std::string("\x03\x02\x03", 3) + "\x04#0a3";
    WriteFile(fuzz + "entity_json/corpus/colour.bin", colour);
    // The pieces are joined as separate strings so that a hex escape cannot take in the letter A
    // that follows it.
    const std::string textTree =
        std::string("\x04", 1) + std::string("\x0B\x03\x05", 3) + "A\xC2\xA5\xC2\xA5" + std::string("\x0D\x02", 2) +
        std::string(8, '\0') + std::string("\x0A\x04\x01\x04\x02\x02", 6) + std::string(16, '\0') +
        std::string("\x09\x04\x01\x05\x02\x11\x01\x12\x09", 9);
    WriteFile(fuzz + "entity_json/corpus/text.bin", textTree);
}

}  // namespace
