// The table pass through our own writer: a small synthetic source of each
// version is rebuilt into a new database, which our reader then reads back.
#include "rebuild/jetdb_destination.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "log/activity_log.h"
#include "reader/catalog.h"
#include "reader/row_reader.h"
#include "reader/table_def.h"
#include "reader/value_render.h"
#include "rebuild/pass_context.h"
#include "rebuild/query_rebuild.h"
#include "rebuild/relationship_rebuild.h"
#include "rebuild/table_pass.h"
#include "support/jet_page_builder.h"
#include "support/recording_destination.h"
#include "support/table_read.h"
#include "support/temp_env.h"

namespace tessaly::rebuild {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Every user table of `file` with its rows as our reader renders them.
std::map<std::string, Rows> read_all(const std::shared_ptr<reader::JetFile>& file,
                                     rebuild::PassContext& state) {
    // Each user table is rewound and read until next_row stops returning 1. Every row is kept as
    // the texts value_texts makes, keyed by table name, so two databases compare as maps.
    std::map<std::string, Rows> out;
    EXPECT_TRUE(test::for_each_user_table(
        file, state, [&](const reader::CatalogObject& o, reader::TableDef& def) {
            Rows& rows = out[o.name];
            reader::rewind_rows(def);
            while (reader::next_row(def, state) == 1)
                rows.push_back(reader::value_texts(state.column_values));
        }));
    return out;
}

class JetdbDestinationTest : public ::testing::TestWithParam<bool> {
  protected:
    test::TempEnv env;
};

// Every user table, saved query and relationship of a synthetic Jet 4 or Jet 3 source is rebuilt
// into a new file. Reading that file back must give the same table rows as the source.
TEST_P(JetdbDestinationTest, RebuildsTablesAndRowsThatOurReaderReadsBack) {
    const bool jet4 = GetParam();
    rebuild::PassContext state;
    auto source = reader::jet_open_bytes(test::sample_database(jet4), state);
    ASSERT_TRUE(source);
    const auto want = read_all(source, state);
    ASSERT_EQ(want.size(), 2u);

    const auto target = env.root() / "rebuilt.mdb";
    JetdbDestination engine;
    engine.create(target);
    // The pass writes through the recording wrapper around the engine's destination, which counts
    // the updates the engine refused.
    test::RecordingDestination rec(*engine.bundle());
    state.save_active = true;
    state.destination = rec.bundle();
    std::vector<reader::CatalogObject> objects;
    ASSERT_TRUE(reader::list_catalog(source, state, objects));
    for (const auto& o : objects) {
        if (reader::is_user_table(o)) {
            EXPECT_EQ(process_table(state, source, o.type, o.definition_page, o.name), 1);
        }
        if (o.type == reader::kObjectTypeQuery) {
            EXPECT_EQ(rebuild_query(state, source, o.type, o.definition_page, o.name), 1);
        }
    }
    EXPECT_EQ(rebuild_relationships(state, source), 1);
    EXPECT_EQ(rec.refused_updates, 0);
    // The database is closed before our reader opens the same file by its path.
    engine.bundle()->destDatabase->close();
    EXPECT_FALSE(engine.bundle()->destDatabase->is_open());

    rebuild::PassContext check;
    auto rebuilt = reader::jet_open(target, check);
    ASSERT_TRUE(rebuilt);
    // Whichever version the source is, the rebuilt file is Jet 4.
    EXPECT_TRUE(rebuilt->is_jet4());
    EXPECT_EQ(read_all(rebuilt, check), want);
}

INSTANTIATE_TEST_SUITE_P(Versions, JetdbDestinationTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "jet4" : "jet3"; });

// Each refusal by the engine arrives as a thrown jetdb::EngineError. This covers a recordset
// opened before create, a second create, malformed SQL, a duplicate query name and a relation
// between tables the new database does not hold.
TEST(JetdbDestination, RefusalsArriveAsEngineErrors) {
    test::TempEnv env;
    JetdbDestination engine;
    Destination& d = *engine.bundle();
    // Nothing is open before create().
    EXPECT_FALSE(d.destDatabase->is_open());
    EXPECT_THROW(d.destRecordset->open(kDefaultRecordsetType, "SELECT * FROM [T]", 0),
                 jetdb::EngineError);
    engine.create(env.root() / "d.mdb");
    EXPECT_THROW(engine.create(env.root() / "e.mdb"), jetdb::EngineError);
    EXPECT_THROW(d.destDatabase->execute("CREATE TABLE", kFailOnError), jetdb::EngineError);
    EXPECT_THROW(d.destQueryDef->create("Q", "SELECT FROM WHERE"), jetdb::EngineError);
    EXPECT_FALSE(d.destQueryDef->is_open());
    // A query created without SQL is open until close; append stores it.
    d.destQueryDef->create("Q");
    EXPECT_TRUE(d.destQueryDef->is_open());
    d.destQueryDef->append();
    d.destQueryDef->close();
    EXPECT_THROW(
        {
            d.destQueryDef->create("Q");
            d.destQueryDef->append();
        },
        jetdb::EngineError);
    // The query definition is closed again after the failed duplicate, before the database closes.
    d.destQueryDef->close();
    EXPECT_THROW(d.destDatabase->create_relation("R", "A", "B", 0, {"a"}, {"b"}, ""),
                 jetdb::EngineError);
    d.destDatabase->close();

    rebuild::PassContext state;
    auto rebuilt = reader::jet_open(env.root() / "d.mdb", state);
    ASSERT_TRUE(rebuilt);
    std::vector<reader::CatalogObject> objects;
    ASSERT_TRUE(reader::list_catalog(rebuilt, state, objects));
    // Exactly one query named Q is listed, so the refused duplicate left nothing in the file.
    EXPECT_EQ(std::count_if(objects.begin(), objects.end(),
                            [](const auto& o) {
                                return o.type == reader::kObjectTypeQuery && o.name == "Q";
                            }),
              1);
}

}  // namespace
}  // namespace tessaly::rebuild
