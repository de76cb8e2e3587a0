// An open source Jet file: version detection, the two page buffers, page
// reading with its one-page cache, and the bounded field reads.
//
// Contracts shared by every operation here:
//   - The source is only ever read. Opening asks for no write access and
//     changes no attribute, permission or time of the file.
//   - Page numbers are signed 64-bit: a negative number (for example the -1 of
//     a field read outside its page) reads nothing. Offsets are computed in 64
//     bits, so large damaged page numbers never alias other pages.
//   - Field reads never leave the page (checked reads: the first page_size
//     bytes; buf_ reads: the 4096-byte buffer) and answer -1 (or 0 for buf_
//     bytes) instead.
//   - Nothing throws for damaged input; failures are 0, -1 or null.
// A JetFile is used by one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/le.h"
#include "format/jet_format.h"
#include "format/page_layout.h"
#include "reader/jet_layout.h"
#include "reader/page_source.h"
#include "reader/read_context.h"
#include "reader/text_decode.h"

namespace tessaly::reader {

using PageBuffer = std::array<std::uint8_t, kPageBufferSize>;

// Bounds the reader keeps against damaged data; adjustable per file.
struct ReaderLimits {
    // Largest memo text collected for one value, in stored bytes.
    std::size_t max_long_value_bytes = kDefaultMaxLongValueBytes;
};

class JetFile {
  public:
    JetFile(std::unique_ptr<PageSource> source, std::filesystem::path path);
    ~JetFile();
    JetFile(const JetFile&) = delete;
    JetFile& operator=(const JetFile&) = delete;

    // The path the file was opened with (empty for in-memory sources).
    std::filesystem::path path;
    // 0 = Jet 3, 1 = Jet 4 once opened.
    std::int32_t version = format::kHeaderVersionJet3;
    // Per-version constants; jet4_format exactly when version is 1.
    const format::JetFormat* format = &format::jet3_format;
    // Number of the page held in `page`; 0 after opening.
    std::int64_t current_page = 0;
    // Bytes consumed by checked field reads since the current page was loaded.
    // Callers may note it with current_page and put both back later.
    std::uint32_t cursor = 0;
    PageBuffer page{};
    PageBuffer alt_page{};
    // Kept for table rebuilding; the reader never touches it.
    std::int64_t table_record_count = 0;
    // The code page Jet 3 text is read in, and where it came from: the
    // context's jet3_code_page when set; else the header's code page field;
    // else, when that is 0, the code page of the sort order's locale id
    // (format/locale_code_page.h); else Windows-1252.
    int code_page = kDefaultCodePage;
    enum class CodePageOrigin { Header, SortOrder, Default, Context };
    CodePageOrigin code_page_origin = CodePageOrigin::Default;
    // The locale id of the database's sort order, from the header (0x0409 =
    // General; 0 when unreadable).
    std::uint16_t sort_order = 0;
    ReaderLimits limits;
    // Whether page 0 names the Jet engine in its header (a file without it is
    // still read, as the bytes allow).
    bool engine_name_found = false;
    // Whole or partial page reads made so far (for diagnostics and tests).
    std::uint64_t page_reads = 0;
    // What whole-page reads have shown of page headers: one bit per page read
    // whole whose header marks no table definition, and the owners the data
    // pages among them record. Kept by read_page so that the page-owner scan
    // (page_owners.h) need not read those pages again; empty while the length
    // of the source is unknown.
    std::vector<bool> seen_pages;
    std::set<std::uint32_t> seen_owners;
    // The page-owner index (page_owners.h), filled on first need. A Partial
    // scan left out the pages seen by then: it is exact for every owner not
    // in owners_left_out (sorted); a Whole scan is exact for every owner.
    enum class OwnerScan { None, Partial, Whole };
    OwnerScan owner_scan = OwnerScan::None;
    std::vector<std::uint32_t> owners_left_out;
    // The data pages indexed, sorted by owner, then page.
    struct OwnedPage {
        std::uint32_t owner = 0;
        std::uint32_t page = 0;
        auto operator<=>(const OwnedPage&) const = default;
    };
    std::vector<OwnedPage> data_page_owners;
    // The pages marked as table definitions, ascending, with the next page of
    // their chain (0: none); never left out by a Partial scan.
    struct DefinitionLink {
        std::uint32_t page = 0;
        std::uint32_t next = 0;
    };
    std::vector<DefinitionLink> definition_page_links;
    // The pages the file's own free-page map (page 1, row 0) marks free,
    // sorted; read once, on first need, by page_marked_free (free_pages.h).
    std::vector<std::int64_t> free_pages;
    bool free_pages_read = false;

