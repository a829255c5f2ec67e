// Shared pieces of the glyphkit tests: a host with a profile in memory that
// records the messages shown (registered while it lives), and the training
// set drawn from the test font.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/glyphkit/glyphfont.h"
#include "glyphkit/config/glyphhost.h"
#include "glyphkit/net/net.h"

namespace glyphtest {

class TestHost : public IGlyphkitHost {
public:
    int GetProfileInt(LPCTSTR section, LPCTSTR entry, int def) override {
        auto it = profile.find(std::string(section) + "\\" + entry);
        return it == profile.end() ? def : it->second;
    }
    BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) override {
        profile[std::string(section) + "\\" + entry] = value;
        return TRUE;
    }
    void ShowMessage(LPCTSTR text) override { messages.emplace_back(text); }

    std::map<std::string, int> profile;
    std::vector<std::string> messages;

private:
    ScopedGlyphkitHost m_registered{this};
};

struct Sample {
    int code;
    glyphfont::Image image;
};

// Every glyph of the font in every training style, and the held-out forms.
inline std::vector<Sample> TrainingSet() {
    std::vector<Sample> set;
    for (const auto& style : glyphfont::TrainingStyles())
        for (const auto& g : glyphfont::Font()) set.push_back({g.code, glyphfont::Draw(g, style)});
    return set;
}

inline std::vector<Sample> HeldOutSet() {
    std::vector<Sample> set;
    for (const auto& style : glyphfont::TrainingStyles())
        for (const auto& g : glyphfont::Font()) set.push_back({g.code, glyphfont::Draw(g, glyphfont::HeldOut(style))});
    return set;
}

// The class codes of an example, passed where the net takes a CArray.
struct Codes {
    Codes(std::initializer_list<int> codes) {
        for (int c : codes) array.Add(c);
    }
    operator const CArray<int, int>&() const { return array; }
    CArray<int, int> array;
};

// A net of the type trained on the training set; null when training did not finish.
inline std::unique_ptr<CNet> TrainedNet(int type) {
    const auto set = TrainingSet();
    auto net = std::make_unique<CNet>(int(set.size()), int(glyphfont::Font().size()), type);
    if (!net->IsValid()) return nullptr;
    for (const auto& s : set)
        if (!net->AddExample(s.image.Raw().data(), glyphfont::kShape, Codes({s.code}), 0)) return nullptr;
    if (net->Train(nullptr, nullptr) != 1) return nullptr;
    return net;
}

}  // namespace glyphtest
