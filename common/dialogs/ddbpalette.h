// A logical palette of 256 entries from the colour table of a paletted image
// resource (the resource table keeps images as PNG files); entries the image
// lacks are black, and an image without a colour table gives an all-black
// palette. Version 0x300, flags 0.
#pragma once

#include "afxwin.h"

class CDDBPalette : public CPalette {
public:
    CDDBPalette(UINT nIDResource, HINSTANCE hInstance = nullptr);
    // TRUE when the resource was found and read.
    BOOL IsLoaded() const { return m_bLoaded; }

private:
    BOOL m_bLoaded = FALSE;
};