    bool is_jet4() const { return version == format::kHeaderVersionJet4; }
    std::int64_t page_size() const { return format->page_size; }
    // Pages that lie whole inside the source (a cut last page not counted);
    // INT64_MAX when the source's length is unknown. Every page from this
    // number on reads as missing.
    std::int64_t whole_pages() const;
    // The current page, bounded to page_size bytes.
    ByteView page_view() const { return ByteView(page.data(), format->page_size); }

    bool is_open() const;
    // Closes the source; later page reads answer 0. Idempotent.
    void close();
    PageSource& source() { return *source_; }

    // Converts Jet 3 (8-bit) text from the file's code page into UTF-8.
    void decode_8bit_text(ByteView source, std::string& out);

  private:
    std::unique_ptr<PageSource> source_;
    std::unique_ptr<CodePageDecoder> decoder_;
};

// Why jet_open answered null.
enum class OpenError {
    None,
    NotFound,          // the path names no file
    IsDirectory,       // the path names a folder
    PermissionDenied,  // the file exists but the user may not read it
    CannotOpen,        // the file exists but cannot be read for another reason
    TooShort,          // fewer bytes than one 2048-byte page
};

// Opens a source file read-only and decides its version (header field at
// 0x14; for values other than 0 and 1, the Jet 3 signature on pages 4 and 2).
// First closes the sources earlier opens left open in `context` (and only
// those). On success page 0 is current (cursor 4) and the file is recorded in
// context.sources_left_open. Returns null on failure, with `error` set when given.
// `reading`: see open_file_source.
std::shared_ptr<JetFile> jet_open(const std::filesystem::path& path, ReadContext& context,
                                  OpenError* error = nullptr,
                                  SourceReading reading = SourceReading::Parts);

// The same over bytes in memory.
std::shared_ptr<JetFile> jet_open_bytes(std::vector<std::uint8_t> bytes, ReadContext& context,
                                        OpenError* error = nullptr);

// Releases the file: closes its source when context.close_source_on_release is
// set; otherwise it stays open until the next jet_open closes it (or its last
// owner lets it go).
void jet_close(JetFile& file, const ReadContext& context);

// Reads page `number` into `buffer` (page_size bytes). Answers page_size when
// the whole page arrived, else 0; a page at or past the end leaves the buffer
// untouched, a partial page leaves the bytes that arrived. Does not change
// current_page or cursor.
std::int64_t read_page(JetFile& file, PageBuffer& buffer, std::int64_t number);

// Cached load into `page`: reads when number is 0 or differs from
// current_page (the answer is ignored), then makes number current with cursor 0.
void load_page(JetFile& file, std::int64_t number);

// read_page into alt_page; current_page unchanged.
std::int64_t load_alt_page(JetFile& file, std::int64_t number);

// Exchanges the contents of page and alt_page; current_page and cursor unchanged.
void swap_page_buffers(JetFile& file);

// Checked reads on the current page: -1 when the field does not lie inside the
// first page_size bytes; otherwise the value, and cursor grows by the width.
std::int32_t get_u8(JetFile& file, std::int64_t offset);
std::int32_t get_u16(JetFile& file, std::int64_t offset);
std::int32_t get_u24(JetFile& file, std::int64_t offset);
// Signed 32-bit value (a stored FFFFFFFF is also -1).
std::int32_t get_u32(JetFile& file, std::int64_t offset);
// The stored double, or -1.0 outside the page; cursor unchanged.
double get_f64(JetFile& file, std::int64_t offset);

// Reads from any page buffer without failing: a negative offset is first
// reduced to its low 12 bits (-2 reads at 4094); bytes outside the buffer read
// as 0.
namespace detail {
inline std::uint8_t byte_at(const PageBuffer& buffer, std::int64_t offset) {
    if (offset < 0 || offset >= static_cast<std::int64_t>(buffer.size())) return 0;
    return buffer[static_cast<std::size_t>(offset)];
}
inline std::int64_t reduce_negative(std::int64_t offset) {
    constexpr std::int64_t kLow12 = 0xFFF;
    return offset < 0 ? (offset & kLow12) : offset;
}
}  // namespace detail

inline std::uint8_t buf_u8(const PageBuffer& buffer, std::int64_t offset) {
    return detail::byte_at(buffer, detail::reduce_negative(offset));
}
inline std::uint16_t buf_u16(const PageBuffer& buffer, std::int64_t offset) {
    offset = detail::reduce_negative(offset);
    return static_cast<std::uint16_t>(detail::byte_at(buffer, offset) |
                                      (detail::byte_at(buffer, offset + 1) << 8));
}
inline std::int32_t buf_u32(const PageBuffer& buffer, std::int64_t offset) {
    offset = detail::reduce_negative(offset);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | detail::byte_at(buffer, offset + i);
    return static_cast<std::int32_t>(v);
}

}  // namespace tessaly::reader
