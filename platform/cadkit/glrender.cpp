// The OpenGL side of the renderer: a block drawn with every z through a 3D
// camera into an off-screen frame buffer, and read back as 24-bit rows.
//
// The context is made once a process (glcontext.h); each render draws into
// a frame buffer object of the requested size. Render modes:
// - 2D optimised and wire frame: every edge, no depth test;
// - hidden lines: faces fill the depth buffer in the background colour,
//   pushed back a little, and only the edges (of curves and faces) in front
//   of them are drawn;
// - flat and smooth shading: faces filled in their colour, lit from the
//   camera, with their edges drawn over them.
// Texts are not drawn in 3D.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/cadkit/cadgeom.h"
#include "platform/cadkit/glcontext.h"
#include "platform/cadkit/gs.h"

namespace {

struct V3 {
    double x = 0, y = 0, z = 0;
};
V3 operator-(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 unit(V3 v) {
    double l = std::sqrt(dot(v, v));
    return l > 0 ? V3{v.x / l, v.y / l, v.z / l} : V3{0, 0, 1};
}
V3 v3(const OdGePoint3d& p) { return {p.x, p.y, p.z}; }

// The process's context, made at the first render; none (with the reason)
// when OpenGL cannot be had.
struct GlContext {
    OdGlContext gl;
    std::string error;
};

GlContext& context() {
    static GlContext c;
    static std::once_flag once;
    std::call_once(once, [] { odGlCreateContext(c.gl, c.error); });
    return c;
}

// The lines and faces of a block in world coordinates with their colours.
class Collector : public OdGiSink {
public:
    Collector(const std::vector<COLORREF>& palette) : m_palette(palette) {}
    struct Strip {
        std::vector<V3> pts;
        COLORREF colour;
    };
    struct Face {
        std::vector<V3> pts;
        COLORREF colour;
    };
    std::vector<Strip> lines;
    std::vector<Face> faces;

    void traits(const OdGiTraits& t) override {
        if (t.trueColor >= 0) m_colour = RGB((t.trueColor >> 16) & 255, (t.trueColor >> 8) & 255, t.trueColor & 255);
        else m_colour = t.color >= 1 && size_t(t.color) < m_palette.size() ? m_palette[size_t(t.color)] : 0;
    }
    void polyline(const std::vector<OdGePoint3d>& pts, bool closed) override {
        Strip s{{}, m_colour};
        for (const auto& p : pts) s.pts.push_back(v3(p));
        if (closed && !pts.empty()) s.pts.push_back(v3(pts.front()));
        if (s.pts.size() >= 2) lines.push_back(std::move(s));
    }
    void fill(const std::vector<std::vector<OdGePoint3d>>& loops) override {
        for (const auto& l : loops) face(l);
    }
    void face(const std::vector<OdGePoint3d>& pts) override {
        Face f{{}, m_colour};
        for (const auto& p : pts) f.pts.push_back(v3(p));
        if (f.pts.size() >= 3) faces.push_back(std::move(f));
    }
    void text(const OdGiText&) override {}

private:
    const std::vector<COLORREF>& m_palette;
    COLORREF m_colour = 0;
};

void colour(COLORREF c) { glColor3ub(GLubyte(GetRValue(c)), GLubyte(GetGValue(c)), GLubyte(GetBValue(c))); }

void drawFaces(const Collector& c, bool lit, const V3& towardsCamera, const COLORREF* only) {
    for (const auto& f : c.faces) {
        V3 n = unit(cross(f.pts[1] - f.pts[0], f.pts[2] - f.pts[0]));
        if (dot(n, towardsCamera) < 0) n = {-n.x, -n.y, -n.z};
        if (lit) glNormal3d(n.x, n.y, n.z);
        colour(only ? *only : f.colour);
        glBegin(GL_POLYGON);
        for (const auto& p : f.pts) glVertex3d(p.x, p.y, p.z);
        glEnd();
    }
}

void vertices(GLenum mode, const std::vector<V3>& pts, COLORREF c) {
    colour(c);
    glBegin(mode);
    for (const auto& p : pts) glVertex3d(p.x, p.y, p.z);
    glEnd();
}

void drawLines(const Collector& c) {
    for (const auto& s : c.lines) vertices(GL_LINE_STRIP, s.pts, s.colour);
}

void drawOutlines(const Collector& c) {
    for (const auto& f : c.faces) vertices(GL_LINE_LOOP, f.pts, f.colour);
}

}  // namespace

bool odGlRender(const OdDbDatabase& db, int block, const OdGsCamera& cam, int mode, const std::vector<COLORREF>& palette,
                COLORREF background, int fullWidth, int fullHeight, const RECT& tile, std::vector<unsigned char>& bgr,
                std::string& error) {
    bgr.clear();
    const int w = tile.right - tile.left, h = tile.bottom - tile.top;
    if (w <= 0 || h <= 0 || fullWidth <= 0 || fullHeight <= 0 || w > 16384 || h > 16384) return false;
    GlContext& gl = context();
    if (!odGlMakeCurrent(gl.gl)) {
        error = gl.error.empty() ? "Can't create OpenGL device" : gl.error;
        return false;
    }
    GLuint fbo = 0, colourBuffer = 0, depthBuffer = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &colourBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, colourBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourBuffer);
    glGenRenderbuffers(1, &depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok) {
        Collector c(palette);
        odWalkBlock(db, block, OdGeMatrix2d{}, c);
        // The tile's part of the full image: the full viewport shifted; GL's
        // y runs upwards, the tile's downwards from the top.
        glViewport(-tile.left, tile.bottom - fullHeight, fullWidth, fullHeight);
        glClearColor(GetRValue(background) / 255.f, GetGValue(background) / 255.f, GetBValue(background) / 255.f, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        V3 eye = v3(cam.position), target = v3(cam.target);
        V3 back = unit(eye - target);
        V3 right = unit(cross(v3(cam.up), back));
        if (dot(right, right) == 0 || std::isnan(right.x)) right = {1, 0, 0};
        V3 up = cross(back, right);
        // The field fitted into the image at its own aspect.
        double fw = cam.fieldWidth > 0 ? cam.fieldWidth : 1, fh = cam.fieldHeight > 0 ? cam.fieldHeight : 1;
        double aspect = double(fullWidth) / fullHeight;
        if (fw / fh < aspect) fw = fh * aspect;
        else fh = fw / aspect;
        // Depth range: the model's extents as seen from the camera.
        OdGeExtents3d ext = db.blockExtents(block);
        double nearest = 1e300, farthest = -1e300;
        if (ext.isValid())
            for (double x : {ext.min.x, ext.max.x})
                for (double y : {ext.min.y, ext.max.y})
                    for (double z : {ext.min.z, ext.max.z}) {
                        double d = dot(V3{x, y, z} - eye, V3{-back.x, -back.y, -back.z});
                        nearest = std::min(nearest, d), farthest = std::max(farthest, d);
                    }
        if (!(nearest <= farthest)) nearest = -1, farthest = 1;
        double depth = std::max(farthest - nearest, 1e-6);
        // The planes lie a little outside the model, by more than the
        // library's single precision tells apart (a flat drawing seen head on
        // has no depth at all).
        const double margin = std::max(depth * 0.01, (std::fabs(nearest) + std::fabs(farthest)) * 1e-4 + 1e-6);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        double distance = std::sqrt(dot(eye - target, eye - target));
        if (cam.perspective && distance > 0) {
            double n = std::max(nearest - margin, distance * 1e-3);
            double f = std::max(farthest + margin, n * (1 + 1e-3));
            glFrustum(-fw / 2 * n / distance, fw / 2 * n / distance, -fh / 2 * n / distance, fh / 2 * n / distance, n, f);
        } else {
            glOrtho(-fw / 2, fw / 2, -fh / 2, fh / 2, nearest - margin, farthest + margin);
        }
        glMatrixMode(GL_MODELVIEW);
        const double view[16] = {right.x, up.x, back.x, 0, right.y, up.y, back.y, 0, right.z, up.z, back.z, 0,
                                 -dot(right, eye), -dot(up, eye), -dot(back, eye), 1};
        glLoadMatrixd(view);
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glLineWidth(1);
        if (mode == OdGsView::kHiddenLine) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(1, 1);
            drawFaces(c, false, back, &background);
            glDisable(GL_POLYGON_OFFSET_FILL);
            drawLines(c);
            drawOutlines(c);
        } else if (mode == OdGsView::kFlatShaded || mode == OdGsView::kGouraudShaded) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            glShadeModel(mode == OdGsView::kFlatShaded ? GL_FLAT : GL_SMOOTH);
            glEnable(GL_LIGHTING);
            glEnable(GL_LIGHT0);
            glEnable(GL_COLOR_MATERIAL);
            glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
            glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
            const GLfloat light[4] = {GLfloat(back.x), GLfloat(back.y), GLfloat(back.z), 0};
            glLightfv(GL_LIGHT0, GL_POSITION, light);
            const GLfloat ambient[4] = {0.35f, 0.35f, 0.35f, 1};
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(1, 1);
            drawFaces(c, true, back, nullptr);
            glDisable(GL_POLYGON_OFFSET_FILL);
            glDisable(GL_LIGHTING);
            drawLines(c);
        } else {
            glDisable(GL_DEPTH_TEST);
            drawLines(c);
            drawOutlines(c);
        }
        glFinish();
        const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
        std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        ok = glGetError() == GL_NO_ERROR;
        if (ok) {
            // GL's rows are bottom-up already, as the DIB's.
            bgr.assign(stride * size_t(h), 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const unsigned char* s = rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
                    unsigned char* d = bgr.data() + size_t(y) * stride + size_t(x) * 3;
                    d[0] = s[2], d[1] = s[1], d[2] = s[0];
                }
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &colourBuffer);
    glDeleteRenderbuffers(1, &depthBuffer);
    glDeleteFramebuffers(1, &fbo);
    odGlMakeCurrent(gl.gl, true);
    if (!ok) error = "Error during 3D-rendering";
    return ok;
}
