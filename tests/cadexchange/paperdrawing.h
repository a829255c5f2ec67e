// A DXF drawing with a paper layout: the same line from (0, 0) to (100, 40)
// in the model and in the paper layout "Layout1".
#pragma once

#include <string>

#include "cadexchange/tdwg.h"

inline void WritePaperDrawing(const std::string& path) {
    OdDbHostAppServices services;
    OdDbDatabasePtr db = services.createDatabase(true);
    OdDbEntity l;
    l.type = OdDbType::Line;
    l.points = {{0, 0, 0}, {100, 40, 0}};
    db->blocks[size_t(db->layouts[0].block)].entities.push_back(l);
    db->blocks[size_t(db->layouts[1].block)].entities.push_back(l);
    db->writeFile(path, 1, 23);
}
