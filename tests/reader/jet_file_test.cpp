// Opening a source file, version detection, page reads and field reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "reader/jet_file.h"
#include "reader/table_def.h"
#include "support/jet_page_builder.h"

namespace tessaly::reader {
namespace {

using test::JetFileBuilder;
using test::ScratchDir;

// Builds a zero-filled image of `size` bytes with `version` stored little-endian at offset 0x14,
// byte i taking bits 8i to 8i+7; version 1, for example, gives bytes 01 00 00 00 at 0x14 to 0x17.
std::vector<std::uint8_t> raw_file(std::size_t size, std::uint32_t version) {
    std::vector<std::uint8_t> b(size, 0);
    for (int i = 0; i < 4; ++i)
        b[0x14 + i] = static_cast<std::uint8_t>(version >> (8 * i));
    return b;
}

// The stream is closed when it leaves scope, so the file is complete on disk by the time the
// function returns and a later open sees every byte.
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// One row of the detection table: the header version word, where to plant the signature and which
// format the reader must pick.
struct VersionCase {
    const char* label;
    std::uint32_t header_version;
    int signature_page;  // in 2048-byte pages; -1 for none
    bool jet4;
};

// Each VersionCase runs as its own test, named by its label through the generator in the
// instantiation.
class VersionDetection : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionDetection, ChoosesFormat) {
    const VersionCase& c = GetParam();
    // Six pages of 2048 bytes, 12288 bytes in all; a signature on page 2 lands at offsets 4098 and
    // 4099, and one on page 4 at 8194 and 8195.
    auto bytes = raw_file(6 * 2048, c.header_version);
    if (c.signature_page >= 0) {
        bytes[c.signature_page * 2048 + 2] = 0x56;
        bytes[c.signature_page * 2048 + 3] = 0x43;
    }
    ReadContext state;
    auto file = jet_open_bytes(bytes, state);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->is_jet4(), c.jet4);
    // The format pointer must agree with is_jet4(), so both the flag and the shared format table
    // are checked against the same expectation.
    EXPECT_EQ(file->format, c.jet4 ? &format::jet4_format : &format::jet3_format);
    EXPECT_EQ(file->current_page, 0);
    // The cursor is checked only for header versions 0 and 1, where it must stand at 4 after
    // opening; for the other versions the test makes no claim on it.
    if (c.header_version <= 1) {
        EXPECT_EQ(file->cursor, 4u);
    }
}

