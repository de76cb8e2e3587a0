// Our new, empty database next to the empty databases made by Access and by
// the Jet engine alone (from the shared corpus): page-0 fields, the system
// tables' columns, the catalog rows and the permission rows. Every
// difference is printed; the test fails on any difference that is not one of
// the known, explained ones:
//   - creation dates, and everything derived from them (the password mask,
//     the scrambled account ids);
//   - the engine build number recorded in the header;
//   - objects Access adds when it first opens a database (its containers,
//     documents and MSysAccessObjects / navigation tables) with their
//     permissions, and the Admins-group permissions of its workgroup.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "common/le.h"
#include "jetdb/pages/header_page.h"
#include "jetdb/pages/jet4_layout.h"
#include "jetdb/writer_fixture.h"
#include "support/corpus.h"
#include "support/jet_describe.h"
#include "support/oracles.h"

namespace tessaly::jetdb::test {
namespace {

using namespace layout;
using tessaly::test::corpus_dir;
using tessaly::test::CsvTable;
using tessaly::test::mdbtools_export;
using tessaly::test::run_capture;
using tessaly::test::shell_quote;

const char* const kReferences[] = {"jackcess-adox_jet4.mdb", "jackcess-emptyJet4.mdb",
                                   "jackcess-empty.mdb", "jackcess-empty2003.mdb"};

// Names of what Access itself adds on first open (containers, documents,
// its own tables).
bool added_by_access(const std::string& name) {
    static const std::set<std::string> kNames = {"DataAccessPages",
                                                 "Forms",
                                                 "Modules",
                                                 "Reports",
                                                 "Scripts",
                                                 "SysRel",
                                                 "AccessLayout",
                                                 "SummaryInfo",
                                                 "UserDefined",
                                                 "MSysAccessObjects",
                                                 "MSysAccessStorage",
                                                 "MSysNavPaneGroupCategories",
                                                 "MSysNavPaneGroups",
                                                 "MSysNavPaneGroupToObjects",
                                                 "MSysNavPaneObjectIDs"};
    return kNames.count(name) > 0;
}

// Page-0 fields that do not depend on the creation date.
std::map<std::string, std::string> header_fields(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> page(kPageSize);
    in.read(reinterpret_cast<char*>(page.data()), static_cast<std::streamsize>(page.size()));
    rc4_apply(kHeaderMaskKey,
              std::span<std::uint8_t>(page).subspan(kHeaderMaskedOffset, kHeaderMaskedLength));
    ByteView v(page);
    std::map<std::string, std::string> f;
    f["signature"] = std::string(reinterpret_cast<const char*>(page.data()) + kEngineNameOffset);
    f["version"] = std::to_string(page[kHeaderVersionOffset]);
    std::ostringstream constants;
    for (std::size_t i = 0; i < 6; ++i)
        constants << *v.u32(kHeaderMaskedOffset + 4 * i) << ' ';
    f["masked constants"] = constants.str();
    f["code page"] = std::to_string(*v.u16(kHeaderCodePageOffset));
    f["database key"] = std::to_string(*v.u32(kHeaderDatabaseKeyOffset));
    f["sort order"] = std::to_string(*v.u16(kHeaderSortOrderOffset)) + "/" +
                      std::to_string(page[kHeaderSortOrderOffset + 3]);
    // An empty password: the area holds the date mask, repeated.
    const auto date = *v.f64(kHeaderCreationDateOffset);
    bool mask_ok = true;
    for (std::size_t off = 0; off < kHeaderPasswordLength; off += 4)
        mask_ok =
            mask_ok && *v.u32(kHeaderPasswordOffset + off) == static_cast<std::uint32_t>(date);
    f["password area is the date mask"] = mask_ok ? "yes" : "no";
    f["unmasked constant"] = std::to_string(*v.u32(kHeaderUnmaskedConstantOffset));
    f["engine version"] =
        std::string(reinterpret_cast<const char*>(page.data()) + kHeaderEngineVersionOffset);
    return f;
}

std::string schema_of(const std::filesystem::path& file, const std::string& table) {
    std::string out;
    run_capture(
        "mdb-schema -T " + shell_quote(table) + " " + shell_quote(file.string()) + " 2>/dev/null",
        out);
    const auto start = out.find("CREATE TABLE");
    return start == std::string::npos ? out : out.substr(start);
}

std::string field(const CsvTable& t, std::size_t row, const std::string& name) {
    for (std::size_t i = 0; i < t.header.size(); ++i)
        if (t.header[i] == name) return t.rows[row][i].value_or("");
    return "";
}

// Catalog rows as "Name|Id|ParentId|Type|Flags".
std::map<std::string, std::string> catalog_rows(const std::filesystem::path& file) {
    std::map<std::string, std::string> out;
    const auto t = mdbtools_export(file, "MSysObjects");
    if (!t) return out;
    for (std::size_t r = 0; r < t->rows.size(); ++r)
        out[field(*t, r, "Name")] = field(*t, r, "Id") + "|" + field(*t, r, "ParentId") + "|" +
                                    field(*t, r, "Type") + "|" + field(*t, r, "Flags");
    return out;
}

// Permission rows with the account ids unscrambled: the per-file value is
// the MSysDb owner's id XOR the default user's plain id (03 01).
std::multiset<std::string> permission_rows(const std::filesystem::path& file, bool& has_group) {
    std::multiset<std::string> out;
    has_group = false;
    const auto objects = mdbtools_export(file, "MSysObjects");
    const auto aces = mdbtools_export(file, "MSysACEs");
    if (!objects || !aces) return out;
    std::string owner;
    for (std::size_t r = 0; r < objects->rows.size(); ++r)
        if (field(*objects, r, "Name") == "MSysDb") owner = field(*objects, r, "Owner");
    if (owner.size() != 4) return out;
    const unsigned key = std::stoul(owner, nullptr, 16) ^ 0x0301u;
    for (std::size_t r = 0; r < aces->rows.size(); ++r) {
        const std::string sid = field(*aces, r, "SID");
        if (sid.size() != 4) {
            has_group = true;  // the Admins group of a workgroup
            continue;
        }
        char plain[8];
        std::snprintf(plain, sizeof plain, "%04X",
                      static_cast<unsigned>(std::stoul(sid, nullptr, 16)) ^ key);
        out.insert(field(*aces, r, "ObjectId") + "|" + plain + "|" + field(*aces, r, "ACM") + "|" +
                   field(*aces, r, "FInheritable"));
    }
    return out;
}

TEST(EmptyDatabase, MatchesTheReferenceDatabasesExceptForExplainedDifferences) {
    if (corpus_dir().empty()) GTEST_SKIP() << "corpus absent";
    if (!have_mdbtools()) GTEST_SKIP() << "mdbtools absent";
    ScratchDir dir;
    const auto ours = dir.file("ours.mdb");
    build_database(ours, {});
    const auto our_header = header_fields(ours);
    const auto our_catalog = catalog_rows(ours);
    bool our_group = false;
    const auto our_permissions = permission_rows(ours, our_group);
    EXPECT_FALSE(our_group);

    for (const char* name : kReferences) {
        const auto ref = corpus_dir() / name;
        if (!std::filesystem::exists(ref)) continue;
        SCOPED_TRACE(name);
        std::cout << "== " << name << "\n";

        for (const auto& [key, value] : header_fields(ref)) {
            const std::string mine = our_header.at(key);
            if (mine != value)
                std::cout << "  page 0 " << key << ": ours " << mine << ", theirs " << value
                          << "\n";
            EXPECT_EQ(mine, value) << key;
        }
        for (const char* table : {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"})
            EXPECT_EQ(schema_of(ours, table), schema_of(ref, table)) << table;

        for (const auto& [row_name, row] : catalog_rows(ref)) {
            const auto it = our_catalog.find(row_name);
            if (it == our_catalog.end()) {
                std::cout << "  catalog row only theirs: " << row_name << " " << row << "\n";
                EXPECT_TRUE(added_by_access(row_name)) << row_name;
            } else if (it->second != row) {
                std::cout << "  catalog row " << row_name << ": ours " << it->second << ", theirs "
                          << row << "\n";
                ADD_FAILURE() << row_name;
            }
        }
        for (const auto& [row_name, row] : our_catalog)
            if (!catalog_rows(ref).count(row_name))
                ADD_FAILURE() << "catalog row only ours: " << row_name;

        bool group = false;
        const auto theirs = permission_rows(ref, group);
        if (group) std::cout << "  permissions of the workgroup's Admins group: only theirs\n";
        const auto their_catalog = catalog_rows(ref);
        const auto object_name = [&](const std::string& row) {
            const std::string id = row.substr(0, row.find('|'));
            for (const auto& [n, r] : their_catalog)
                if (r.substr(0, r.find('|')) == id) return n;
            return std::string();
        };
        for (const auto& row : theirs)
            if (!our_permissions.count(row)) {
                std::cout << "  permission only theirs: " << object_name(row) << " " << row << "\n";
                // Access widens the default user's rights on the containers it manages.
                const bool access_object = added_by_access(object_name(row));
                const bool access_container = row.find("|0301|1048319|1") != std::string::npos;
                EXPECT_TRUE(access_object || access_container) << row;
            }
        for (const auto& row : our_permissions)
            if (!theirs.count(row)) {
                std::cout << "  permission only ours: " << row << "\n";
                EXPECT_NE(row.find("|0301|393217|0"), std::string::npos) << row;
            }
    }
}

// The same comparison on the verifier's structural description, which also
// covers the system tables' column flags and index definitions.
TEST(EmptyDatabase, StructuralDescriptionMatches) {
    if (corpus_dir().empty()) GTEST_SKIP() << "corpus absent";
    ScratchDir dir;
    const auto ours = dir.file("ours.mdb");
    build_database(ours, {});
    const auto mine = tessaly::test::describe_jet4(ours);
    EXPECT_TRUE(mine.problems.empty());
    // Differences Access-made files are known to have, beyond its own objects:
    // its MSysDb properties, wider rights of the default user on Tables, the
    // rows its objects add to the system tables, and its workgroup's group.
    const auto explained = [](const std::string& key) {
        for (const char* k : {"object[Databases/MSysDb].lvprop", "ace[/Tables][db]",
                              "table[MSysObjects]", "table[MSysACEs]", "[sid102]"})
            if (key.find(k) != std::string::npos) return true;
        for (const char* n : {"DataAccessPages", "/Forms", "/Modules", "/Reports", "/Scripts",
                              "/SysRel", "AccessLayout", "SummaryInfo", "UserDefined",
                              "MSysAccessObjects", "MSysNavPane", "MSysAccessStorage"})
            if (key.find(n) != std::string::npos) return true;
        return false;
    };
    for (const char* name : kReferences) {
        const auto ref = corpus_dir() / name;
        if (!std::filesystem::exists(ref)) continue;
        SCOPED_TRACE(name);
        const bool made_by_access = std::string(name).find("empty.mdb") != std::string::npos ||
                                    std::string(name).find("empty2003") != std::string::npos;
        for (const auto& d :
             tessaly::test::diff_descriptions(mine, tessaly::test::describe_jet4(ref))) {
            std::cout << "  " << name << ": " << d.key << "\n";
            EXPECT_TRUE(made_by_access && explained(d.key)) << d.key;
        }
    }
}

}  // namespace
}  // namespace tessaly::jetdb::test
