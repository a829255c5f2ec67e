// A program of another maker for the drop tests: a window titled
// "Drop source" at (40, 40), 160 x 120, that starts dragging the file named
// on its command line (as text/uri-list, the desktop's way) when the left
// button goes down in it. It ends when it is closed or killed.
#include <wx/dnd.h>
#include <wx/wx.h>

namespace {

class SourceFrame : public wxFrame {
public:
    explicit SourceFrame(const wxString& file)
        : wxFrame(nullptr, wxID_ANY, "Drop source", wxPoint(40, 40), wxDefaultSize), file_(file) {
        SetClientSize(160, 120);
        auto* panel = new wxPanel(this);
        panel->SetBackgroundColour(*wxBLUE);
        panel->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
            wxFileDataObject data;
            data.AddFile(file_);
            wxDropSource source(data, this);
            source.DoDragDrop(wxDrag_CopyOnly);
        });
    }

private:
    wxString file_;
};

class SourceApp : public wxApp {
public:
    bool OnInit() override {
        if (argc != 2) return false;
        (new SourceFrame(argv[1]))->Show();
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP(SourceApp);
