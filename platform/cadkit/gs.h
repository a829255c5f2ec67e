// The renderer of the CAD-exchange library: graphics modules, devices with
// views and cameras, the drawing context that a host derives from, and the
// layout set-up. Output is GDI calls on the device context given as the
// device's "WindowHDC" property (a screen, memory, metafile or printer DC).
//
// A view looks along -z at its target; its field (width, height) is the part
// of the drawing that fills the device's rectangle, fitted at one scale into
// the rectangle's aspect. Roll turns the view about its viewing direction.
// The device fills its rectangle with the background colour just before the
// first primitive it draws, so nothing is painted for an empty picture.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/cadkit/cadkit.h"
#include "wintypes.h"

class ImgPage;
class OdShxFont;
class OdPsPlotStyleTable;

// --- drawing context ----------------------------------------------------------

struct OdPsPlotStyleData {
    double lineWeight = -1;      // millimetres; -1 by object
    bool colorOverride = false;  // color replaces the entity's colour
    COLORREF color = 0;
};

enum class OdPlotStyleType { None, ByColor, Named };

// The reduced copies of one image's pixels that the renderer keeps for a host
// (a 1-bit image stretched onto the device at one size, each row made when it
// is first painted); what a copy holds is the renderer's own.
class OdGiImageReductions {
public:
    struct Copy;
    OdGiImageReductions();
    ~OdGiImageReductions();
    OdGiImageReductions(const OdGiImageReductions&) = delete;
    OdGiImageReductions& operator=(const OdGiImageReductions&) = delete;
    // The most recently used first; at most a few sizes are kept.
    std::vector<std::unique_ptr<Copy>> copies;
};

class OdGiContextForDbDatabase {
public:
    virtual ~OdGiContextForDbDatabase() = default;
    void setDatabase(OdDbDatabasePtr db) { m_db = std::move(db); }
    OdDbDatabase* database() const { return m_db.get(); }
    const OdDbDatabasePtr& databasePtr() const { return m_db; }
    void enableGsModel(bool on) { m_gsModel = on; }

    // Called before each top-level entity is drawn; may throw OdError to stop.
    virtual void openDrawable(size_t index) {}
    virtual OdPlotStyleType plotStyleType() const { return OdPlotStyleType::None; }
    // Plot style of an ACI colour (the pen number) and of a named style.
    virtual void plotStyle(int penNumber, OdPsPlotStyleData& data) const {}
    virtual void plotStyle(const std::string& name, OdPsPlotStyleData& data) const {}
    virtual void setPaletteBackground(COLORREF colour) {}
    // A further query the hosts answer false: drawing zero-normal texts.
    virtual bool isZeroTextNormals() const { return false; }
    // The path of a file the drawing refers to (fonts, images, references),
    // empty when none; the host's search.
    virtual std::string findFileForDrawing(const std::string& name, int hint) { return {}; }
    // The pixels of an image definition (an IMAGE's imageDef) that the host
    // holds in memory, painted in place of its file: true when the host
    // answers for the definition, page then its pixels or null when it holds
    // none (the image shows its frame); false: the file is read. The page
    // stays valid until the update ends.
    virtual bool imagePixels(const std::string& imageDef, const ImgPage*& page) { return false; }
    // Where the renderer may keep reduced copies of a definition's pixels
    // from one paint to the next (null: it keeps none). The host hands out
    // the same store while the pixels stay as they are, and a new one once
    // they changed.
    virtual OdGiImageReductions* imageReductions(const std::string& imageDef) { return nullptr; }

private:
    OdDbDatabasePtr m_db;
    bool m_gsModel = false;
};

// --- views and devices ----------------------------------------------------------

class OdGsDevice;
struct OdGsPointBounds;

class OdGsView {
public:
    enum RenderMode { k2DOptimized = 0, kWireframe = 1, kHiddenLine = 2, kFlatShaded = 3, kGouraudShaded = 4 };

    OdGePoint3d position() const { return m_position; }
    OdGePoint3d target() const { return m_target; }
    OdGePoint3d upVector() const { return m_up; }
    double fieldWidth() const { return m_fieldWidth; }
    double fieldHeight() const { return m_fieldHeight; }
    bool isPerspective() const { return m_perspective; }
    RenderMode mode() const { return m_mode; }
    void setMode(RenderMode m) { m_mode = m; }

    void setView(const OdGePoint3d& position, const OdGePoint3d& target, const OdGePoint3d& up, double fieldWidth,
                 double fieldHeight, bool perspective = false);
    // Moves camera and target by the vector (in the view's own axes).
    void dolly(double dx, double dy, double dz);
    // Narrows the field by the factor (2: things look twice as large).
    void zoom(double factor);
    // Turns the up vector about the viewing direction.
    void roll(double radians);
    // Turns the camera about its target: by xAngle about the view's
    // horizontal axis (the camera rises for a positive angle), then by yAngle
    // about its vertical axis (it goes right); the up vector turns along.
    void orbit(double xAngle, double yAngle);
    // The camera looks other than straight down the z axis: a 2D device
    // draws it as a parallel projection.
    bool is3d() const;
    // Eye coordinates (relative to the target) to the device's rectangle.
    OdGeMatrix2d eyeToDevice() const;
    void setLineweightToDcScale(double scale) { m_lineweightScale = scale; }
    double lineweightToDcScale() const { return m_lineweightScale; }
    void setViewportBorderVisibility(bool on) { m_border = on; }

