/*
 * Opens a Jet database from a file or from memory, decides its version and text locale from page
 * 0, and provides page reads into the two buffers plus bounded field reads. jet_open and
 * jet_open_bytes first close the files that earlier opens left in the context, then hand a
 * PageSource to open_source. open_source reads page 0 at the Jet 3 page size, settles the version
 * (through the header field or signature probes), switches `format`, and reads the sort order,
 * code page and engine name. Every whole-page read passes through read_page, which also records
 * page headers in seen_pages and seen_owners for the page-owner scan. load_page keeps one page
 * cached in `page`, and the get_* reads advance `cursor`.
 */
#include "reader/jet_file.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "format/header_mask.h"
#include "format/locale_code_page.h"
#include "format/page_layout.h"

namespace tessaly::reader {

namespace {

// Records in file.seen_pages and file.seen_owners what the header of page
// `number`, just read whole into `buffer`, says; definition pages and page 0
// are not recorded.
void note_page_seen(JetFile& file, const PageBuffer& buffer, std::int64_t number) {
    // Page 0 is not recorded, and neither are numbers beyond the uint32 range that seen_pages can
    // index.
    if (number <= 0 || number > std::numeric_limits<std::uint32_t>::max()) return;
    if (format::is_table_definition_header(buffer)) return;
    // The bitmap is sized when the first page is recorded, to whole_pages capped at UINT32_MAX.
    // When the source length is unknown (INT64_MAX) or there is at most one page, it stays empty
    // and nothing is recorded.
    if (file.seen_pages.empty()) {
        const std::int64_t pages = file.whole_pages();
        if (pages == std::numeric_limits<std::int64_t>::max() || pages <= 1) return;
        file.seen_pages.resize(static_cast<std::size_t>(
            std::min<std::int64_t>(pages, std::numeric_limits<std::uint32_t>::max())));
    }
    const auto index = static_cast<std::size_t>(number);
    // Pages past the end of the bitmap (beyond the whole pages) are not recorded.
    if (index >= file.seen_pages.size()) return;
    file.seen_pages[index] = true;
    // For data pages, the u32 owner at kDataOwnerOffset is also collected, so the owner set grows
    // only from pages read whole.
    if (format::is_table_data_header(buffer))
        file.seen_owners.insert(
            *ByteView(buffer.data(), buffer.size()).u32(format::kDataOwnerOffset));
}

// Page 0's masked region up to the Jet 4 sort order, unmasked.
constexpr std::size_t kUnmaskedBytes =
    format::kJet4HeaderSortOrderOffset + 2 - format::kHeaderMaskedOffset;
using HeaderRegion = std::array<std::uint8_t, kUnmaskedBytes>;

// Copies the masked stretch of page 0, starting at kHeaderMaskedOffset, and applies RC4 with
// kHeaderMaskKey, which yields the plain header bytes. The page buffer itself stays masked.
HeaderRegion unmasked_header(const PageBuffer& page0) {
    HeaderRegion region;
    std::copy_n(page0.begin() + format::kHeaderMaskedOffset, region.size(), region.begin());
    format::rc4_apply(format::kHeaderMaskKey, region);
    return region;
}

std::uint16_t header_u16(const HeaderRegion& region, std::size_t offset) {
    // `offset` is an absolute page-0 offset and is rebased to the start of the region. The value
    // is little-endian.
    const std::size_t at = offset - format::kHeaderMaskedOffset;
    return static_cast<std::uint16_t>(region[at] | (region[at + 1] << 8));
}

// Decides the file's sort order and the code page of its Jet 3 text.
void read_locale(JetFile& file, const ReadContext& context) {
    // file.page must still hold page 0 here. open_source calls this right after page 0 has been
    // re-read or left current.
    const HeaderRegion region = unmasked_header(file.page);
    file.sort_order = header_u16(region, file.is_jet4() ? format::kJet4HeaderSortOrderOffset
                                                        : format::kJet3HeaderSortOrderOffset);
    const int stored = header_u16(region, format::kHeaderCodePageOffset);
    const int of_locale = format::code_page_of_locale(file.sort_order);
    // The choices are tried in order. The context's code page applies only to Jet 3, then the
    // stored header field, then the code page of the sort order's locale, then the default. For
    // example, a Jet 3 file with context.jet3_code_page set to 1251 gets 1251 (origin Context)
    // whatever its header stores.
    if (!file.is_jet4() && context.jet3_code_page != 0) {
        file.code_page = context.jet3_code_page;
        file.code_page_origin = JetFile::CodePageOrigin::Context;
    } else if (stored != 0) {
        file.code_page = stored;
        file.code_page_origin = JetFile::CodePageOrigin::Header;
    } else if (of_locale != 0) {
        file.code_page = of_locale;
        file.code_page_origin = JetFile::CodePageOrigin::SortOrder;
    } else {
        file.code_page = kDefaultCodePage;
        file.code_page_origin = JetFile::CodePageOrigin::Default;
    }
}

void close_sources_left_open(ReadContext& context) {
    // Files already released by every owner have expired weak pointers and are skipped. Each live
    // file is closed but stays usable as an object.
    for (auto& weak : context.sources_left_open) {
        if (auto file = weak.lock()) file->close();
    }
    context.sources_left_open.clear();
}

std::shared_ptr<JetFile> open_source(std::unique_ptr<PageSource> source, std::filesystem::path path,
                                     ReadContext& context, OpenError* error) {
    auto fail = [&](OpenError why) -> std::shared_ptr<JetFile> {
        if (error) *error = why;
        return nullptr;
    };
    auto file = std::make_shared<JetFile>(std::move(source), std::move(path));
    // Provisional Jet 3 pages: the header fits in the first 2048 bytes.
    if (read_page(*file, file->page, 0) == 0)
        return fail(file->source().read_errors() > 0 ? OpenError::CannotOpen : OpenError::TooShort);
    // read_page does not touch current_page or cursor, so they are set here for the get_u32 that
    // follows.
    file->current_page = 0;
    file->cursor = 0;
    // The result is -1 if the field lies outside the page. That, like any value other than the two
    // known versions, falls through to the probes.
    std::int32_t version = get_u32(*file, format::kHeaderVersionOffset);
    if (version != format::kHeaderVersionJet3 && version != format::kHeaderVersionJet4) {
        bool jet3 = false;
        // Pages 4 and 2 are probed at the Jet 3 page size. Any hit of the Jet 3 signature means
        // Jet 3, and no hit means Jet 4.
        for (std::int64_t probe : kSignatureProbePages) {
            load_page(*file, probe);
            jet3 = jet3 || get_u16(*file, kJet3SignatureOffset) == kJet3Signature;
        }
        version = jet3 ? format::kHeaderVersionJet3 : format::kHeaderVersionJet4;
        // The probes left another page in `page`, so page 0 is read again, and current_page and
        // cursor are reset by hand.
        read_page(*file, file->page, 0);
        file->current_page = 0;
        file->cursor = 0;
    }
    file->version = version;
    // From here page_size and every layout constant follow the decided version.
    file->format =
        version == format::kHeaderVersionJet4 ? &format::jet4_format : &format::jet3_format;
    // Probes made before the page size was known numbered pages differently.
    file->seen_pages.clear();
    file->seen_owners.clear();
    // Runs after `format` is set because is_jet4 picks the sort-order offset.
    read_locale(*file, context);
    // Compares kEngineName byte by byte at kEngineNameOffset of page 0. A mismatch only clears the
    // flag, and opening goes on.
    file->engine_name_found =
        std::equal(format::kEngineName.begin(), format::kEngineName.end(),
                   file->page.begin() + format::kEngineNameOffset,
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    // Kept as a weak reference, so the next jet_open (or jet_open_bytes) on this context closes
    // the file unless it is already gone.
    context.sources_left_open.push_back(file);
    if (error) *error = OpenError::None;
    return file;
}

}  // namespace

JetFile::JetFile(std::unique_ptr<PageSource> source, std::filesystem::path path_in)
    : path(std::move(path_in)), source_(std::move(source)) {}

JetFile::~JetFile() = default;

// Integer division drops a cut last page. For example, 10,000 bytes at 4096-byte pages gives 2.
std::int64_t JetFile::whole_pages() const {
    if (!source_) return 0;
    const std::uint64_t bytes = source_->size();
    if (bytes == kUnknownSourceSize) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(bytes / static_cast<std::uint64_t>(page_size()));
}

bool JetFile::is_open() const {
    return source_ && source_->is_open();
}

void JetFile::close() {
    if (source_) source_->close();
}

void JetFile::decode_8bit_text(ByteView source, std::string& out) {
    // The decoder is created on first use and recreated when code_page has changed since it was
    // built.
    if (!decoder_ || decoder_->code_page() != code_page)
        decoder_ = std::make_unique<CodePageDecoder>(code_page);
    decoder_->decode(source, out);
}

std::shared_ptr<JetFile> jet_open(const std::filesystem::path& path, ReadContext& context,
                                  OpenError* error, SourceReading reading) {
    // Sources from earlier opens are closed even if this open then fails.
    close_sources_left_open(context);
    SourceOpenError why = SourceOpenError::None;
    auto source = open_file_source(path, why, context.io_faults, reading);
    if (!source) {
        if (error) {
            // The source's reasons map to OpenError. Any reason not listed becomes CannotOpen.
            switch (why) {
                case SourceOpenError::NotFound:
                    *error = OpenError::NotFound;
                    break;
                case SourceOpenError::IsDirectory:
                    *error = OpenError::IsDirectory;
                    break;
                case SourceOpenError::PermissionDenied:
                    *error = OpenError::PermissionDenied;
                    break;
                default:
                    *error = OpenError::CannotOpen;
                    break;
            }
        }
        return nullptr;
    }
    return open_source(std::move(source), path, context, error);
}

std::shared_ptr<JetFile> jet_open_bytes(std::vector<std::uint8_t> bytes, ReadContext& context,
                                        OpenError* error) {
    close_sources_left_open(context);
    return open_source(make_memory_source(std::move(bytes)), {}, context, error);
}

void jet_close(JetFile& file, const ReadContext& context) {
    // Otherwise the source stays open until close_sources_left_open on a later open, or until the
    // last shared_ptr owner releases it.
    if (context.close_source_on_release) file.close();
}

std::int64_t read_page(JetFile& file, PageBuffer& buffer, std::int64_t number) {
    if (number < 0 || !file.is_open()) return 0;
    const std::uint64_t size = file.format->page_size;
    const std::uint64_t offset = size * static_cast<std::uint64_t>(number);
    // Catches wrap-around in size * number: if the product overflowed, dividing it back does not
    // give `number`, so a huge damaged page number reads nothing instead of another page.
    if (offset / size != static_cast<std::uint64_t>(number)) return 0;
    // Counts every attempted read, including short ones.
    ++file.page_reads;
    std::size_t got = file.source().read_at(offset, std::span(buffer.data(), size));
    // Short reads answer 0 and are not recorded in seen_pages.
    if (got != size) return 0;
    note_page_seen(file, buffer, number);
    return static_cast<std::int64_t>(size);
}

void load_page(JetFile& file, std::int64_t number) {
    // Page 0 is always re-read; any other page is re-read only when it differs from current_page.
    // current_page is set even when the read fails.
    if (number == 0 || number != file.current_page) read_page(file, file.page, number);
    file.current_page = number;
    file.cursor = 0;
}

std::int64_t load_alt_page(JetFile& file, std::int64_t number) {
    return read_page(file, file.alt_page, number);
}

void swap_page_buffers(JetFile& file) {
    // Swaps the whole buffers. current_page still names what was loaded into `page`, so callers
    // must restore the order themselves.
    std::swap(file.page, file.alt_page);
}

std::int32_t get_u8(JetFile& file, std::int64_t offset) {
    // page_view limits reads to page_size bytes even though the buffer holds 4096. The cursor
    // advances only when the read succeeds.
    auto v = file.page_view().u8(offset);
    if (!v) return -1;
    file.cursor += 1;
    return *v;
}

std::int32_t get_u16(JetFile& file, std::int64_t offset) {
    auto v = file.page_view().u16(offset);
    if (!v) return -1;
    file.cursor += 2;
    return *v;
}

std::int32_t get_u24(JetFile& file, std::int64_t offset) {
    auto v = file.page_view().u24(offset);
    if (!v) return -1;
    file.cursor += 3;
    return static_cast<std::int32_t>(*v);
}

std::int32_t get_u32(JetFile& file, std::int64_t offset) {
    auto v = file.page_view().u32(offset);
    if (!v) return -1;
    file.cursor += 4;
    // A stored value of 0x80000000 or above comes back negative, so callers cannot tell a stored
    // FFFFFFFF from a failed read.
    return static_cast<std::int32_t>(*v);
}

double get_f64(JetFile& file, std::int64_t offset) {
    auto v = file.page_view().f64(offset);
    // A stored -1.0 cannot be told apart from a read outside the page.
    return v ? *v : -1.0;
}

}  // namespace tessaly::reader
