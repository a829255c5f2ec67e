// Colour-dependent plot style tables (".ctb"): a 60-byte header (the text
// "PIAFILEVERSION_2.0,CTBVER1,compress\r\npmzlibcodec", then three 32-bit
// values: a check sum, the unpacked and the packed size) and a zlib stream of
// the table's text: "plot_style{" with one block a colour index (0 for colour 1)
// holding "color=" and "lineweight=" (an index into "custom_lineweight_table{",
// millimetres; 0.0 there leaves the weight to the object).
//
// Limits: the packed text unpacks to at most 16 MiB; indexes outside the
// table leave the weight to the object.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "wintypes.h"

class OdPsPlotStyleTable {
public:
    // Null when the bytes are no plot style table.
    static std::shared_ptr<OdPsPlotStyleTable> parse(const unsigned char* data, size_t size);
    static std::shared_ptr<OdPsPlotStyleTable> load(const std::string& path);
    // The packed file of a table text (for the tests and the plot style editor).
    static std::vector<unsigned char> pack(const std::string& text);

    // Line weight of a colour index 1..255 in millimetres; -1 by object.
    double lineWeight(int aci) const;
    // The colour a colour index plots with; false when it keeps its own.
    bool colour(int aci, COLORREF& c) const;
    const std::string& description() const { return m_description; }

private:
    struct Style {
        int lineWeightIndex = -1;
        int32_t color = -1006632960;  // 0xC3000000: the object's colour
    };
    std::vector<Style> m_styles;   // index 0 is colour 1
    std::vector<double> m_weights;
    std::string m_description;
};
