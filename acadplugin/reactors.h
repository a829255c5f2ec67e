// The plug-in's reactors.
//
// CCheckDef, the editor reactor (made on the first drawing load, deleted at
// unload): the deferred saves are offered when a drawing's database is about
// to be destroyed and when a save of a drawing has completed, unless
// m_nNoFlush is set (the plug-in's own temporary saves); a starting command
// sets the command-active flag of the frame timer, its end, cancel or
// failure clears it.
//
// CSaveRaster, the deferred save of one edited raster image definition: at
// most one per definition, linked at the head of the application's list and
// attached to the definition as its reactor; it hears the definition discard
// its edited image (unload, erase) and is flushed by the editor reactor and
// at unload. Before an edited image is offered for saving the current
// raster, whose copy is of that image, is dropped and the view redrawn.
#pragma once

#include "platform/acadhost/aced.h"
#include "platform/acadhost/acraster.h"
#include "wintypes.h"

class CCheckDef : public AcEditorReactor2 {
public:
    CCheckDef();   // adds itself to the host's editor
    ~CCheckDef() override;
    CCheckDef(const CCheckDef&) = delete;
    CCheckDef& operator=(const CCheckDef&) = delete;
    void databaseToBeDestroyed(AcDbDatabase* db) override;
    void saveComplete(AcDbDatabase* db, const char* actualName) override;
    void commandWillStart(const char* cmd) override;
    void commandEnded(const char* cmd) override;
    void commandCancelled(const char* cmd) override;
    void commandFailed(const char* cmd) override;
    LONG m_nNoFlush = 0;
};

class CSaveRaster : public AcDbRasterImageDefTransReactor {
public:
    // The deferred save of the definition (open), made unless the list holds
    // one for its id; nullptr then.
    static CSaveRaster* Queue(CSaveRaster*& head, AcDbRasterImageDef* def);
    // Whether the list holds an entry of the id; deleted when del is set.
    // Without an id every entry is deleted, from the tail back to the head.
    static bool Search(CSaveRaster*& head, const AcDbObjectId* id, bool del);
    // Flushes every entry, the head first, until the list is empty.
    static void FlushAll(CSaveRaster*& head);

    // Offers the save of the definition's image now and deletes itself.
    void Flush();
    bool onDeleteImage(const AcDbRasterImageDef* def, const Atil::Image* image) override;
    // Offers the save of an edited image about to be discarded (the
    // definition open, the image its pixels).
    static void OfferSave(AcDbRasterImageDef* def, const Atil::Image* image);
    ~CSaveRaster() override;  // unlinks it

    CSaveRaster* m_pNext = nullptr;
    CSaveRaster* m_pPrev = nullptr;
    AcDbObjectId m_id;
    bool m_bCalledByFlush = false;

private:
    explicit CSaveRaster(CSaveRaster*& head) : m_head(head) {}
    CSaveRaster*& m_head;
};
