// The PostScript prolog of the EPS writer's files.
#pragma once

extern const char kEpsProlog[];
