// The raster adjustment tools that work with a three-point control over the
// view: a centre C and the ends A and B of two arms, dragged by their
// handles or as a whole.
//
// CRasRotateTool (12) turns the raster by the signed angle from the first
// arm to the second (CRotFri, which draws the angle as an arc and shows it
// in a balloon); the control belongs to the view and survives a detour
// through the zoom tool. CRasCallibrate (41) resizes the raster so that the
// arms, laid on two known distances, come out at the true lengths typed
// into the edit boxes at their middles.
#pragma once

#include <memory>

#include "afxwin.h"
#include "view/tools/adjusttips.h"
#include "view/tools/cursors.h"
#include "view/tools/tool.h"

class CEdit;
class CTRaster;
class CTGraph;

constexpr int kToolRasRotate = 12, kToolRasCalibrate = 41;
// The commands the controls add to the context menu.
constexpr UINT kCmdStartRotation = 32813, kCmdStartCalibration = 33068;
// The calibration edit boxes: first arm, second arm.
constexpr UINT kIdFirstArmBox = 33066, kIdSecondArmBox = 33065;
// The cursor icons (shape 1 over the body, 2 elsewhere).
constexpr UINT kIconArmBody = 471, kIconArmOther = 472;
// The view's rotation mode while the rotation control is up.
constexpr int kRotModeFree = 151;

// The hit parts of the control.
enum : int { kArmNone = 0, kArmBody = 1, kArmCentre = 2, kArmFirst = 3, kArmSecond = 4 };

// The control: points in world units, handled in device pixels of the view.
class CArmControl : public CObject {
    DECLARE_DYNAMIC(CArmControl)
public:
    ~CArmControl() override;

    // Puts the points and updates what follows from them (as after a drag).
    void SetPoints(CPoint c, CPoint a, CPoint b);
    // The part under the device point (kArm*).
    int HitTest(CPoint device) const;
    // The bounding box of the points inflated by the margin (device pixels)
    // united with the square of half the shorter arm + 1 around C (world).
    CRect GetBoundRect() const;

    // The drag of a part; the tool gives the looking glass and snapping.
    BOOL OnLButtonDown(CTool* tool, int x, int y, UINT flags);
    BOOL OnMouseMove(CTool* tool, int x, int y, UINT flags);
    BOOL OnLButtonUp(CTool* tool, int x, int y, UINT flags);
    // The resting control into dc (a repaint), with the tips moved.
    void Draw(CDC* dc);
    void RelayEvent(const MSG* msg);
    // The tool's cursor in the shape the last move chose.
    void SetToolCursor(CTool* tool) const;

    CPoint m_ptC, m_ptA, m_ptB; // world units
    int m_nCursorShape = 2;
    int m_nHitPart = kArmNone;
    // The drag, world units (null between drags).
    struct CDrag {
        CPoint start, end;
    };
    std::unique_ptr<CDrag> m_pDrag;
    CAdjustTips m_tips, m_balloon;
    CRect m_rcHover; // device pixels

protected:
    CArmControl(CQentXPView* view, COLORREF rest, int margin);
    // Creates the handle tips (tools 10, 11, 12) and the balloon.
    void CreateTips(const CString& balloonText);
    // What a finished drag changes besides the points.
    virtual void AfterDrag() {}
    // Whether the second arm is shown.
    virtual BOOL ShowsSecondArm() const { return TRUE; }
    // What the resting control draws besides mark and arms (device points).
    virtual void DrawMore(CDC& dc, CPoint c, CPoint a, CPoint b) {}
    // The shape drawn for the drag feedback (XOR) and at rest.
    void DrawShape(CDC& dc, CPoint c, CPoint a, CPoint b, BOOL rest);
    void DrawFeedback();
    CPoint Device(CPoint world) const;
    const CTGraph* Graph() const;

    CQentXPView* m_pView;
    COLORREF m_crRest;
    int m_nMargin; // device pixels around the points
};

// The signed smallest angle turning the direction a1 onto a2 (radians).
double SignedArmAngle(double a1, double a2);

class CRotFri : public CArmControl {
    DECLARE_DYNAMIC(CRotFri)
public:
    // The initial control on the view's client area, drawn at once.
    explicit CRotFri(CQentXPView* view);
    // The angle from the first arm to the second (radians, -pi..pi).
    double GetRotation() const;
    BOOL IsNegative() const { return m_bNegative; }
    // "Start the rotation" and a separator on top.
    void OnContextMenu(CMenu* menu);
    // The balloon's text for the current angle.
    CString AngleText() const;

protected:
    void AfterDrag() override;
    void DrawMore(CDC& dc, CPoint c, CPoint a, CPoint b) override;

    int m_bNegative = 0;
};

