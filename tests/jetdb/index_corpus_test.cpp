// Our index keys against Access's: for every Access-made Jet 4 file of the
// corpus, every leaf entry of every index is re-encoded from the row it points
// at and compared byte for byte. Also rebuilds each index's pages from the
// same entries and compares them with Access's pages. Prints the share of
// exact matches per file.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "index_page_parse.h"
#include "jet4_mini_reader.h"
#include "jetdb/indexes/index_key.h"
#include "jetdb/indexes/index_pages.h"
#include "support/corpus.h"

namespace tessaly::jetdb {
namespace {

// general_order compares a text column's locale id with this constant, and its sort version with
// 0; an index with any other text column is only counted under skipped.
constexpr std::uint16_t kGeneralLcid = 0x0409;

// Writes each byte as two upper-case hex digits and a space, so {0x7F, 0x01} becomes "7F 01 ".
// This puts Access's key and ours side by side in a failure message. The 4-byte buffer holds the
// two digits, the space and the terminator.
std::string hex(const std::vector<std::uint8_t>& b) {
    std::string s;
    char buf[4];
    for (auto x : b) {
        std::snprintf(buf, sizeof buf, "%02X ", x);
        s += buf;
    }
    return s;
}

std::string utf8ish(const std::u16string& t) {
    std::string s;
    for (char16_t c : t) {
        if (c < 0x80) {
            s.push_back(static_cast<char>(c));
        } else {
            char buf[10];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            s += buf;
        }
    }
    return s;
}

// Per-file counts: entries and matched give the printed share and add to the run totals;
// pages_same and pages_compared give the page line.
struct FileTally {
    std::size_t entries = 0;
    std::size_t matched = 0;
    std::size_t skipped = 0;  // indexes over text in another sort order, unreadable rows
    std::size_t indexes = 0;
    std::size_t pages_same = 0;
    std::size_t pages_compared = 0;
};

// True when every text column of the index uses the General (legacy) order.
bool general_order(const test::MiniTable& t, const test::MiniIndex& idx) {
    // An index column missing from the table makes the whole index unusable and returns false.
    // Non-text columns never disqualify an index.
    for (const auto& [num, asc] : idx.columns) {
        const auto* c = t.column(num);
        if (c == nullptr) return false;
        if ((c->spec.type == ColumnType::Text || c->spec.type == ColumnType::Memo) &&
            (c->lcid != kGeneralLcid || c->sort_version != 0))
            return false;
    }
    return true;
}

// Rebuilds the index from Access's own entries and compares the pages,
// handing out Access's page numbers in tree order.
bool same_pages(const test::Jet4MiniReader& r, const test::MiniTable& t,
                const std::vector<test::MiniEntry>& entries,
                const std::vector<std::uint32_t>& access_pages) {
    // Access's entries go to the writer in the order Access stored them, with key, page and row
    // copied unchanged.
    std::vector<IndexEntry> in;
    for (const auto& e : entries)
        in.push_back(IndexEntry{e.key, e.page, e.row});
    std::size_t next = 0;
    bool same = true;
    std::size_t written = 0;
    // The first callback hands out Access's page numbers in the order the writer asks for pages.
    // After the list runs out it returns 0xFFFFFF, and every further page pushes written past
    // access_pages.size(), so the result is false.
    write_index_pages(
        std::move(in), t.tdef_page,
        [&] { return next < access_pages.size() ? access_pages[next++] : 0xFFFFFFu; },
        [&](std::uint32_t n, std::span<const std::uint8_t> bytes) {
            ++written;
            // A page number past the end of the file counts as a difference. Otherwise std::equal
            // compares the written bytes with the same number of leading bytes of Access's page.
            if (n >= r.page_count() || !std::equal(bytes.begin(), bytes.end(), r.page(n)))
                same = false;
        });
    // Both the bytes and the page count must agree: if the writer uses fewer pages than Access,
    // the result is false even when every written page matches.
    return same && written == access_pages.size();
}

TEST(IndexCorpus, KeysMatchAccessIndexPages) {
    // Without a corpus folder the test reports a skip instead of passing without checking
    // anything.
    if (tessaly::test::corpus_dir().empty()) GTEST_SKIP() << "corpus folder absent";
    std::size_t total = 0, total_matched = 0;
    for (const auto& path : tessaly::test::corpus_files()) {
        auto reader = test::Jet4MiniReader::open(path);
        // Files the mini reader rejects are left out of every tally and of the totals.
        if (!reader) continue;  // Jet 3 and other formats
        FileTally tally;
        std::map<std::string, int> shown;
        for (auto tdef : reader->indexed_tdef_pages()) {
            const auto table = reader->table(tdef);
            if (!table) continue;
            for (const auto& idx : table->indexes) {
                // A root of 0 or past the last page leaves no tree to read; such an index is
                // neither compared nor counted as skipped.
                if (idx.root == 0 || idx.root >= reader->page_count()) continue;
                std::vector<std::uint32_t> pages;
                // pages receives the index's page numbers in tree order, which same_pages then
                // hands back to the writer.
                const auto entries = reader->leaf_entries(idx.root, &pages);
                // Entries are read before this check so that a skipped index adds all its entries
                // to skipped.
                if (!general_order(*table, idx)) {
                    tally.skipped += entries.size();
                    continue;
                }
                ++tally.indexes;
                // One page comparison is made per general-order index, so pages_compared always
                // equals indexes.
                ++tally.pages_compared;
                if (same_pages(*reader, *table, entries, pages)) ++tally.pages_same;
                for (const auto& e : entries) {
                    std::vector<std::uint8_t> key;
                    bool readable = true;
                    std::u16string text;
                    for (const auto& [num, asc] : idx.columns) {
                        const auto* col = table->column(num);
                        // The key is rebuilt from the row that the leaf entry points at (its page
                        // and row), not from the entry's own bytes.
                        const auto v = reader->value(*table, *col, e.page, e.row);
                        if (!v) {
                            readable = false;
                            break;
                        }
                        // The column texts are joined only to show them in a failure message.
                        text += v->text;
                        // Column keys are appended one after another in index order, and each
                        // column keeps its own direction.
                        append_index_key(key, col->spec, *v, asc);
                    }
                    // An entry whose row can't be read counts once under skipped and stays out of
                    // entries, so it never lowers the match share.
                    if (!readable) {
                        ++tally.skipped;
                        continue;
                    }
                    ++tally.entries;
                    if (key == e.key) {
                        ++tally.matched;
                    } else if (shown[idx.name]++ < 3) {
                        ADD_FAILURE()
                            << path.filename().string() << " index [" << idx.name << "] row "
                            << e.page << ":" << int(e.row) << " text \"" << utf8ish(text)
                            << "\"\n  access " << hex(e.key) << "\n  ours   " << hex(key);
                    }
                }
            }
        }
        // A file with no compared index prints no line and adds nothing to the totals.
        if (tally.indexes == 0) continue;
        total += tally.entries;
        total_matched += tally.matched;
        // When a file has no readable entries its share prints as 100%, which avoids dividing by
        // zero.
        std::printf("%-60s keys %zu/%zu exact (%.1f%%), %zu skipped; pages identical %zu/%zu\n",
                    path.filename().string().c_str(), tally.matched, tally.entries,
                    tally.entries ? 100.0 * tally.matched / tally.entries : 100.0, tally.skipped,
                    tally.pages_same, tally.pages_compared);
    }
    std::printf("all Jet 4 files: keys %zu/%zu exact\n", total_matched, total);
    // Only key mismatches fail the test; page differences are printed but are not asserted.
    EXPECT_EQ(total_matched, total);
}

}  // namespace
}  // namespace tessaly::jetdb
