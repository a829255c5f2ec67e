// The fixture of the document dialogs' tests: message boxes answered from a
// list (and recorded), file dialogs answered with a path and type, modal
// loops driven step by step, no window left behind; and a one-page vector
// database for a document.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "afxdlgs.h"
#include "document/qentxpdoc.h"
#include "tests/raster/dialogs/sizestest.h"
#include "vector/vdb.h"

class SaveDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        AfxClearModalDrivers();
        AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT) {
            boxes.push_back(text.GetString());
            if (answers.empty()) return IDOK;
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
        AfxSetCommonDialogHook([this](CCommonDialog* d) -> INT_PTR {
            auto* f = dynamic_cast<CFileDialog*>(d);
            if (!f || chosenPath.empty()) return IDCANCEL;
            offeredName = f->m_strFileName.GetString();
            offeredIndex = f->m_ofn.nFilterIndex;
            offeredFilter.clear();
            for (const AFX_FILTER& x : f->m_filters) offeredFilter += std::string(x.name.GetString()) + "|";
            f->m_selected = {chosenPath.c_str()};
            f->m_ofn.nFilterIndex = chosenIndex;
            return IDOK;
        });
    }
    void TearDown() override {
        AfxPumpAll();
        AfxSetMessageBoxHook(nullptr);
        AfxSetCommonDialogHook(nullptr);
        AfxClearModalDrivers();
        EXPECT_TRUE(AfxGetTopLevelWindows().empty()) << "a window outlived the test";
        for (HWND h : AfxGetTopLevelWindows()) CWnd::FromHandle(h)->DestroyWindow();
    }
    static CString ComboText(CWnd* d, int id) {
        auto* c = static_cast<CComboBox*>(d->GetDlgItem(id));
        CString s;
        if (c->GetCurSel() >= 0) c->GetLBText(c->GetCurSel(), s);
        return s;
    }
    static BOOL Enabled(CWnd* d, int id) { return d->GetDlgItem(id)->IsWindowEnabled(); }
    static CString Caption(CWnd* d) {
        CString s;
        d->GetWindowText(s);
        return s;
    }

    std::vector<std::string> boxes;
    std::deque<int> answers; // message-box answers in order; IDOK when none is left
    std::string chosenPath;  // the file dialog's answer; "" cancels
    DWORD chosenIndex = 1;
    std::string offeredName, offeredFilter;
    DWORD offeredIndex = 0;
};

// Gives the document a vector database of one page, its database's;
// returns it to add entities to.
inline CQZVdb* GiveOnePageDatabase(CQentXPDoc& doc) {
    auto* vdb = new CQZVdb;
    vdb->m_aPages.Add(new CQZVPage(1.0, 0, -1.0, 0, 0, 0));
    doc.TakeVectorDatabase(vdb);
    return doc.m_pVdb;
}
