// Index pages written for a fixed data set stay byte for byte the same: a
// faster key builder, sorter or page packer must not change what lands on
// disk. The data set mixes the key types and index shapes the writer
// handles (scrambled numbers, duplicate and accented texts, a descending
// multi-column unique index, nulls in an index that ignores them, an index
// added after the rows) and is large enough for node levels.
//
// The expected digests were taken from the writer whose pages Access-made
// files and the verifier confirm (index_corpus_test, database_index_test);
// a deliberate change of the page format must update them. Every index is
// named, as generated names differ from one database session to the next.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "jetdb/pages/jet4_layout.h"
#include "jetdb/writer_fixture.h"
#include "support/page_walk.h"

namespace tessaly::jetdb::test {
namespace {

using namespace layout;

// FNV-1a over the bytes of the file's table-definition and index pages.
std::uint64_t digest_of_index_pages(const std::filesystem::path& file, std::size_t& pages) {
    std::uint64_t h = tessaly::test::kFnv1aStart;
    pages = 0;
    tessaly::test::read_pages(file, [&](std::uint64_t, const std::vector<char>& page) {
        const auto type = static_cast<std::uint8_t>(page[0]);
        if (type != kPageTypeTdef && type != kPageTypeIndexNode && type != kPageTypeIndexLeaf)
            return;
        ++pages;
        tessaly::test::fnv1a(h, page);
    });
    return h;
}

void write_fixed_data_set(const std::filesystem::path& file) {
    Database db(fixed_options());
    db.create(file, kLocale, 0);
    db.execute("CREATE TABLE [T]([Id] LONG);", 128);
    db.execute("ALTER TABLE [T] ADD CONSTRAINT [PK_T] PRIMARY KEY ([Id]);", 128);
    db.execute("ALTER TABLE [T] ADD [Name] TEXT(50);", 128);
    db.execute("CREATE INDEX MyIndex1 ON [T]([Name])", 128);
    db.execute("ALTER TABLE [T] ADD [Amount] DOUBLE;", 128);
    db.execute("ALTER TABLE [T] ADD [Code] SHORT;", 128);
    db.execute("CREATE UNIQUE INDEX U ON [T]([Code] DESC, [Amount], [Id])", 128);
    db.execute("ALTER TABLE [T] ADD [Note] TEXT(20);", 128);
    db.execute("CREATE INDEX N ON [T]([Note]) WITH IGNORE NULL", 128);
    const char* const names[] = {"Müller", "Muller", "Ærøskøbing", "co-op", "coop",
                                 "Ørsted", "Straße", "strasse",    "Zoë",   "a b"};
    Recordset rs(db);
    rs.open(-1, "SELECT * FROM [T]", 0);
    constexpr long kRows = 20000;
    for (long i = 0; i < kRows; ++i) {
        const long id = (i * 7919) % kRows - kRows / 2;
        rs.add_new();
        rs.set_field_value("Id", std::to_string(id));
        rs.set_field_value("Name", std::string(names[i % 10]) + " " + std::to_string(i % 1500));
        rs.set_field_value("Amount", std::to_string((i % 41) - 20) + ".25");
        rs.set_field_value("Code", std::to_string(i % 300 - 150));
        if (i % 3 == 0) rs.set_field_value("Note", "n" + std::to_string(i % 17));
        rs.update();
    }
    rs.close();
    db.execute("CREATE INDEX Late ON [T]([Amount] DESC, [Name])", 128);
    db.close();
}

TEST(WriterIndexGolden, FixedDataSetGivesTheSameIndexPages) {
    ScratchDir dir;
    const auto file = dir.file("golden.mdb");
    write_fixed_data_set(file);
    std::size_t pages = 0;
    const std::uint64_t digest = digest_of_index_pages(file, pages);
    EXPECT_EQ(pages, 343u);
    EXPECT_EQ(digest, 0x9e8b93bf1c95589bull) << std::hex << digest;
    expect_verified(file);
}

}  // namespace
}  // namespace tessaly::jetdb::test
