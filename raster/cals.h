// CALS raster files written and read by the raster layer itself: the tiled
// form of CALS Type 4 (128-byte header, tile table, 512 x 512 Group 4 tiles)
// and CALS Type 1 (2048-byte header of 128-byte records, one Group 4 strip),
// and the repair of CALS Type 1 headers that the imaging kit does not accept.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/imaging/imgkit.h"

// Reads a tiled CALS file. *recognised is false (and nothing else happens)
// when the header length or the tile-data offset do not match. progress gets
// the percentage of tiles done at multiples of 10 and returns false to abort
// (IMG_ERR_USER_ABORT). A kit code on failure, with a text in *error.
int ReadTiledCals(const BYTE* data, size_t size, ImgPage& page, bool* recognised,
                  const std::function<bool(int)>& progress, std::string* error);

// Writes a 1-bit page as tiled CALS / CALS Type 1 into out.
int WriteTiledCals(const ImgPage& page, std::vector<BYTE>& out, std::string* error);
int WriteCalsType1(const ImgPage& page, std::vector<BYTE>& out, std::string* error);

// TRUE when the first 2048 bytes carry a CALS header (records "srcdocid:",
// "txtfilid:", "figid:" and "srcgph:" at their offsets).
bool HasCalsHeader(const BYTE* data, size_t size);
// Rewrites the header of a CALS file held in memory into the standard record
// set, keeping its orientation, pixel-count and density records.
void RepairCalsHeader(std::vector<BYTE>& file);
