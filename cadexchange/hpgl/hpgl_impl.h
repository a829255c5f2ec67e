// Inside of the HP-GL reader: one conversion's whole state in one object, so
// that conversions never share anything.
//
// Numbers arrive from the file as 64-bit integers of the value x 1000. User
// units are what the plotting instructions give; plotter units are 0.025 mm,
// held x 1000 (40000 make a millimetre); the current device point is kept in
// millimetres; the page is recorded in device units of 600 per inch with
// 100000 added to each coordinate, Y upward, and turned to a top-left origin
// with Y downward when the page is closed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "afxcoll.h"
#include "afxstr.h"
#include "cadexchange/hpgl/hpgl.h"
#include "platform/gdi/dc.h"

namespace morvalen::hpgl {

constexpr int kPens = 256;
constexpr int64_t kDefaultLimitX = 475600000;  // 11890 mm, plotter units x 1000
constexpr int64_t kDefaultLimitY = 336400000;  // 8410 mm
constexpr int64_t kSmallLimitX = 47560000;     // 1189 mm: the plot size SC and SR assume
constexpr int64_t kSmallLimitY = 33640000;     // 841 mm
constexpr double kDeviceOffset = 100000;
constexpr int kDeviceLimit = 1 << 26;          // recorded coordinates stay within +-2^26
constexpr uint64_t kMaxFileSize = uint64_t{1} << 30;
constexpr size_t kMaxPolygonEntries = size_t{1} << 21;
constexpr uint64_t kMaxPageRecords = uint64_t{1} << 23;  // drawing calls on one page
constexpr int kEtx = 3;

struct MmPoint {
    double x = 0, y = 0;
};

// An entry of the polygon buffer: every edge is two entries, its start and
// its end with z 0; a subpath break is (0, 0, 0) followed by (0, 0, 10).
// An edge recorded while the pen was up has penUp set on both entries: it
// bounds the fill but is not stroked by EP.
struct PolyEntry {
    double x = 0, y = 0, z = 0;
    bool penUp = false;
};

// Fixed-point angle functions: angles in degrees x 10000, values x 10000.
int64_t FixedSin(int64_t angle);
int64_t FixedCos(int64_t angle);
int64_t FixedAngle(int64_t x, int64_t y);   // direction of (x, y), whole degrees x 10000, 0..360
int64_t FixedLength(int64_t x, int64_t y);  // length of (x, y)

// The mnemonic table: 71 mnemonics, each naming one of kHandlerCount handlers.
struct Mnemonic {
    char name[3];
    int handler;
};
constexpr int kHandlerCount = 57;
const std::vector<Mnemonic>& MnemonicTable();

// Whether the data starts as a plot file (hpgldetect.cpp).
bool LooksLikeHpgl(const uint8_t* data, size_t size);

class Converter {
public:
    Converter(const std::string& path, HpglProgressProc progress, int* penWidths, COLORREF* penColours,
              bool keepWidths, bool keepColours);
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // The whole conversion; the page paths in *pages (owned by the caller) or null.
    int Run(CStringArray** pages);

    // ---- input (also driven directly by the tests) ----
    bool OpenInput();                        // false: the file cannot be read
    void SetInput(std::vector<uint8_t> data);  // data as if read from a file
    void FindStart();
    int RawByte();
    void StepBack();
    int ReadByte();

    // ---- lexer ----
    int GetChar();
    void SkipSeparators();
    void SkipTerminators();
    int NextMnemonic();
    bool ReadNumber(int64_t& v);
    bool ReadInteger(int64_t& v);
    bool ReadPair(int64_t& x, int64_t& y);
    bool ParameterFollows();
    void EndInstruction();
    void RunInstructions();
    void Dispatch(int handler);

    // Starts the state as a conversion does (before the first instruction).
    void StartState();

    // ---- what the tests read ----
    MmPoint DevicePoint() const { return cur_; }
    int64_t PenX() const { return penX_; }
    int64_t PenY() const { return penY_; }
    int CurrentPen() const { return pen_; }
    const int* Widths() const { return widths_; }
    const COLORREF* Colours() const { return colours_; }
    const std::vector<int>& Dashes() const { return dashes_; }
    int64_t LineType() const { return ltType_; }
    const std::vector<PolyEntry>& PolygonBuffer() const { return poly_; }
    int64_t P1x() const { return p1x_; }
    int64_t P1y() const { return p1y_; }
    int64_t P2x() const { return p2x_; }
    int64_t P2y() const { return p2y_; }
    bool Scaling() const { return scaling_; }
    double UserToPlotterX(double x, double y) const;
    double UserToPlotterY(double x, double y) const;
    bool PageDrawn() const { return pageDrawn_; }

private:
    // ---- input ----
    void Progress();
    void SkipPcl();
    bool DeviceControl();

    // ---- pages ----
    void BeginPage();
    bool EnsurePage();  // false when the page holds as many drawing calls as it may
    void EndPage();
    void ClosePage();
    void Finish();
    void Abandon();
    void DeleteFiles();
    POINT Device(const MmPoint& p) const;
    static int DeviceLength(double mm);
    void PageMoveTo(const MmPoint& p);
    void PageLineTo(const MmPoint& p);
    void MarkDrawn() { pageDrawn_ = true; }

