// The Windows ANSI code page of a locale id (LCID), as Windows assigns it:
// what a Jet 3 database made under that locale keeps its text in when its
// header leaves the code page field 0 and names the locale only by the sort
// order's locale id.
#pragma once

#include <cstdint>

namespace tessaly::format {

// The ANSI code page of `lcid` (single-byte 874, 1250..1258 or double-byte
// 932, 936, 949, 950), or 0 for a locale id this table does not know.
int code_page_of_locale(std::uint16_t lcid);

}  // namespace tessaly::format
