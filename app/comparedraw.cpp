/*
 * Rewrites an enhanced metafile's header during enumeration so that its sizes all follow from one
 * pixel size and resolution, and reports through the callback's block whether the old bounds
 * already fitted.
 */
#include "app/comparedraw.h"

BOOL NormalizeMetafileHeader(ENHMETAHEADER& header, int width, int height, int dpi) {
    if (dpi <= 0) return FALSE;
    const RECTL& b = header.rclBounds;
    const bool empty = b.left == 0 && b.top == 0 && b.right == -1 && b.bottom == -1;
    // Judged before the bounds are overwritten, and by extent alone: (10, 10, 110, 60) fits 100 x
    // 50.
    const BOOL consistent = !empty && b.right - b.left == width && b.bottom - b.top == height;
    header.rclBounds = {0, 0, width, height};
    // 1000 pixels at 300 dpi give 8466, which the integer divisions below turn into 84 mm and
    // 84000 micrometres.
    auto frame = [dpi](int pixels) { return static_cast<LONG>(static_cast<double>(pixels) / dpi * 25.4 * 100); };
    header.rclFrame = {0, 0, frame(width), frame(height)};
    header.szlDevice = {width, height};
    header.szlMillimeters = {header.rclFrame.right / 100, header.rclFrame.bottom / 100};
    header.szlMicrometers = {header.szlMillimeters.cx * 1000, header.szlMillimeters.cy * 1000};
    return consistent;
}

int FixMetafileHeaderProc(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) {
    auto* fix = reinterpret_cast<CMetafileHeaderFix*>(data);
    if (!record || !fix || record->iType != EMR_HEADER || record->nSize < sizeof(ENHMETAHEADER)) return 1;
    // The enumeration hands a working copy whose changes stay in the metafile.
    auto* header = reinterpret_cast<ENHMETAHEADER*>(const_cast<ENHMETARECORD*>(record));
    if (!NormalizeMetafileHeader(*header, fix->width, fix->height, fix->dpi)) fix->consistent = FALSE;
    return 1;
}