    // Extents of what the view shows, in eye coordinates (x right, y up,
    // origin at the target, z towards the camera); false when it shows nothing.
    bool viewExtents(OdGeExtents3d& ext) const;
    // Eye coordinates to world coordinates.
    OdGeMatrix2d eyeToWorld() const;
    // World to device of the device's current rectangle.
    OdGeMatrix2d worldToDevice() const;

private:
    friend class OdGsDevice;
    friend class OdDbGsManager;
    OdGsDevice* m_device = nullptr;
    int m_block = -1;          // block shown: model space, or the layout's paper block
    bool m_paper = false;
    OdGePoint3d m_position{0, 0, 1}, m_target{0, 0, 0}, m_up{0, 1, 0};
    double m_fieldWidth = 1, m_fieldHeight = 1;
    bool m_perspective = false;
    RenderMode m_mode = k2DOptimized;
    double m_lineweightScale = 0;
    bool m_border = true;
};

class OdGsDevice {
public:
    virtual ~OdGsDevice() = default;
    // "DoubleBufferEnabled", "EnableSoftwareHLR" (booleans) and "WindowHDC"
    // (the device context, a full pointer).
    void setBoolProperty(const std::string& name, bool value) { m_bools[name] = value; }
    bool boolProperty(const std::string& name) const;
    void setWindowHDC(HDC dc) { m_hdc = dc; }
    HDC windowHDC() const { return m_hdc; }

    void setLogicalPalette(const COLORREF* colours, int count);
    void setBackgroundColor(COLORREF c) { m_background = c; }
    COLORREF backgroundColor() const { return m_background; }
    const std::vector<COLORREF>& palette() const { return m_palette; }
    // The device rectangle in the window DC's coordinates (y down).
    void onSize(const RECT& r) { m_rect = r; }
    const RECT& rect() const { return m_rect; }
    int numViews() const { return int(m_views.size()); }
    OdGsView* viewAt(int i) { return i >= 0 && size_t(i) < m_views.size() ? m_views[size_t(i)].get() : nullptr; }
    // Draws every view into the window DC. OdError from the context's
    // openDrawable passes through. An OpenGL device draws view 0 in 3D
    // through OpenGL off screen; OdError when OpenGL fails.
    void update();
    // The tile generator of an OpenGL device: the part tile (device pixels
    // of the device rectangle, y down from its top) of view 0's picture as
    // 24-bit rows, bottom row first, each padded to 4 bytes. OdError when
    // OpenGL fails.
    void renderTile(const RECT& tile, std::vector<unsigned char>& bgr);
    // As a 2D update that draws nothing: the rectangle holding every point of
    // the lines and fills (shape-font texts included) that update would draw
    // into the window DC, which is asked for its resolution only (it may be
    // null). Texts in TrueType faces, images and pictures that can be read
    // give no points. False when there is none. OdError from the context's
    // openDrawable passes through.
    bool updatePointBounds(RECT& bounds);
    void invalidate() {}
    bool isOpenGL() const { return m_openGL; }
    // Number of update calls (tests watch it to see whether a picture was cached).
    static long long updateCount();

private:
    friend class OdGsModule;
    friend class OdDbGsManager;
    friend class OdGsView;
    // Walks every view with the 2D renderer; without gather it draws.
    void walkViews(OdGsPointBounds* gather);
    std::map<std::string, bool> m_bools;
    HDC m_hdc = nullptr;
    std::vector<COLORREF> m_palette;
    COLORREF m_background = 0xFFFFFF;
    RECT m_rect{0, 0, 1, 1};
    std::vector<std::unique_ptr<OdGsView>> m_views;
    OdGiContextForDbDatabase* m_context = nullptr;
    bool m_openGL = false;
};

using OdGsDevicePtr = std::shared_ptr<OdGsDevice>;

// A camera of a 3D view.
struct OdGsCamera {
    OdGePoint3d position{0, 0, 1}, target, up{0, 1, 0};
    double fieldWidth = 1, fieldHeight = 1;
    bool perspective = false;
};

// The block drawn through the camera in a render mode (OdGsView::RenderMode)
// by OpenGL off screen: of a full picture of fullWidth x fullHeight pixels the
// part tile (y down from the top) as 24-bit rows, bottom row first, padded to
// 4 bytes. False with the error text when OpenGL cannot be used.
bool odGlRender(const OdDbDatabase& db, int block, const OdGsCamera& camera, int mode,
                const std::vector<COLORREF>& palette, COLORREF background, int fullWidth, int fullHeight,
                const RECT& tile, std::vector<unsigned char>& bgr, std::string& error);

class OdGsModule {
public:
    explicit OdGsModule(bool openGL) : m_openGL(openGL) {}
    bool isOpenGL() const { return m_openGL; }
    OdGsDevicePtr createDevice() const;
    OdGsDevicePtr createBitmapDevice() const;

private:
    bool m_openGL;
};

class OdDbGsManager {
public:
    // The layout device for the database's current layout: one view of model
    // space through the "*ACTIVE" viewport, or of a paper layout's block, in
    // which its viewports show model space. Null without a database.
    static OdGsDevicePtr setupActiveLayoutViews(const OdGsDevicePtr& device, OdGiContextForDbDatabase* context);
};

// The camera of a viewport record on a view: the plan view about its centre,
// or its target seen from target + direction; its render mode.
void odViewportCamera(const OdDbViewport& vp, OdGsView& view);

// The extents of a world box seen from a camera, in its eye coordinates.
OdGeExtents3d odViewExtents(const OdGeExtents3d& box, const OdGePoint3d& position, const OdGePoint3d& target,
                            const OdGePoint3d& up);

// The 256-colour palettes: index 7 is black on the light palette (white
// background) and white on the dark one.
const COLORREF* odcmAcadLightPalette();
const COLORREF* odcmAcadDarkPalette();

// Fonts of the renderer: compiled shape files by path, loaded once each.
// Returns null when the file is no shape font.
std::shared_ptr<OdShxFont> odLoadShxFont(const std::string& path);
void odClearFontCache();
