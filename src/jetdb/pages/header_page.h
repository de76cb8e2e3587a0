// Page 0 of a Jet 4 database: the database definition page.
#pragma once

#include <cstdint>
#include <span>

#include "format/header_mask.h"
#include "jetdb/pages/usage_map.h"

namespace tessaly::jetdb {

struct HeaderFields {
    double creation_date = 0;  // OLE automation date
    std::uint16_t code_page = layout::kCodePage1252;
    std::uint16_t sort_lcid = layout::kLcidEnglishUs;
};

// Builds page 0: signature, version, the masked region (constants, code
// page, no database key, the empty-password area, engine build, sort order,
// creation date) and the fixed trailer.
PageBytes build_header_page(const HeaderFields& fields);

}  // namespace tessaly::jetdb
