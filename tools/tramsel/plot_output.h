// The plot command's two pictures of a toolpath: JSON for scripts and an
// SVG drawing for people. Both are built as UTF-8 bytes that do not depend
// on the platform, so the Linux and the Windows tool write the same file.
#pragma once

#include <string>
#include <string_view>

#include "code3b/code_geometry.h"

namespace tramsel {

// One object: "moves" (each with "line", "kind", "from", "to", and for arcs
// "center" and "dir"), "end", "bbox" and "warnings" (each with "line" and
// "text"). Coordinates in micrometres, to three decimals at most.
std::string PathJson(const ToolPath& path);

// A standalone drawing, Y up, fitted with a margin; `title` names it.
std::string PathSvg(const ToolPath& path, std::string_view title);

}  // namespace tramsel
