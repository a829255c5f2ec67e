// The bytes of the drawing hosts' internal font (a unicode shape font).
#pragma once

#include <vector>

std::vector<unsigned char> BuildInternalFont();
