// The page-owner index: pages already read whole are not read again for it,
// and its answers are the same whichever pages were read before the question.
#include <gtest/gtest.h>

#include "reader/definition_salvage.h"
#include "reader/page_owners.h"
#include "support/io_fault_script.h"
#include "support/jet_page_builder.h"

namespace tessaly::reader {
namespace {

using test::IoFaultScript;
using test::JetFileBuilder;
using test::ScratchDir;

constexpr std::uint32_t kNamed = 100;
constexpr std::uint32_t kOrphan = 200;

// Data pages of a named table around one page of a table no catalog row names.
struct Layout {
    std::filesystem::path path;
    int named_first = 0, orphan = 0, named_last = 0, pages = 0;
};

Layout build(const ScratchDir& dir) {
    JetFileBuilder b(true);
    Layout l;
    l.named_first = b.add_data_page(kNamed);
    b.add_data_page(kNamed);
    l.orphan = b.add_data_page(kOrphan);
    l.named_last = b.add_data_page(kNamed);
    l.pages = b.page_count();
    l.path = dir.file("owners.mdb");
    b.write(l.path);
    return l;
}

TEST(PageOwners, PagesReadWholeAreNotScannedAgainUnlessTheirOwnerIsAsked) {
    ScratchDir dir;
    const Layout l = build(dir);
    const std::vector<std::int64_t> named = {kNamed};
    struct Case {
        const char* what;
        std::vector<int> read_before;
        // Header reads the orphan question makes (besides its one read of
        // the free-page map).
        int scan_reads;
    };
    const int headers = l.pages - 1;  // page 0 is never scanned
    const std::vector<Case> cases = {
        {"nothing read before", {}, headers},
        {"the named table's pages read",
         {l.named_first, l.named_first + 1, l.named_last},
         headers - 3},
        // A stray map leading to the orphan's page: its owner was left out,
        // so the question about it reads every header.
        {"the orphan's page read", {l.orphan}, headers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IoFaultScript reads;
        ReadContext context;
        context.io_faults = &reads;
        auto file = jet_open(l.path, context);
        ASSERT_TRUE(file);
        PageBuffer buffer{};
        for (int page : c.read_before)
            ASSERT_GT(read_page(*file, buffer, page), 0);
        const std::size_t before = reads.count(IoStep::Read);
        EXPECT_EQ(unnamed_data_owners(*file, named), std::vector<std::int64_t>{kOrphan});
        EXPECT_EQ(reads.count(IoStep::Read) - before, static_cast<std::size_t>(c.scan_reads) + 1);
        // The named table's pages are still found, in order.
        EXPECT_EQ(next_page_owned_by(*file, kNamed, 0), l.named_first);
        EXPECT_EQ(next_page_owned_by(*file, kNamed, l.named_first + 1), l.named_last);
        EXPECT_EQ(next_page_owned_by(*file, kNamed, l.named_last), 0);
        EXPECT_EQ(next_page_owned_by(*file, kOrphan, 0), l.orphan);
        EXPECT_EQ(data_page_owner(*file, l.orphan), kOrphan);
        EXPECT_EQ(data_page_owner(*file, 0), -1);
        EXPECT_EQ(data_page_owner(*file, l.pages), -1);
    }
}

}  // namespace
}  // namespace tessaly::reader
