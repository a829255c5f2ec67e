// The OCR trial on a generated page, as the user runs it: a net trained on
// the page through the training page of the sheet (each character labelled
// with the generated character it overlaps most), then the page read through
// the start page. Message boxes and file dialogs are answered here.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/app/ocr/ocrpagegen.h"

class CDefault;
class CQentXPDoc;
class CTGraph;

// Trains through page 3 and writes the net file; an empty text on success,
// else what failed. samples gets the number of labelled characters saved.
std::string OcrTrainThroughPage3(CQentXPDoc* doc, CTGraph* graph, CDefault& settings, const OcrGenPage& page,
                                 const std::string& rdb, const std::string& ndb, int* samples = nullptr);

struct OcrReadRow {
    CRect box;
    std::string text;
};
// Reads the document's raster through page 1 with the settings' net; the
// sheet ends with Cancel unless ok is set (then the erase question is
// answered with eraseAnswer).
std::vector<OcrReadRow> OcrReadThroughPage1(CQentXPDoc* doc, CTGraph* graph, CDefault& settings, bool ok = false,
                                            int eraseAnswer = 7 /* IDNO */);

struct OcrGroupScore {
    int rows = 0, matched = 0;
    double accuracy = 0;  // mean over the group's rows
};
struct OcrGroupCount {
    int right = 0, total = 0;  // characters (UTF-8), blanks included
};
// Per group: characters right (the row's length less the edit distance to
// what was read of it, at least 0) of all characters. What was read of a row
// is every read row that lies mostly inside its box, left to right.
std::map<std::string, OcrGroupCount> OcrCountCharacters(const OcrGenPage& page, const std::vector<OcrReadRow>& read);

// Per group: every generated row matched with the read row that overlaps its
// box most (an unmatched row scores 0).
std::map<std::string, OcrGroupScore> OcrScoreRows(const OcrGenPage& page, const std::vector<OcrReadRow>& read);
