/*
 * Connects the vector database to the vectoriser: corner search and vector creation are passed
 * straight on, and the settings' layers are turned into a list of rules. The one static object
 * holds no state, and the database gets its address by RegisterVdbVectorizer.
 */
#include "vectorize/vectorizer.h"

#include "common/tmemfile.h"
#include "vector/vdbservices.h"
#include "vectorize/corners.h"
#include "vectorize/tracesettings.h"

namespace {

class CVectorizer : public IVdbVectorizer {
public:
    int SearchCorners(CMemFile* traced, CTMemFile* scratch, CVSettings* settings) override {
        // The leading :: picks the free function; without it the method would call itself.
        return ::SearchCorners(traced, scratch, settings);
    }
    int CreateVectors(CQZVdb* vdb, CTMemFile* scratch, CVSettings* settings,
                      const std::vector<VdbLayerRecord>* records, int rasterHeight, int rasterWidth) override {
        return ::CreateVectors(vdb, scratch, settings, records, rasterHeight, rasterWidth);
    }
    BOOL GetLayerRules(CVSettings* settings, std::vector<VdbLayerRule>& rules) override {
        // Cleared before the check, so a FALSE return leaves no old rules behind.
        rules.clear();
        if (!settings || !settings->laysep) return FALSE;
        for (const auto& [name, rule] : settings->GetLayersByUpto())
            rules.push_back(VdbLayerRule{name, rule.upto, rule.width, COLORREF(rule.color)});
        return TRUE;
    }
};

CVectorizer g_vectorizer;

}  // namespace

void RegisterVdbVectorizer() { SetVdbVectorizer(&g_vectorizer); }
