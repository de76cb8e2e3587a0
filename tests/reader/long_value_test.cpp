// Memo values: inline, one long-value row, chains of rows.
#include <gtest/gtest.h>

#include "reader/long_value.h"
#include "reader/row_reader.h"
#include "support/corpus.h"
#include "support/jet_page_builder.h"
#include "support/table_read.h"

namespace tessaly::reader {
namespace {

using test::JetFileBuilder;
using test::memo_header;

// In the memo length word the top bit marks text stored right after the header and the next bit
// marks text in a single long-value row; the low bits give the byte length, and a word with
// neither bit set is followed as a chain of rows.
constexpr std::uint32_t kInline = 0x80000000u;
constexpr std::uint32_t kSingle = 0x40000000u;

// Takes the left operand by value and appends to it, so headers, links and texts can be joined in
// one expression.
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a,
                                    const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Copies the characters without a terminator, so escaped bytes such as 0xFF and 0xFE go into the
// value unchanged.
std::vector<std::uint8_t> ascii(const std::string& s) {
    return {s.begin(), s.end()};
}

// A data page with owner 0 and the marker "LVAL" at offset 4, the marker that makes the row walk
// pass a page over as no data page.
int add_long_value_page(JetFileBuilder& b) {
    const int p = b.add_data_page(0);
    b.put_bytes(p, 4, ascii("LVAL"));
    return p;
}

// Renders `value` placed at offset 500 of data page 1, and checks that the
// data page stays current and intact.
struct MemoFixture {
    explicit MemoFixture(bool jet4) : b(jet4) {}
    // Marks page 1 as a data page, places the value at offset 500, opens the image and renders;
    // `out` starts as "stale", so every case expecting "" proves that render_memo replaces the
    // string rather than appending to it.
    std::string render(const std::vector<std::uint8_t>& value, std::size_t max_bytes = 0) {
        b.put_bytes(1, 0, {1, 1});
        b.put_bytes(1, 500, value);
        file = jet_open_bytes(b.bytes(), state);
        if (!file) return "<no file>";
        // A max_bytes of 0 keeps the file's own limit on long-value size.
        if (max_bytes) file->limits.max_long_value_bytes = max_bytes;
        load_page(*file, 1);
        const PageBuffer before = file->page;
        std::string out = "stale";
        render_memo(*file, 500, static_cast<std::int64_t>(value.size()), out, &partial, form,
                    &compressed);
        EXPECT_EQ(file->current_page, 1);
        // Long-value pages must therefore be read through a buffer other than the main page, so
        // the caller's data page is still current and unchanged afterwards.
        EXPECT_TRUE(file->page == before) << "the data page must stay in the main buffer";
        return out;
    }
    JetFileBuilder b;
    // Utf8 gives decoded text; the stored-form test switches this to Stored, and `partial` and
    // `compressed` receive render_memo's reports.
    TextForm form = TextForm::Utf8;
    bool partial = false;
    bool compressed = false;
    ReadContext state;
    std::shared_ptr<JetFile> file;
};

TEST(InlineMemo, TextFollowsTheHeader) {
    struct Case {
        const char* label;
        bool jet4;
        std::vector<std::uint8_t> value;
        std::string text;
    };
    // Lengths count stored bytes: 3 cuts "Hello" to "Hel"; the compressed case has 7 bytes, the
    // two leading 0xFF 0xFE plus five one-byte characters; UTF-16 "Hello" is 10 bytes; length 0
    // gives "" though text follows, and four bytes, fewer than a header, give "".
    const Case cases[] = {
        {"jet3", false, memo_header(kInline | 5, 0, 0) + ascii("Hello"), "Hello"},
        {"jet3_cut_at_length", false, memo_header(kInline | 3, 0, 0) + ascii("Hello"), "Hel"},
        {"jet3_accents", false, memo_header(kInline | 4, 0, 0) + ascii("caf\xE9"), "caf\xC3\xA9"},
        {"jet4_compressed", true, memo_header(kInline | 7, 0, 0) + ascii("\xFF\xFEHello"), "Hello"},
        {"jet4_utf16", true, memo_header(kInline | 10, 0, 0) + test::utf16le("Hello"), "Hello"},
        {"zero_length", true, memo_header(kInline, 0, 0) + test::utf16le("Hello"), ""},
        {"shorter_than_header", true, {0x05, 0, 0, 0x80}, ""},
    };
    // A fresh fixture per case, since render writes the value into the builder's page 1 and keeps
    // the opened file.
    for (const Case& c : cases) {
        MemoFixture f(c.jet4);
        EXPECT_EQ(f.render(c.value), c.text) << c.label;
    }
}

// A single-row memo names a row on a long-value page and takes that row's bytes; 18 bytes are the
// nine UTF-16 units of "whole row".
TEST(SingleRowMemo, RowBoundsOnTheLongValuePage) {
    {
        MemoFixture f(true);
        const int lv = add_long_value_page(f.b);
        f.b.add_row(lv, test::utf16le("whole row"));
        EXPECT_EQ(f.render(memo_header(kSingle | 18, 0, lv)), "whole row");
    }
    {
        MemoFixture f(false);
        const int lv = add_long_value_page(f.b);
        // Row entries descend, so row 2 runs from its start 1400 up to row 1's start 1500: exactly
        // 100 bytes, which keeps "not this" at 1500 out.
        f.b.set_row_count(lv, 3);
        f.b.set_row_entry(lv, 0, 1900);
        f.b.set_row_entry(lv, 1, 1500);
        f.b.set_row_entry(lv, 2, 1400);
        std::vector<std::uint8_t> text(100, 'x');
        text[0] = 'A';
        text[99] = 'Z';
        f.b.put_bytes(lv, 1400, text);
        f.b.put_bytes(lv, 1500, ascii("not this"));
        const std::string out = f.render(memo_header(kSingle | 100, 2, lv));
        EXPECT_EQ(out.size(), 100u);
        EXPECT_EQ(out.front(), 'A');
        EXPECT_EQ(out.back(), 'Z');
    }
    {
        MemoFixture f(true);
        // Page 999 lies past the end of the image, so nothing can be read and the result is empty.
        EXPECT_EQ(f.render(memo_header(kSingle | 10, 0, 999)), "") << "page past the end";
    }
}

// Each chain row starts with a four-byte link, byte 0 the row and bytes 1 to 3 the page, which is
// not part of the text; an all-zero link ends the chain. The second page is added first, so link
// order differs from page order.
TEST(ChainedMemo, JoinsRowsInLinkOrder) {
    MemoFixture f(true);
    const int second = add_long_value_page(f.b);
    const int first = add_long_value_page(f.b);
    f.b.add_row(second, std::vector<std::uint8_t>{0, 0, 0, 0} + test::utf16le("world"));
    const auto link = std::vector<std::uint8_t>{0, static_cast<std::uint8_t>(second), 0, 0};
    f.b.add_row(first, link + test::utf16le("Hello "));
    // Length 22 is 12 bytes for "Hello " plus 10 for "world", neither bit set, so the value is
    // followed as a chain from row 0 of `first`.
    EXPECT_EQ(f.render(memo_header(22, 0, first)), "Hello world");
}

// A chain that breaks keeps what its readable rows hold, cut at the last
// whole character, and says it is partial.
TEST(ChainedMemo, ABrokenChainKeepsItsReadablePart) {
    // Every first row here links to row 0 of page 1000, which does not exist, so the chain breaks
    // after one row.
    const std::vector<std::uint8_t> past_the_end = {0, 0xE8, 0x03, 0};  // row 0 of page 1000
    struct Case {
        const char* label;
        bool jet4;
        std::vector<std::uint8_t> first_row_text;
        std::uint32_t length;
        std::string text;
    };
    // The text is cut back to the last whole character: a trailing odd byte is dropped, as is a
    // lone high surrogate (0xD83D stored as 3D D8); in compressed text the 0 byte starts two-byte
    // units, so the single 0x41 after it is half a unit.
    const std::vector<Case> cases = {
        {"utf16", true, test::utf16le("kept"), 16, "kept"},
        {"odd byte", true, test::utf16le("kept") + std::vector<std::uint8_t>{'x'}, 16, "kept"},
        {"half a surrogate pair", true, test::utf16le("ab") + std::vector<std::uint8_t>{0x3D, 0xD8},
         16, "ab"},
        {"compressed, half a unit", true,
         ascii("\xFF\xFE"
               "ab") +
             std::vector<std::uint8_t>{0, 0x41},
         16, "ab"},
        {"jet3", false, ascii("kept"), 16, "kept"},
    };
    for (const Case& c : cases) {
        MemoFixture f(c.jet4);
        const int first = add_long_value_page(f.b);
        f.b.add_row(first, past_the_end + c.first_row_text);
        EXPECT_EQ(f.render(memo_header(c.length, 0, first)), c.text) << c.label;
        EXPECT_TRUE(f.partial) << c.label;
    }
    {
        // The second page was zeroed: no long-value page any more.
        MemoFixture f(true);
        // add_page gives a page without the long-value marker, so the link from `first` leads to a
        // page that cannot be read as part of the chain.
        const int second = f.b.add_page();
        const int first = add_long_value_page(f.b);
        f.b.add_row(first, std::vector<std::uint8_t>{0, static_cast<std::uint8_t>(second), 0, 0} +
                               test::utf16le("Hello "));
        EXPECT_EQ(f.render(memo_header(22, 0, first)), "Hello ");
        EXPECT_TRUE(f.partial);
    }
    {
        // Nothing readable at all: no value.
        MemoFixture f(true);
        // Page 1000 does not exist, so not even the first row can be read; with nothing kept the
        // value is not reported as partial.
        EXPECT_EQ(f.render(memo_header(16, 0, 1000)), "");
        EXPECT_FALSE(f.partial);
    }
    {
        MemoFixture f(true);
        const int second = add_long_value_page(f.b);
        const int first = add_long_value_page(f.b);
        f.b.add_row(second, std::vector<std::uint8_t>{0, 0, 0, 0} + test::utf16le("world"));
        f.b.add_row(first, std::vector<std::uint8_t>{0, static_cast<std::uint8_t>(second), 0, 0} +
                               test::utf16le("Hello "));
        EXPECT_EQ(f.render(memo_header(22, 0, first)), "Hello world");
        // The same chain as in JoinsRowsInLinkOrder, here checked to report partial as false when
        // every link resolves.
        EXPECT_FALSE(f.partial) << "a whole chain";
    }
}

// For copying, a memo of one-byte characters stored compressed comes as it
// is stored, inline, in one row or joined from a chain, whole or cut short;
// any other memo as UTF-16LE, and a Jet 3 memo as UTF-8.
TEST(ChainedMemo, StoredFormKeepsCompressedOneByteTextAsStored) {
    const std::vector<std::uint8_t> past_the_end = {0, 0xE8, 0x03, 0};  // row 0 of page 1000
    const std::vector<std::uint8_t> none;
    struct Case {
        const char* label;
        bool jet4;
        std::uint32_t length_flags;
        std::vector<std::uint8_t> first;   // inline: the text; else the first row
        std::vector<std::uint8_t> second;  // the second row of a chain of two
        std::string data;
        bool compressed;
        bool partial;
    };
    // Compressed one-byte text keeps its 0xFF 0xFE mark and raw bytes and reports compressed; once
    // any part holds a two-byte run (the 0 byte, then 3A 04, then 0 back), the whole value comes
    // as UTF-16LE and compressed is false. Lengths count stored bytes: 5 plus 8 is 13, 3 plus 5 is
    // 8.
    const std::vector<Case> cases = {
        {"inline", true, kInline | 7, ascii("\xFF\xFEHello"), none, "\xFF\xFEHello", true, false},
        {"inline utf16", true, kInline | 4, test::utf16le("Hi"), none, std::string("H\0i\0", 4),
         false, false},
        {"single row", true, kSingle | 5,
         ascii("\xFF\xFE"
               "abc"),
         none,
         "\xFF\xFE"
         "abc",
         true, false},
        {"chain", true, 13, ascii("\xFF\xFEHel"), ascii("lo world"), "\xFF\xFEHello world", true,
         false},
        {"chain with a two-byte run", true, 8, ascii("\xFF\xFEH"),
         std::vector<std::uint8_t>{0, 0x3A, 0x04, 0, 'i'}, std::string("H\0\x3A\x04i\0", 6), false,
         false},
        {"cut short", true, 16, past_the_end + ascii("\xFF\xFEkep"), none, "\xFF\xFEkep", true,
         true},
        {"jet3", false, kSingle | 4, ascii("caf\xE9"), none, "caf\xC3\xA9", false, false},
    };
    for (const Case& c : cases) {
        MemoFixture f(c.jet4);
        f.form = TextForm::Stored;
        std::vector<std::uint8_t> value;
        // The layout follows the length flags: inline text after the header, else one row when no
        // second part is given, else a chain of two rows linked first to second.
        if (c.length_flags & kInline) {
            value = memo_header(c.length_flags, 0, 0) + c.first;
        } else if (c.second.empty()) {
            const int page = add_long_value_page(f.b);
            f.b.add_row(page, c.first);
            value = memo_header(c.length_flags, 0, static_cast<std::uint32_t>(page));
        } else {
            const int second = add_long_value_page(f.b);
            const int first = add_long_value_page(f.b);
            f.b.add_row(second, std::vector<std::uint8_t>{0, 0, 0, 0} + c.second);
            f.b.add_row(
                first,
                std::vector<std::uint8_t>{0, static_cast<std::uint8_t>(second), 0, 0} + c.first);
            value = memo_header(c.length_flags, 0, static_cast<std::uint32_t>(first));
        }
        // In Stored form Jet 3 text still comes decoded to UTF-8, as the jet3 case shows.
        EXPECT_EQ(f.render(value), c.data) << c.label;
        EXPECT_EQ(f.compressed, c.compressed) << c.label;
        EXPECT_EQ(f.partial, c.partial) << c.label;
    }
}

TEST(ChainedMemo, LoopsEndAndLongTextsAreKept) {
    {
        MemoFixture f(true);
        // Row 0 of this page links back to itself; rendering must stop after "ab" rather than
        // follow the link forever.
        const int p = add_long_value_page(f.b);
        // Row 0 links to itself.
        f.b.add_row(p, std::vector<std::uint8_t>{0, static_cast<std::uint8_t>(p), 0, 0} +
                           test::utf16le("ab"));
        EXPECT_EQ(f.render(memo_header(4, 0, p)), "ab");
    }
    {
        // Ten rows of 2000 characters: far beyond 16383 bytes, all kept.
        MemoFixture f(true);
        std::vector<int> pages;
        for (int i = 0; i < 10; ++i)
            pages.push_back(add_long_value_page(f.b));
        for (int i = 0; i < 10; ++i) {
            // Each row links to row 0 of the next page, and the last row's page 0 ends the chain;
            // these page numbers all fit in the one byte used.
            const std::uint8_t next = i + 1 < 10 ? static_cast<std::uint8_t>(pages[i + 1]) : 0;
            f.b.add_row(pages[i], std::vector<std::uint8_t>{0, next, 0, 0} +
                                      test::utf16le(std::string(2000, static_cast<char>('a' + i))));
        }
        // Each row holds 2000 UTF-16 units, 4000 bytes, so the length is 40000 and the decoded
        // text 20000 one-byte characters, "a" to "j" in chain order.
        const std::string out = f.render(memo_header(40000, 0, pages[0]));
        ASSERT_EQ(out.size(), 20000u);
        EXPECT_EQ(out.substr(0, 2), "aa");
        EXPECT_EQ(out.substr(19998), "jj");

        MemoFixture bounded(true);
        // Copying the builder gives the second fixture the same pages; a bound of 10 bytes keeps
        // five UTF-16 units, so only "aaaaa" comes out.
        bounded.b = f.b;
        EXPECT_EQ(bounded.render(memo_header(40000, 0, pages[0]), 10), "aaaaa") << "safety bound";
    }
}

// On the undamaged corpus every long value is whole: a chain taken for broken
// there would cut real values.
TEST(CorpusLongValues, NoLongValueOfASoundFileIsPartial) {
    const auto files = test::corpus_files();
    if (files.empty()) GTEST_SKIP() << "corpus absent";
    std::int64_t long_values = 0;
    // rewind_rows is called before the loop so each table is read from its first row; next_row
    // gives 1 for each row read.
    test::for_each_corpus_table([&](const auto& path, ReadContext& state, TableDef& table) {
        rewind_rows(table);
        while (next_row(table, state) == 1) {
            for (const ColumnValue& v : state.column_values) {
                // Only non-null values of long-value types are counted and checked; the final
                // count must be positive, or the test would have passed without checking anything.
                if (v.null || !format::is_long_value_type(v.type)) continue;
                ++long_values;
                EXPECT_FALSE(v.partial) << path.filename() << " [" << table.entry.name << "]";
            }
        }
    });
    EXPECT_GT(long_values, 0);
}

}  // namespace
}  // namespace tessaly::reader
