/*
 * Builds page 0 in a zeroed buffer. The fields inside the masked region are written in plain form
 * first, then rc4_apply masks the whole region in one pass. For that reason, the unmasked
 * constant, engine version string and trailer words are written only after the mask is applied.
 * HeaderFields supplies the creation date, code page and sort LCID.
 */
#include "jetdb/pages/header_page.h"

#include <array>
#include <cmath>
#include <cstring>

#include "common/le.h"

namespace tessaly::jetdb {

using namespace layout;

PageBytes build_header_page(const HeaderFields& fields) {
    PageBytes page{};
    page[0] = 0x00;
    page[1] = kPageMarker;
    // The name is followed by a NUL: the page starts zeroed.
    std::memcpy(page.data() + kEngineNameOffset, kEngineName.data(), kEngineName.size());
    page[kHeaderVersionOffset] = kHeaderVersionJet4;

    for (std::size_t i = 0; i < std::size(kHeaderMaskedConstants); ++i)
        put_u32(page, kHeaderMaskedOffset + 4 * i, kHeaderMaskedConstants[i]);
    put_u16(page, kHeaderCodePageOffset, fields.code_page);
    // A database key of 0 means the pages are not encoded.
    put_u32(page, kHeaderDatabaseKeyOffset, 0);
    // An empty password is stored as the mask itself: the whole days of the
    // creation date as a 32-bit integer, repeated.
    const auto mask =
        static_cast<std::uint32_t>(static_cast<std::int32_t>(std::floor(fields.creation_date)));
    // With a 40-byte password area, the mask is written 10 times.
    for (std::size_t off = 0; off < kHeaderPasswordLength; off += 4)
        put_u32(page, kHeaderPasswordOffset + off, mask);
    put_u32(page, kHeaderEngineBuildOffset, kEngineBuildNumber);
    put_u16(page, kHeaderSortOrderOffset, fields.sort_lcid);
    // The sort order field is u16 LCID, then a zero byte, then the sort version byte.
    page[kHeaderSortOrderOffset + 2] = 0;
    page[kHeaderSortOrderOffset + 3] = kSortVersionGeneral;
    put_f64(page, kHeaderCreationDateOffset, fields.creation_date);
    // Any field inside the masked region must be written before this call, or it would be stored
    // unmasked.
    rc4_apply(kHeaderMaskKey,
              std::span<std::uint8_t>(page).subspan(kHeaderMaskedOffset, kHeaderMaskedLength));

    put_u32(page, kHeaderUnmaskedConstantOffset, kHeaderUnmaskedConstant);
    std::memcpy(page.data() + kHeaderEngineVersionOffset, kHeaderEngineVersion,
                sizeof kHeaderEngineVersion);
    // Only the first trailer word differs from the rest.
    for (std::size_t w = 0; w < kHeaderTrailerWords; ++w)
        put_u16(page, kHeaderTrailerOffset + 2 * w,
                w == 0 ? kHeaderTrailerFirstWord : kHeaderTrailerWord);
    return page;
}

}  // namespace tessaly::jetdb
