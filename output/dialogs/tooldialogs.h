// The measuring and text dialogs behind the view tools' dialog interface.
#pragma once

// Registers CDArea, CDLength and CDTexting as the view tools' dialogs.
void RegisterToolDialogs();
