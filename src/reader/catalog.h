// The catalog: every object a source lists (tables, saved queries,
// relationships), read once per file. Everything the program knows about
// reading the catalog lives here: the walk over the catalog table's rows, its
// one number parser, and the raw scan that reads catalog rows at fixed
// positions when the catalog's definition is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/catalog.h"
#include "reader/jet_file.h"
#include "reader/read_context.h"

namespace tessaly::reader {

// The catalog's format facts under the names the reader's users know them by.
inline constexpr std::int64_t kCatalogPage = format::kCatalogTdefPage;
using format::kObjectIdPageMask;
using format::kObjectTypeMask;
using format::kObjectTypeQuery;
using format::kObjectTypeRelationship;
using format::kObjectTypeTable;
// Names of system tables and of temporary saved queries begin with these
// (compared exactly, case-sensitive).
inline constexpr std::string_view kSystemObjectPrefix = "MSys";
inline constexpr std::string_view kTemporaryQueryPrefix = "~s";

struct CatalogObject {
    std::int32_t type = 0;             // object type (low 7 bits of the stored type)
    std::int32_t stored_type = 0;      // the stored type as read (raw scan: the masked type)
    std::int64_t definition_page = 0;  // low 24 bits of the id (raw scan: low 16 bits)
    std::string name;                  // UTF-8
    // From the catalog table's rows only (the raw scan leaves them empty):
    std::uint32_t flags = 0;  // the stored Flags (hidden, system, query kind ...)
    std::string properties;   // the stored LvProp bytes (property blob); empty when none
};

enum class CatalogSource {
    None,        // nothing could be read
    Definition,  // the catalog table's rows, through its definition on page 2
    RawScan,     // catalog rows found on the raw pages
};

struct Catalog {
    CatalogSource source = CatalogSource::None;
    std::vector<CatalogObject> objects;  // in stored (or page) order
};

// Decimal text of a catalog value: leading blanks skipped, an optional sign,
// then the digits up to the first non-digit; 0 when there are none. A
// negative value gives its two's complement (a saved query's id "-2147483635"
// is 0x8000000D, whose low 24 bits 13 are its key). Longer digit runs wrap
// modulo 2^64, so only the low bits the callers keep are meaningful.
std::uint64_t decode_catalog_number(std::string_view text);

// Reads every row of the catalog table through its definition (columns found
// by name, else at their usual slots). False when the definition or its
// columns cannot be read. Answers through `result` STOP_CODE when the
// caller's stop check ended the reading (the rows before it are kept), else 1.
// The file's current page moves.
bool list_catalog(const std::shared_ptr<JetFile>& file, ReadContext& context,
                  std::vector<CatalogObject>& objects, int* result = nullptr);

// The raw scan: reads every page of the file in order and, on each data page
// owned by page 2, every catalog row at the fixed positions of
// catalog_layout.h. Names come from the row's own variable-length offsets
// (whole names, Jet 4 compressed text decoded); when those cannot be trusted,
// from the name position while the bytes are ASCII letters or digits, at most
// 257 characters. A row whose offset equals the row before is read once. A
// page that cannot be read completely ends the scan. The caller's stop check
// is made before every page. Returns STOP_CODE after a confirmed stop, else 1.
int scan_catalog(const std::shared_ptr<JetFile>& file, ReadContext& context,
                 std::vector<CatalogObject>& objects);

// The catalog of a file: the catalog table's rows, or the raw scan's when the
// definition cannot be read or its rows name no object of type 1 at all (not
// even a system table, which every sound catalog lists: such rows were not
// really read). Returns STOP_CODE after a confirmed stop (the catalog then
// holds what was read before it), else 1.
int read_catalog(const std::shared_ptr<JetFile>& file, ReadContext& context, Catalog& catalog);

// Type 1, a non-empty name that does not begin with "MSys".
bool is_user_table(const CatalogObject& object);

// One catalog row read at fixed positions.
struct RawCatalogRow {
    std::int32_t type = 0;             // low 7 bits of the stored type; 0 when unreadable
    std::int64_t definition_page = 0;  // low 16 bits of the id; -1 when outside the page
    std::string name;                  // UTF-8; empty when none could be read
};

// Reads row `row` of the current page, whose offset entry (flags cleared) is
// `offset`. The file's cursor moves; the current page does not.
RawCatalogRow read_raw_catalog_row(JetFile& file, std::int32_t row, std::int64_t offset);

}  // namespace tessaly::reader
