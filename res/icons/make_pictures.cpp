// Renders the program's pictures from the picture table (res/pictures.txt)
// into a folder: one PNG per image id, named "<id>.png". A picture is an icon
// of the installed icon theme by its standard name or one of the project's own
// SVG files in res/icons; a strip of several images is rendered side by side.
// Fails when an id has no picture or its picture renders blank.
//
// usage: morvalen_make_pictures TABLE ICONS THEME OUT
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Row {
    int line = 0;
    unsigned id = 0;
    int w = 0, h = 0, count = 1;
    bool back = false;   // an opaque background colour under the pictures
    unsigned backRgb = 0;
    std::vector<std::string> pictures;
};

// "16", "40x30", "16*2", "120x110@ffffff".
bool ParseSize(const std::string& text, Row* r) {
    std::string s = text;
    if (const size_t at = s.find('@'); at != std::string::npos) {
        r->back = true;
        r->backRgb = static_cast<unsigned>(std::stoul(s.substr(at + 1), nullptr, 16));
        s = s.substr(0, at);
    }
    if (const size_t star = s.find('*'); star != std::string::npos) {
        r->count = std::stoi(s.substr(star + 1));
        s = s.substr(0, star);
    }
    if (const size_t x = s.find('x'); x != std::string::npos) {
        r->w = std::stoi(s.substr(0, x));
        r->h = std::stoi(s.substr(x + 1));
    } else {
        r->w = r->h = std::stoi(s);
    }
    return r->w > 0 && r->h > 0 && r->count > 0;
}

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) parts.push_back(part);
    return parts;
}

// The theme's file of an icon for a picture of the size: the icon drawn for
// that size, else the nearest the theme draws (its 22 pixel icons for the
// large sizes it has none of).
fs::path ThemeFile(const fs::path& theme, const std::string& name, int size) {
    static const char* const kContexts[] = {"actions", "places", "status", "devices", "mimetypes", "apps", "preferences", "categories", "emblems"};
    std::vector<int> sizes = {size};
    for (int s : size >= 22 ? std::vector<int>{32, 22, 16, 48, 64} : std::vector<int>{16, 22, 32, 48, 64})
        if (s != size) sizes.push_back(s);
    for (int s : sizes)
        for (const char* context : kContexts) {
            const fs::path p = theme / context / std::to_string(s) / (name + ".svg");
            std::error_code ec;
            if (fs::exists(p, ec)) return p;
        }
    return {};
}

// The file of one picture: "theme:NAME", "own:NAME", or "theme:NAME|own:NAME"
// (the own drawing when the theme is not installed).
fs::path PictureFile(const std::string& picture, const fs::path& icons, const fs::path& theme, int size) {
    for (const std::string& choice : Split(picture, '|')) {
        const size_t colon = choice.find(':');
        if (colon == std::string::npos) continue;
        const std::string kind = choice.substr(0, colon), name = choice.substr(colon + 1);
        if (kind == "theme") {
            if (fs::path p = ThemeFile(theme, name, size); !p.empty()) return p;
        } else if (kind == "own") {
            const fs::path p = icons / (name + ".svg");
            std::error_code ec;
            if (fs::exists(p, ec)) return p;
        }
    }
    return {};
}

bool Render(const fs::path& file, cairo_t* cr, double x, double y, double size) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(file.c_str(), &error);
    if (!handle) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), error ? error->message : "cannot be read");
        if (error) g_error_free(error);
        return false;
    }
    const RsvgRectangle viewport{x, y, size, size};
    const bool ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), error ? error->message : "cannot be drawn");
        if (error) g_error_free(error);
    }
    g_object_unref(handle);
    return ok;
}

// Whether the image at x0 of the surface shows anything: enough pixels that
// differ from its background.
bool ShowsSomething(cairo_surface_t* surface, int x0, int w, int h, const Row& r) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const uint32_t back = r.back ? (0xFF000000u | r.backRgb) : 0;
    int marked = 0;
    for (int y = 0; y < h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const uint32_t p = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x];
            marked += (p >> 24) > 16 && p != back;
        }
    return marked >= std::max(1, w * h / 100);
}

bool Make(const Row& r, const fs::path& icons, const fs::path& theme, const fs::path& out) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r.w * r.count, r.h);
    cairo_t* cr = cairo_create(surface);
    if (r.back) {
        cairo_set_source_rgb(cr, ((r.backRgb >> 16) & 0xFF) / 255.0, ((r.backRgb >> 8) & 0xFF) / 255.0, (r.backRgb & 0xFF) / 255.0);
        cairo_paint(cr);
    }
    bool ok = true;
    // A picture of a wide image is square, in its middle.
    const int size = std::min(r.w, r.h);
    for (int i = 0; i < r.count && ok; ++i) {
        const fs::path file = PictureFile(r.pictures[static_cast<size_t>(i)], icons, theme, size);
        if (file.empty()) {
            std::fprintf(stderr, "line %d: id %u: no picture for \"%s\"\n", r.line, r.id, r.pictures[static_cast<size_t>(i)].c_str());
            ok = false;
            break;
        }
        ok = Render(file, cr, i * r.w + (r.w - size) / 2, (r.h - size) / 2, size);
        if (ok && !ShowsSomething(surface, i * r.w, r.w, r.h, r)) {
            std::fprintf(stderr, "line %d: id %u: %s renders blank\n", r.line, r.id, file.c_str());
            ok = false;
        }
    }
    cairo_destroy(cr);
    const fs::path target = out / (std::to_string(r.id) + ".png");
    if (ok && cairo_surface_write_to_png(surface, target.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "%s cannot be written\n", target.c_str());
        ok = false;
    }
    cairo_surface_destroy(surface);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s TABLE ICONS THEME OUT\n", argv[0]);
        return 2;
    }
    const fs::path icons = argv[2], theme = argv[3], out = argv[4];
    std::ifstream table(argv[1]);
    if (!table) {
        std::fprintf(stderr, "%s cannot be read\n", argv[1]);
        return 1;
    }
    std::error_code ec;
    fs::create_directories(out, ec);
    bool ok = true;
    std::string line;
    int number = 0;
    while (std::getline(table, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        Row r;
        r.line = number;
        std::string size, pictures;
        if (!(in >> r.id >> size >> pictures) || !ParseSize(size, &r)) {
            std::fprintf(stderr, "line %d: not a picture row\n", number);
            ok = false;
            continue;
        }
        r.pictures = Split(pictures, ',');
        if (static_cast<int>(r.pictures.size()) != r.count) {
            std::fprintf(stderr, "line %d: id %u has %d images but %zu pictures\n", number, r.id, r.count, r.pictures.size());
            ok = false;
            continue;
        }
        ok &= Make(r, icons, theme, out);
    }
    return ok ? 0 : 1;
}
