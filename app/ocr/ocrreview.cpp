// The review controls of page 1: browsing the rows (optionally only those
// with '?'), correcting and deleting them, the text height, its lock and the
// font.
#include "app/ocr/ocrpage1.h"
#include "app/ocr/ocrsheet.h"
#include "app/programdefault.h"
#include "glyphkit/page/segpage.h"

#include <cstring>

void CDOcrPropertyPage1::EndStep() {
    UpdateData(FALSE);
    if (CWnd* e = GetDlgItem(IDC_ROW_TEXT)) e->Invalidate();
    Invalidate();
    // The selection follows UpdateData(FALSE), since setting the text would reset it. With
    // everything selected, typing replaces the whole row text.
    if (auto* e = static_cast<CEdit*>(GetDlgItem(IDC_ROW_TEXT))) e->SetSel(0, -1);
}

void CDOcrPropertyPage1::OnFirst() {
    UpdateData(TRUE);
    m_nCurrentRow = m_nRowCount > 0 ? 1 : 0;
    RecognizeRow();
    // RowHasError tests m_strRowText, so RecognizeRow has to run after each change of the row
    // number. If no row has an error, the search ends on the last row; in OnLast it ends on row 1.
    while (m_bOnlyErrors && !RowHasError() && m_nCurrentRow < m_nRowCount) {
        ++m_nCurrentRow;
        RecognizeRow();
    }
    EndStep();
}

void CDOcrPropertyPage1::OnLast() {
    UpdateData(TRUE);
    m_nCurrentRow = m_nRowCount;
    RecognizeRow();
    while (m_bOnlyErrors && !RowHasError() && m_nCurrentRow > 1) {
        --m_nCurrentRow;
        RecognizeRow();
    }
    EndStep();
}

void CDOcrPropertyPage1::OnNext() {
    UpdateData(TRUE);
    if (m_nRowCount <= 0 || m_nCurrentRow >= m_nRowCount) return;
    ++m_nCurrentRow;
    RecognizeRow();
    while (m_bOnlyErrors && !RowHasError()) {
        if (m_nCurrentRow >= m_nRowCount) {
            // No error row follows, so OnLast searches backwards for the last one. With 6 rows and
            // errors in 2 and 4, going on from 4 tries 5 and 6 and then returns to 4.
            OnLast();
            return;
        }
        ++m_nCurrentRow;
        RecognizeRow();
    }
    EndStep();
}

void CDOcrPropertyPage1::OnPrevious() {
    UpdateData(TRUE);
    if (m_nCurrentRow <= 1) return;
    --m_nCurrentRow;
    RecognizeRow();
    while (m_bOnlyErrors && !RowHasError()) {
        if (m_nCurrentRow <= 1) {
            OnFirst();
            return;
        }
        --m_nCurrentRow;
        RecognizeRow();
    }
    EndStep();
}

void CDOcrPropertyPage1::OnOnlyErrors() {
    m_bOnlyErrors = !m_bOnlyErrors;
    // The box is set before OnFirst, which starts by reading the controls.
    CheckDlgButton(IDC_ONLY_ERRORS, m_bOnlyErrors);
    UpdateData(FALSE);
    OnFirst();
}

void CDOcrPropertyPage1::OnChange() {
    UpdateData(TRUE);
    CRow* row = GetRow(m_nCurrentRow);
    if (!row) return;
    // The old entry goes first, so an emptied edit leaves the row in place without a stored text.
    StoreText(row, nullptr);
    if (!m_strRowText.IsEmpty()) StoreText(row, NewTextFor(row));
    Invalidate();
    if (auto* e = static_cast<CEdit*>(GetDlgItem(IDC_ROW_TEXT))) e->SetSel(0, -1);
    if (CountErrorRows(m_nRowCount) > 0) {
        // Without the filter, stepping back and forth returns to the same row, as from 3 to 2 to
        // 3. With the filter on, errors in 2, 3 and 5 and row 3 just corrected, it goes to 2 and
        // then on to 5. On row 1 OnPrevious does not move, and OnNext is left out.
        const int before = m_nCurrentRow;
        OnPrevious();
        if (m_nCurrentRow != before) OnNext();
    } else {
        DropErrorFilter();
        UpdateData(FALSE);
    }
}

void CDOcrPropertyPage1::OnDelete() {
    UpdateData(TRUE);
    int n = m_nCurrentRow;
    if (n < 1) return;
    for (POSITION a = m_pResult->GetHeadPositionTextArea(); a;) {
        CTextArea* area = m_pResult->GetNextTextArea(a);
        const int rows = area->GetCountRow();
        if (n > rows) {
            n -= rows;
            continue;
        }
        for (POSITION r = area->GetHeadPositionRow(); r;) {
            // GetNextRow advances r, so the position needed for the removal is kept beforehand.
            const POSITION at = r;
            CRow* row = area->GetNextRow(r);
            if (--n != 0) continue;
            // The stored texts are keyed by row pointer, so the entry must go before the row does.
            StoreText(row, nullptr);
            area->RemoveAtRow(at);
            break;
        }
        break;
    }
    --m_nRowCount;
    // Steps back so that OnNext lands on the row that moved up: deleting row 3 of 5 leaves 4 rows
    // and number 2, and OnNext then shows the former row 4 as row 3.
    --m_nCurrentRow;
    UpdateData(FALSE);
    if (CountErrorRows(m_nRowCount) == 0) {
        DropErrorFilter();
        UpdateData(FALSE);
    }
    OnNext();
    Invalidate();
}

void CDOcrPropertyPage1::OnHeightKillFocus() {
    UpdateData(TRUE);
    m_pSheet->Settings().m_nFontSize = OcrFontSize(m_dTextHeight);
    UpdateData(FALSE);
}

void CDOcrPropertyPage1::OnLock() {
    UpdateData(TRUE);
    if (auto* e = static_cast<CEdit*>(GetDlgItem(IDC_HEIGHT))) e->SetReadOnly(m_bLock);
    UpdateData(FALSE);
}

void CDOcrPropertyPage1::OnFontButton() {
    UpdateData(TRUE);
    CDefault& s = m_pSheet->Settings();
    // The settings as a point font (tenths of a point) read back as a logical font.
    LOGFONT lf{};
    // Converts points to pixels at 96 per inch, with 36 as half of 72 for rounding: 11 points give
    // 1092 / 72 = 15. The negative sign asks for character height rather than cell height.
    lf.lfHeight = -(s.m_nFontSize * 96 + 36) / 72;
    lf.lfWeight = s.m_nFontWeight;
    lf.lfItalic = static_cast<BYTE>(s.m_nFontItalic);
    // The structure starts zeroed and its last byte is never written, so a long face name is cut
    // but still terminated.
    strncpy(lf.lfFaceName, s.m_strFont.GetString(), LF_FACESIZE - 1);
    CFontDialog dlg(&lf, CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT, nullptr, this);
    dlg.m_cf.iPointSize = s.m_nFontSize * 10;
    if (dlg.DoModal() == IDOK) {
        LOGFONT chosen{};
        dlg.GetCurrentFont(&chosen);
        // The dialog counts in tenths of a point; the division drops a fraction, so 105 becomes
        // 10.
        s.m_nFontSize = dlg.GetSize() / 10;
        s.m_strFont = dlg.GetFaceName();
        s.m_nFontWeight = chosen.lfWeight;
        s.m_nFontItalic = chosen.lfItalic ? 1 : 0;
        m_dTextHeight = OcrTextHeight(s.m_nFontSize);
    }
    UpdateData(FALSE);
}
