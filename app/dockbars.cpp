/*
 * Defines the runtime class information of two docking bar classes.
 */
#include "app/dockbars.h"

IMPLEMENT_DYNAMIC(CMySymbolBar, CBCGPDockingControlBar)
IMPLEMENT_DYNAMIC(CMyPaperBar, CBCGPDockingControlBar)