class CRasRotateTool : public CTool {
    DECLARE_DYNCREATE(CRasRotateTool)
public:
    CRasRotateTool();
    // FALSE when the raster cannot be edited; takes over a control left for
    // the zoom tool, else makes one.
    BOOL Begin(CQentXPView* view) override;
    // For the zoom tool the control stays; any other tool removes it.
    void End(CQentXPView* view, int* next) override;
    int GetToolId() override { return kToolRasRotate; }
    void SetToolCursor() override;
    BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnContextMenu(CQentXPView* view, int x, int y, UINT flags, CMenu* menu) override;
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnProperties(CQentXPView*) override { return FALSE; }
    BOOL RelayEvent(MSG* msg) override;

    CRotFri* GetControl() const;

private:
    CQentXPView* m_pOwner = nullptr;
};

// The view's rotation control, when one is up.
CRotFri* RotationControlOf(CQentXPView* view);
// "Start the rotation": one undo record of the raster, the control removed,
// tool 0, the raster turned. FALSE when nothing was turned.
BOOL StartRotation(CQentXPView* view);

// The calibration's change of the raster: one undo record of the whole page,
// then the page resampled to the size (only the record when it is the page's
// size). FALSE when the raster could not be resized.
BOOL CalibrateRaster(CTRaster* raster, CSize size);
// The raster size for the factors: each side times its factor, rounded, at
// least 1 pixel.
CSize CalibratedSize(CSize size, double fx, double fy);

// The cross of the calibration tool.
class CCalibCross : public CArmControl {
public:
    CCalibCross(CQentXPView* view, class CRasCallibrate* tool);
    // The handle tips, the tips of the two boxes and the result balloon.
    void CreateTipsFor(const CString& firstBox, const CString& secondBox);
    BOOL m_bSimple = FALSE;

protected:
    void AfterDrag() override;
    BOOL ShowsSecondArm() const override { return !m_bSimple; }
    void DrawMore(CDC& dc, CPoint c, CPoint a, CPoint b) override;

    class CRasCallibrate* m_pTool;
};

class CRasCallibrate : public CTool {
    DECLARE_DYNCREATE(CRasCallibrate)
public:
    CRasCallibrate();
    ~CRasCallibrate() override;
    // The cross, the boxes and the tips; the calibration dialog unless the
    // work comes back from the zoom tool. FALSE on Cancel or when the raster
    // cannot be edited.
    BOOL Begin(CQentXPView* view) override;
    void End(CQentXPView* view, int* next) override;
    int GetToolId() override { return kToolRasCalibrate; }
    void SetToolCursor() override;
    BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnContextMenu(CQentXPView* view, int x, int y, UINT flags, CMenu* menu) override;
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnProperties(CQentXPView*) override { return FALSE; }
    void OnDraw(CDC* dc, CQentXPView* view) override;
    BOOL RelayEvent(MSG* msg) override;

    // The box of the arm (0 first, 1 second) was left: its text is read as
    // the true length in the chosen unit. A length not above 0 is refused
    // and the box shows the old value again.
    void ReadLength(int arm);
    // The factors and the balloon text from the arms and the true lengths.
    void ComputeResult();
    // One undo record of the raster, then the raster resampled to the new
    // size. FALSE when the raster could not be resized.
    BOOL RunCalibration(CQentXPView* view);

    // The text a box shows for a true length in world units.
    CString LengthText(int worldLength) const;
    double GetFactorX() const { return m_dFx; }
    double GetFactorY() const { return m_dFy; }
    CSize GetNewSize() const { return m_szNew; }
    BOOL IsSimple() const { return m_pCross && m_pCross->m_bSimple; }
    CCalibCross* GetCross() const { return m_pCross.get(); }
    CEdit* GetBox(int arm) const { return arm ? m_pSecondBox.get() : m_pFirstBox.get(); }
    // The true lengths in world units (0 first arm, 1 second).
    int GetTrueLength(int arm) const { return arm ? m_nTrueSecond : m_nTrueFirst; }

private:
    friend class CCalibCross;
    double PageScale() const;
    int Unit() const;

    CQentXPView* m_pOwner = nullptr;
    std::unique_ptr<CCalibCross> m_pCross;
    std::unique_ptr<CEdit> m_pFirstBox, m_pSecondBox;
    std::unique_ptr<CFont> m_pBoxFont;
    double m_dTypedFirst = 0, m_dTypedSecond = 0; // chosen unit
    int m_nTrueSecond = 0, m_nTrueFirst = 0;      // world units
    double m_dFx = 1, m_dFy = 1;
    CSize m_szNew;
    // What a hand-over carries when the cross is not made.
    CPoint m_ptKeptC, m_ptKeptA, m_ptKeptB;
    BOOL m_bKeptSimple = FALSE;
    BOOL m_bKept = FALSE;
};
