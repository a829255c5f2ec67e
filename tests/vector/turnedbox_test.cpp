// The box kinds (symbol, picture, rectangle, ellipse) share the heads of
// their file forms; what they do with the values read stays each kind's own.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>

#include "common/inidata.h"
#include "common/jvalue.h"
#include "vector/entellipse.h"
#include "vector/entrect.h"
#include "vector/entsymbol.h"
#include "vector/entwmf.h"
#include "tests/vector/shapetest.h"

namespace {

struct Kind {
    const char* name;
    std::function<CEntity*()> make;
    std::function<CRect(CEntity*)> box;  // as stored, not normalised
    std::function<int*(CEntity*)> rotation;  // null for the ellipse
    bool sorts;  // a box read from the property form is normalised
    int farAngle;  // rotation read from the JSON "angle" 100000
};

const Kind kKinds[] = {
    {"symbol", [] { return new CEntitySymbols(); },
     [](CEntity* e) {
         auto* s = static_cast<CEntitySymbols*>(e);
         return CRect(s->m_nX1, s->m_nY1, s->m_nX2, s->m_nY2);
     },
     [](CEntity* e) { return &static_cast<CEntitySymbols*>(e)->m_nRotation; }, true, 3600 - 7200},
    {"picture", [] { return new CEntityWmf(); },
     [](CEntity* e) {
         auto* s = static_cast<CEntityWmf*>(e);
         return CRect(s->m_nX1, s->m_nY1, s->m_nX2, s->m_nY2);
     },
     [](CEntity* e) { return &static_cast<CEntityWmf*>(e)->m_nRotation; }, true, 3600 - 7200},
    {"rectangle", [] { return new CEntityRect(); },
     [](CEntity* e) {
         auto* s = static_cast<CEntityRect*>(e);
         return CRect(s->m_x1, s->m_y1, s->m_x2, s->m_y2);
     },
     [](CEntity* e) { return &static_cast<CEntityRect*>(e)->m_nRotation; }, false, 3600 - 100000},
    {"ellipse", [] { return new CEntityEllipse(); },
     [](CEntity* e) {
         auto* s = static_cast<CEntityEllipse*>(e);
         return CRect(s->m_nLeft, s->m_nTop, s->m_nRight, s->m_nBottom);
     },
     nullptr, false, 0},
};

class TurnedBoxFormsTest : public ShapeFixture {};

TEST_F(TurnedBoxFormsTest, PropertyFormReadsMirroredCornersByEachKindsRule) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<CEntity> src(k.make());
        src->SetVdb(vdb);
        auto* ini = new CIniData("", TRUE, TRUE, CIniData::strictBuild);
        vdb->m_pIni = ini;
        ASSERT_TRUE(src->WriteProps("B", FALSE));
        vdb->m_pIni = nullptr;
        // The first corner right of and below the second.
        ini->SetValue("B", "Prop0", "100;50");
        ini->SetValue("B", "Prop1", "-20;-10");
        ini->Flush();
        CFile* f = ini->GetFile();
        std::string text(static_cast<size_t>(f->GetLength()), '\0');
        f->SeekToBegin();
        f->Read(text.data(), static_cast<UINT>(text.size()));
        delete ini;
        vdb->m_pIni = new CIniData(text.c_str(), FALSE, TRUE, CIniData::strictBuild);
        std::unique_ptr<CEntity> back(k.make());
        back->SetVdb(vdb);
        const BOOL read = back->ReadProps("B");
        delete vdb->m_pIni;
        vdb->m_pIni = nullptr;
        ASSERT_TRUE(read);
        EXPECT_EQ(k.box(back.get()), k.sorts ? CRect(-20, -10, 100, 50) : CRect(100, 50, -20, -10));
    }
}

TEST_F(TurnedBoxFormsTest, JsonAngleOfExtremeRotationsAndFarAngles) {
    for (const Kind& k : kKinds) {
        if (!k.rotation) continue;
        SCOPED_TRACE(k.name);
        // The written angle is 3600 - rotation in 64 bits: the most negative
        // rotation a file may hold gives 2^31, not an overflow.
        std::unique_ptr<CEntity> src(k.make());
        *k.rotation(src.get()) = INT_MIN;
        CJObject o;
        ASSERT_TRUE(src->WriteJson(&o, FALSE));
        const CJValueRef angle = o.Get(CString("angle"))->GetRef();
        ASSERT_EQ(angle.nType, CJValue::JNUMBER);
        EXPECT_EQ(*static_cast<const double*>(angle.pValue), 2147483648.0);
        // Reading a far angle: the symbol and the picture bound it to
        // -7200..7200 first, the rectangle takes it as it is.
        CJObject in;
        in.Set(CString("points"), new CJArray(2, new CJArray(2, new CJNumber(0.0), new CJNumber(0.0)),
                                              new CJArray(2, new CJNumber(1.0), new CJNumber(1.0))));
        in.Set(CString("angle"), new CJNumber(100000.0));
        std::unique_ptr<CEntity> back(k.make());
        back->ReadJson(&in);
        EXPECT_EQ(*k.rotation(back.get()), k.farAngle);
        EXPECT_EQ(k.box(back.get()), CRect(0, 0, 10000, 10000));
    }
}

}  // namespace