    // ---- state (plotter, coordinates) ----
    void PlotterToUser(double px, double py, int64_t& x, int64_t& y) const;
    void PlotterToUserRotated(double px, double py, bool rotated, int64_t& x, int64_t& y) const;
    double MapX(double x, double y, bool rotated) const;
    double MapY(double x, double y, bool rotated) const;
    MmPoint UserToMm(double x, double y) const;
    void SetP1P2(int64_t x1, int64_t y1, int64_t x2, int64_t y2);
    void SetPlotSize(int64_t length, int64_t width);
    void RecomputeScale();
    void EnterRotation();
    void LeaveRotation();
    void ResetState();
    void DefaultState();
    void DefaultLineTypes();
    int64_t LimitX() const { return rotated_ ? limitY_ : limitX_; }
    int64_t LimitY() const { return rotated_ ? limitX_ : limitY_; }
    void MovePenTo(int64_t x, int64_t y);  // pen position and device point
    void SetPenFromMm(const MmPoint& p);

    // ---- pens and line types ----
    void SelectPen(int n);
    void ApplyPenWidth(int um, int pen);
    void SetLineType(int64_t type, int64_t length, int64_t mode);
    void BuildDashes(int64_t type, double lengthUm);
    static int PenNumber(int64_t value);
    int DefaultWidthUm() const;

    // ---- drawing ----
    void MoveTo(const MmPoint& p);
    void LineTo(const MmPoint& t);
    void PlotTo(int64_t x, int64_t y);
    void PenUp() { penUp_ = true; }
    void PenDown();
    void RecordEdge(const MmPoint& a, const MmPoint& b);
    void DrawArc(int64_t cx, int64_t cy, int64_t r, int64_t sweep);
    void PolygonModeOn();
    void CloseSubpath();
    void EdgePolygon();
    void FillPolygon();
    void Wedge(bool filled);
    void Rectangle(bool relative, bool filled);
    void ArcHandler(bool relative);
    void PlotPairs();

    // ---- handlers ----
    void DoAA();
    void DoAR();
    void DoBZ();
    void DoCI();
    void DoCP();
    void DoDF();
    void DoDI();
    void DoDR();
    void DoDT();
    void DoEP();
    void DoFP();
    void DoFT();
    void DoIN();
    void DoIP();
    void DoIR();
    void DoIW();
    void DoLB();
    void DoLO();
    void DoLT();
    void DoMC();
    void DoPA();
    void DoPC();
    void DoPD();
    void DoPE();
    void DoPM();
    void DoPR();
    void DoPS();
    void DoPU();
    void DoPW();
    void DoRO();
    void DoSC();
    void DoSI();
    void DoSM();
    void DoSP();
    void DoSR();
    void DoTL();
    void DoTR();
    void DoUL();
    void DoWU();
    bool ReadEncoded(bool sevenBit, int fractionBits, double& value, bool& ended);
    void DrawLabelRun(const std::string& run, bool lineFeed, bool carriageReturn);

    // ---- the conversion ----
    std::string path_;
    HpglProgressProc progress_;
    int* penWidthsIn_;
    COLORREF* penColoursIn_;
    bool keepWidths_, keepColours_;
    bool failed_ = false;  // a page could not be written

    std::vector<uint8_t> data_;
    int64_t size_ = 0, pos_ = 0;
    int64_t progressStep_ = 0;
    int pushback_ = 0;
    bool hasPushback_ = false;
    int la_ = 0;
    char mnemonic_[3] = {};

    // Pages: the one being recorded and the files of the closed ones.
    CMetaFileDC* page_ = nullptr;
    bool pageDrawn_ = false;
    uint64_t pageRecords_ = 0;
    POINT pagePoint_{0, 0};
    bool pagePointKnown_ = false;
    std::vector<std::string> files_;
    HDC reference_ = nullptr;

    // Plotter state.
    int64_t limitX_ = kDefaultLimitX, limitY_ = kDefaultLimitY, rotLength_ = kDefaultLimitX;
    int64_t p1x_ = 0, p1y_ = 0, p2x_ = kDefaultLimitX, p2y_ = kDefaultLimitY;
    int64_t diag_ = 0;
    bool p1p2Set_ = false;
    bool scaling_ = false;
    int64_t xmin_ = 0, xmax_ = 0, ymin_ = 0, ymax_ = 0;
    double sx_ = 1, sy_ = 1;
    int64_t offX_ = 0, offY_ = 0;
    bool rotated_ = false;
    bool window_ = false;
    int64_t winX1_ = 0, winY1_ = 0, winX2_ = 0, winY2_ = 0;
    int64_t penX_ = 0, penY_ = 0;
    bool penUp_ = true;
    MmPoint cur_;
    double marker_ = 0;
    bool relative_ = false;
    int64_t tickPlus_ = 0, tickMinus_ = 0;
    int symbolChar_ = 0;

    // Pens and line types.
    int widths_[kPens] = {};
    COLORREF colours_[kPens] = {};
    COLORREF defaults_[kPens] = {};
    int pen_ = 1;
    HPEN gdiPen_ = nullptr;
    bool relativeWidth_ = false;
    int curWidthUm_ = 232;
    int64_t ltType_ = 70000, ltLength_ = 4000, ltMode_ = 0;
    std::vector<int> dashes_;
    int ltTable_[8][9] = {};

    // Polygons and fills.
    std::vector<PolyEntry> poly_;
    bool polyMode_ = false;
    size_t subpathStart_ = 0;
    int64_t fillType_ = 10000;
    int64_t fillLevel_ = 100;
    bool transparent_ = true;
    int64_t hatchSpacing_ = 0, hatchAngle_ = 0;
    bool mergeMask_ = false;

    // Labels.
    double charW_ = 2.095, charH_ = 3.5;
    double direction_ = 0;
    int terminator_ = kEtx;
    int labelOrigin_ = 1;
};

}  // namespace morvalen::hpgl
