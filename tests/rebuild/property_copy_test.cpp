// Property blobs: parsed and written back unchanged, and a Jet 3 blob turned
// into the Jet 4 form with its names and texts in UTF-16.
#include "rebuild/property_copy.h"

#include <gtest/gtest.h>

#include "format/property_blob.h"
#include "support/jet_page_builder.h"

namespace tessaly::rebuild {
namespace {

// Little-endian helpers for hand-built blobs.
std::string u16(unsigned v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string u32(unsigned v) {
    return u16(v & 0xFFFF) + u16(v >> 16);
}
std::string chunk(unsigned kind, const std::string& body) {
    return u32(6 + static_cast<unsigned>(body.size())) + u16(kind) + body;
}
std::string names(const std::vector<std::string>& list) {
    std::string body;
    for (const auto& n : list)
        body += u16(static_cast<unsigned>(n.size())) + n;
    return chunk(0x80, body);
}
std::string entry(unsigned type, unsigned name, const std::string& value) {
    return u16(8 + static_cast<unsigned>(value.size())) + std::string(1, '\x01') +
           std::string(1, static_cast<char>(type)) + u16(name) +
           u16(static_cast<unsigned>(value.size())) + value;
}
std::string block(unsigned kind, const std::string& name, const std::string& entries) {
    return chunk(kind, u32(6 + static_cast<unsigned>(name.size())) +
                           u16(static_cast<unsigned>(name.size())) + name + entries);
}
std::string utf16(const std::string& latin1) {
    std::string out;
    for (unsigned char c : latin1)
        out += u16(c);
    return out;
}

TEST(PropertyBlob, Jet3BlobBecomesTheJet4FormWithWideNamesAndTexts) {
    // Names "Caption" and "DecimalPlaces"; the table's caption "\xDC" (Ü in
    // Windows-1252), a column "N\xE4me" with 2 decimal places.
    const std::string jet3 = std::string("KKD\0", 4) + names({"Caption", "DecimalPlaces"}) +
                             block(0, "", entry(10, 0, "\xDC")) +
                             block(1, "N\xE4me", entry(2, 1, "\x02"));
    const std::string jet4 =
        std::string("MR2\0", 4) + names({utf16("Caption"), utf16("DecimalPlaces")}) +
        block(0, "", entry(10, 0, utf16("\xDC"))) + block(1, utf16("N\xE4me"), entry(2, 1, "\x02"));
    reader::ReadContext context;
    auto file = reader::jet_open_bytes(test::JetFileBuilder(false).bytes(), context);
    ASSERT_TRUE(file);
    EXPECT_EQ(jet4_property_blob(*file, jet3), jet4);
    // A Jet 4 blob is kept as it is; what is no blob gives none.
    EXPECT_EQ(jet4_property_blob(*file, jet4), jet4);
    EXPECT_EQ(jet4_property_blob(*file, ""), "");
    EXPECT_EQ(jet4_property_blob(*file, "not a blob"), "");
}

TEST(PropertyBlob, ParsesWhatItWritesAndRefusesLengthsThatLeaveTheBlob) {
    const std::string blob = std::string("MR2\0", 4) + names({"ab"}) + chunk(0x7, "kept as is") +
                             block(1, "c", entry(4, 0, "1234") + entry(1, 0, ""));
    const auto parsed = format::parse_property_blob(blob);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->chunks.size(), 3u);
    EXPECT_EQ(parsed->chunks[1].body, "kept as is");
    EXPECT_EQ(parsed->chunks[2].entries.size(), 2u);
    EXPECT_EQ(format::encode_property_blob(*parsed), blob);
    // Cut inside any chunk (the chunks end at 14, 30 and the end).
    for (std::size_t cut = 5; cut < blob.size(); ++cut)
        if (cut != 14 && cut != 30) {
            EXPECT_FALSE(format::parse_property_blob(blob.substr(0, cut))) << cut;
        }
}

}  // namespace
}  // namespace tessaly::rebuild
