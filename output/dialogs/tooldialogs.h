// The measuring and text dialogs behind the view tools' dialog interface.
#pragma once

// Registers CDArea, CDLength, CDTexting and the scale tool's CDSetScale and
// CDScale (with the templates of the raster operation dialogs) as the view
// tools' dialogs, and CDFillColor, CDSelectFormat, DRasterize, CDScale and the layer sheet as those of the
// view's edit commands.
void RegisterToolDialogs();