// Version 1 gives Jet 4 and 0 gives Jet 3; any other version falls back on the signature, which
// gives Jet 3 on page 2 or page 4 and Jet 4 when absent, all ones included.
INSTANTIATE_TEST_SUITE_P(Headers, VersionDetection,
                         ::testing::Values(VersionCase{"jet4", 1, -1, true},
                                           VersionCase{"jet3", 0, -1, false},
                                           VersionCase{"unknown_sig_page2", 2, 2, false},
                                           VersionCase{"unknown_sig_page4", 2, 4, false},
                                           VersionCase{"unknown_no_sig", 2, -1, true},
                                           VersionCase{"all_ones_no_sig", 0xFFFFFFFF, -1, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// The same `why` is reused across the three calls, so each expectation relies on jet_open writing
// its own reason: a 1000-byte file, a missing path and a directory give three different errors.
TEST(JetOpen, RefusesWhatIsNoDatabase) {
    ScratchDir dir;
    ReadContext state;
    OpenError why = OpenError::None;

    write_bytes(dir.file("short.mdb"), raw_file(1000, 1));
    EXPECT_FALSE(jet_open(dir.file("short.mdb"), state, &why));
    EXPECT_EQ(why, OpenError::TooShort);

    EXPECT_FALSE(jet_open(dir.file("absent.mdb"), state, &why));
    EXPECT_EQ(why, OpenError::NotFound);

    EXPECT_FALSE(jet_open(dir.path(), state, &why));
    EXPECT_EQ(why, OpenError::IsDirectory);
}

// The source is made read-only and its times set back, then mode, size, both times and every byte
// are compared after opening, reading twelve pages and closing, so none of these steps may change
// the file.
TEST(JetOpen, ReadOnlySourceOpensAndIsLeftExactlyAsItWas) {
    ScratchDir dir;
    const auto path = dir.file("source.mdb");
    const auto bytes = test::sample_database(true);
    write_bytes(path, bytes);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // The pair is {access time, modification time}, both set to 1000000000 seconds; with flags 0
    // utimensat follows a symbolic link to the file.
    const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    ReadContext state;
    // With this flag jet_close closes the source itself, which is what lets the test expect
    // is_open() to be false right after it.
    state.close_source_on_release = true;
    auto file = jet_open(path, state);
    ASSERT_TRUE(file);
    for (std::int64_t p = 0; p < 12; ++p)
        load_page(*file, p);
    jet_close(*file, state);
    EXPECT_FALSE(file->is_open());

    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
    std::ifstream in(path, std::ios::binary);
    // The `{}` is the end-of-stream iterator, so the whole file is read back into `now` and
    // compared byte for byte.
    std::vector<std::uint8_t> now((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(now, bytes);
}

// Without close_source_on_release a released source stays open until the same context opens
// another file; streams the reader never opened, such as `unrelated`, must not be closed by that
// step.
TEST(JetOpen, ClosesOnlyTheSourcesItLeftOpen) {
    ScratchDir dir;
    write_bytes(dir.file("a.mdb"), test::sample_database(true));
    write_bytes(dir.file("b.mdb"), test::sample_database(false));
    write_bytes(dir.file("other.txt"), {'x', 'y'});
    std::FILE* unrelated = std::fopen(dir.file("other.txt").c_str(), "rb");
    ASSERT_TRUE(unrelated);

    ReadContext state;  // close_source_on_release = false
    auto a = jet_open(dir.file("a.mdb"), state);
    ASSERT_TRUE(a);
    jet_close(*a, state);
    EXPECT_TRUE(a->is_open()) << "released without the flag: stays open until the next open";
    // Opening b through the same context is what closes a, as the next expectation shows.
    auto b = jet_open(dir.file("b.mdb"), state);
    ASSERT_TRUE(b);
    EXPECT_FALSE(a->is_open());
    EXPECT_TRUE(b->is_open());
    EXPECT_EQ(std::fgetc(unrelated), 'x') << "streams the reader did not open stay usable";
    std::fclose(unrelated);

    // Releasing a table definition closes the source only with the flag.
    CatalogEntry entry{b, "Catalog", 1, 2};
    auto table = read_table_def(entry);
    ASSERT_TRUE(table);
    // free_table_def takes the definition by move and reads the flag at release time; with it
    // false the source of b stays open.
    free_table_def(std::move(table), state);
    EXPECT_TRUE(b->is_open());
    table = read_table_def(entry);
    ASSERT_TRUE(table);
    // The flag is set only after the second definition was read, so it is consulted when the
    // definition is freed, not when it is read or the file opened.
    state.close_source_on_release = true;
    free_table_def(std::move(table), state);
    EXPECT_FALSE(b->is_open());
    PageBuffer buffer{};
    EXPECT_EQ(read_page(*b, buffer, 0), 0) << "a closed source reads nothing";
}

// The builder writes 1251 into the header of a Jet 3 file; the reader must recover exactly that
// value and use it when decoding one-byte text.
TEST(JetOpen, TakesTheCodePageFromTheMaskedHeader) {
    JetFileBuilder b(false);
    b.set_code_page(1251);
    ReadContext state;
    auto file = jet_open_bytes(b.bytes(), state);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->code_page, 1251);
    std::string text;
    // In code page 1251 the byte 0xC0 is the Cyrillic capital A, and the expected output is its
    // two-byte UTF-8 form.
    const std::uint8_t cyrillic_a = 0xC0;
    file->decode_8bit_text(ByteView(&cyrillic_a, 1), text);
    EXPECT_EQ(text, "\xD0\x90");
}

// The table shows the order of choice for Jet 3: a nonzero jet3_code_page wins, then a nonzero
// header code page, then the code page of a known sort order, else 1252; a Jet 4 file keeps its
// header value whatever the option says.
TEST(JetOpen, Jet3TextWithoutACodePageTakesTheSortOrdersOrTheUsersCodePage) {
    struct Case {
        bool jet4;
        std::uint16_t header_code_page, sort_order;
        int option;
        int code_page;
        JetFile::CodePageOrigin origin;
        const char* byte_0xFD;  // what the byte 0xFD reads as (UTF-8)
    };
    using O = JetFile::CodePageOrigin;
    // Header code page 0 means none is stored; 0x7777 is an unknown sort order, so that case ends
    // at the 1252 default.
    const Case cases[] = {
        {false, 0, 0x041F, 0, 1254, O::SortOrder, "\xC4\xB1"},      // Turkish dotless i
        {false, 0, 0x0419, 0, 1251, O::SortOrder, "\xD1\x8D"},      // Cyrillic e
        {false, 0, 0x0401, 0, 1256, O::SortOrder, "\xE2\x80\x8E"},  // left-to-right mark
        {false, 1252, 0x041F, 0, 1252, O::Header, "\xC3\xBD"},      // the header wins
        {false, 1252, 0x0409, 1254, 1254, O::Context, "\xC4\xB1"},  // the user's choice wins
        {false, 0, 0x7777, 0, 1252, O::Default, "\xC3\xBD"},
        {true, 1252, 0x0804, 1254, 1252, O::Header, "\xC3\xBD"},  // Jet 4: no option
    };
    // The byte 0xFD decodes differently under each of these code pages, so its UTF-8 result proves
    // which one the file really uses, not just the number it reports.
    for (const Case& c : cases) {
        JetFileBuilder b(c.jet4);
        b.set_code_page(c.header_code_page);
        b.set_sort_order(c.sort_order);
        ReadContext state;
        // 0 leaves the choice to the file; any other value is the user's code page for Jet 3 text.
        state.jet3_code_page = c.option;
        auto file = jet_open_bytes(b.bytes(), state);
        ASSERT_TRUE(file);
        // The sort order is kept as stored whichever source the code page came from.
        EXPECT_EQ(file->sort_order, c.sort_order);
        EXPECT_EQ(file->code_page, c.code_page) << c.sort_order;
        EXPECT_EQ(file->code_page_origin, c.origin) << c.sort_order;
        std::string text;
        const std::uint8_t byte = 0xFD;
        file->decode_8bit_text(ByteView(&byte, 1), text);
        EXPECT_EQ(text, c.byte_0xFD) << c.sort_order;
    }
}

// Eight whole Jet 4 pages of 4096 bytes, page p holding the byte p at offset 100 for p from 1 to
// 7, followed by 1000 bytes of 0xAB, so the image is 33768 bytes long.
class PageReads : public ::testing::Test {
  protected:
    void SetUp() override {
        JetFileBuilder b(true, 8);
        for (int p = 1; p < 8; ++p)
            b.put_u8(p, 100, static_cast<std::uint8_t>(p));
        bytes = b.bytes();
        bytes.resize(bytes.size() + 1000, 0xAB);  // a partial ninth page
        file = jet_open_bytes(bytes, state);
        ASSERT_TRUE(file);
    }
    ReadContext state;
    std::vector<std::uint8_t> bytes;
    std::shared_ptr<JetFile> file;
};

// Loading page 7 twice costs one read, so it is served from the cache the second time; page 0 is
// read afresh on each load, two loads adding two reads, and leaves the cursor at 0.
TEST_F(PageReads, LoadPageCachesEveryPageButPageZero) {
    const auto reads = file->page_reads;
    load_page(*file, 7);
    load_page(*file, 7);
    EXPECT_EQ(file->page_reads, reads + 1);
    EXPECT_EQ(file->page[100], 7);
    load_page(*file, 0);
    load_page(*file, 0);
    EXPECT_EQ(file->page_reads, reads + 3);
    EXPECT_EQ(file->current_page, 0);
    EXPECT_EQ(file->cursor, 0u);
}

// Page 9 starts at byte 36864, past the 33768-byte image, so nothing is read and the buffer keeps
// its fill; page 2^62 would lie at byte 2^74, beyond 64 bits, yet must also read nothing.
TEST_F(PageReads, PagesAtOrPastTheEndReadNothing) {
    PageBuffer buffer;
    buffer.fill(0x11);
    EXPECT_EQ(read_page(*file, buffer, 9), 0) << "starts exactly at the end";
    EXPECT_EQ(buffer[0], 0x11);
    EXPECT_EQ(read_page(*file, buffer, -1), 0);
    EXPECT_EQ(read_page(*file, buffer, std::int64_t{1} << 62), 0);
    EXPECT_EQ(buffer[0], 0x11);
    // The partial page counts as no page and returns 0, yet its 1000 bytes are copied: byte 999
    // holds 0xAB while byte 1000 keeps the earlier fill.
    EXPECT_EQ(read_page(*file, buffer, 8), 0) << "partial page";
    EXPECT_EQ(buffer[999], 0xAB);
    EXPECT_EQ(buffer[1000], 0x11);
    EXPECT_EQ(read_page(*file, buffer, 3), 4096);
    EXPECT_EQ(buffer[100], 3);
}

// Each getter returns -1 and leaves the cursor alone when its field would start before 0 or end
// past byte 4095, and otherwise advances the cursor by its width; get_u16 at 4094 covers 4094 and
// 4095, while at 4095 it would need byte 4096.
TEST_F(PageReads, FieldReadsStayInsideThePage) {
    load_page(*file, 1);
    file->page[4092] = 0xFF;
    file->page[4093] = 0xFF;
    file->page[4094] = 0xFF;
    file->page[4095] = 0xFF;
    struct Case {
        // One signature shared by all the integer getters, so the table can hold any of them.
        std::int32_t (*read)(JetFile&, std::int64_t);
        std::int64_t offset;
        std::int32_t expected;
        std::uint32_t cursor_growth;
    };
    // get_u32 at 4092 reads four 0xFF bytes, which as a signed 32-bit value is also -1; that read
    // succeeds, and only the cursor growth of 4 tells it from a refused read.
    const Case cases[] = {
        {get_u16, 4094, 0xFFFF, 2},   {get_u16, 4095, -1, 0}, {get_u16, -1, -1, 0},
        {get_u24, 4093, 0xFFFFFF, 3}, {get_u24, 4094, -1, 0}, {get_u32, 4092, -1, 4},
        {get_u32, 4093, -1, 0},       {get_u8, 100, 1, 1},    {get_u8, 4096, -1, 0},
    };
    for (const Case& c : cases) {
        const auto cursor = file->cursor;
        EXPECT_EQ(c.read(*file, c.offset), c.expected) << c.offset;
        EXPECT_EQ(file->cursor, cursor + c.cursor_growth) << c.offset;
    }
    const auto cursor = file->cursor;
    // An eight-byte field at 4089 would end at byte 4096, one past the page, so get_f64 gives -1.0
    // and the cursor stays.
    EXPECT_EQ(get_f64(*file, 4089), -1.0);
    EXPECT_EQ(file->cursor, cursor);
}

// The raw buffer readers take a plain PageBuffer: a negative offset counts from the page end (-2
// is 4094, -1 is 4095), values are little-endian, and bytes past the page read as zero, so buf_u16
// at 4095 gives 0x12 plus a zero high byte.
TEST(BufferReads, NegativeOffsetsWrapAndOutsideBytesReadZero) {
    PageBuffer b{};
    b[4094] = 0x34;
    b[4095] = 0x12;
    EXPECT_EQ(buf_u16(b, -2), 0x1234);
    EXPECT_EQ(buf_u16(b, 4095), 0x0012);
    EXPECT_EQ(buf_u32(b, 5000), 0);
    EXPECT_EQ(buf_u8(b, -1), 0x12);
}

}  // namespace
}  // namespace tessaly::reader
