/*
 * Creates and edits a new Jet database held in a temporary page file. create() validates the
 * locale and options, then writes the header page, one definition page per system table, the
 * catalog entries and the access entries. execute() parses one DDL statement and hands it through
 * std::visit to DdlRunner, which changes the DatabaseState. The attribute setters change user
 * tables directly. close() finishes the state and publishes the temporary file at the final path.
 * state_ is null whenever no database is open, and every public operation except is_open runs
 * inside guarded().
 */
#include "jetdb/database.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <variant>

#include "jetdb/database_state.h"
#include "jetdb/indexes/table_indexes.h"
#include "jetdb/pages/header_page.h"
#include "jetdb/pages/temp_file.h"
#include "jetdb/sql/ddl.h"
#include "jetdb/text/text_codec.h"

namespace tessaly::jetdb {

using namespace layout;

namespace {

// The most columns a table may have.
constexpr std::size_t kMaxColumns = 255;
// DAO option of create(): the Jet 4 file format (the default).
constexpr int kCreateOptionJet4 = 64;

// Shared across all Database objects, and atomic so that concurrent creates get distinct session
// numbers. The session number names the temporary file and seeds index creation.
std::atomic<std::uint64_t> g_next_session{1};

// Days since 1899-12-30 of a civil date (proleptic Gregorian).
long days_from_civil(int y, unsigned m, unsigned d) {
    // Counts years from March, so February is the last month and a leap day ends the year. Tracing
    // 1970-01-01: y becomes 1969, doy is 306, the sum cancels to 0, and adding the offset returns
    // 25569.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    constexpr long kUnixEpochToOle = 25569;  // 1970-01-01 minus 1899-12-30
    return era * 146097 + static_cast<long>(doe) - 719468 + kUnixEpochToOle;
}

// The current local time as an OLE automation date.
double now_as_ole_date() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    const long days = days_from_civil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                      static_cast<unsigned>(local.tm_mday));
    // The fraction of a day comes from local wall-clock time: 18:00:00 adds 64800 / 86400 = 0.75
    // to the day count.
    const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
    return static_cast<double>(days) + seconds / 86400.0;
}

// Accepts the one locale the engine supports: English (0x0409), General
// sort order, code page 1252.
void check_locale(std::string_view locale) {
    // Whitespace is dropped and letters are upper-cased, so "langid = 0x0409" matches
    // "LANGID=0X0409".
    std::string text;
    for (char c : locale)
        if (!std::isspace(static_cast<unsigned char>(c)))
            text.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    bool lang_ok = false;
    std::size_t pos = 0;
    // Using <= makes the item after the last ';' get parsed. Empty items, as from "a;;b" or a
    // trailing ';', are skipped.
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find(';', pos), text.size());
        const std::string item = text.substr(pos, end - pos);
        pos = end + 1;
        if (item.empty()) continue;
        const auto eq = item.find('=');
        if (eq == std::string::npos) throw EngineError("Invalid locale: " + std::string(locale));
        const std::string key = item.substr(0, eq), value = item.substr(eq + 1);
        // LANGID is required, CP is optional but must be 1252 when given, and COUNTRY is accepted
        // with any value. Any other key, or an item without '=', throws.
        if (key == "LANGID") {
            if (value != "0X0409" && value != "1033")
                throw EngineError("Unsupported locale: " + std::string(locale));
            lang_ok = true;
        } else if (key == "CP") {
            if (value != "1252") throw EngineError("Unsupported code page: " + std::string(locale));
        } else if (key != "COUNTRY") {
            throw EngineError("Invalid locale: " + std::string(locale));
        }
    }
    // An empty or all-whitespace locale also ends here, because no LANGID item was seen.
    if (!lang_ok) throw EngineError("Invalid locale: " + std::string(locale));
}

// Visitor over the parsed DDL statement kinds; each operator() applies one statement to the shared
// DatabaseState. A changed definition is taken out of the accounting with account(def, -1) and
// added back with +1 after the change, or in a catch block if the change fails, before rethrowing.
class DdlRunner {
  public:
    explicit DdlRunner(DatabaseState& state) : state_(state) {}

    // All checks and the room check come before allocate(), so a rejected statement leaves no page
    // allocated and no state changed.
    void operator()(const CreateTableStmt& s) {
        const std::u16string name = utf8_to_utf16(s.table);
        if (state_.name_in_use(s.table))
            throw EngineError("Table '" + s.table + "' already exists.");
        if (s.columns.empty()) throw EngineError("A table needs at least one column.");
        if (s.columns.size() > kMaxColumns) throw EngineError("Too many fields defined.");
        TableDefinition def(name, false);
        for (const ColumnSpec& c : s.columns)
            add_column(def, c);
        // The definition page, the catalog row and the permission rows.
        state_.require_room(3 + static_cast<std::uint32_t>(tdef_page_count(def.encoded_size())));
        const std::uint32_t page = state_.file->allocate();
        auto store = std::make_unique<TableStore>(std::move(def), page, page);
        state_.file->write(page, split_definition(store->definition().encode(), {page}).front());
        TableStore& table = *store;
        table.catalog_pending = true;
        state_.tables.push_back(std::move(store));
        state_.account(table.definition(), +1);
        state_.pending_catalog_bytes += DatabaseState::catalog_row_bytes(table);
        state_.add_aces(new_object_aces(page));
    }

    // The column is added to a copy, so a rejected column leaves the stored definition unchanged
    // and only the accounting needs restoring.
    void operator()(const AddColumnStmt& s) {
        TableStore& table = user_table(s.table);
        TableDefinition& def = table.definition();
        if (def.columns().size() >= kMaxColumns) throw EngineError("Too many fields defined.");
        state_.account(def, -1);
        TableDefinition changed = def;
        try {
            add_column(changed, s.column);
        } catch (...) {
            state_.account(def, +1);
            throw;
        }
        def = std::move(changed);
        state_.account(def, +1);
    }

    void operator()(const CreateIndexStmt& s) {
        TableStore& table = user_table(s.table);
        TableDefinition& def = table.definition();
        const std::size_t real_count = def.real_indexes().size();
        const std::size_t logical_count = def.logical_indexes().size();
        // Mixes the session, definition page and index count. Session 1, page 5 and no indexes
        // give 0x100000500, so each index of a table in a session gets its own seed.
        const std::uint64_t seed =
            (state_.session << 32) ^ (std::uint64_t{table.tdef_page()} << 8) ^ logical_count;
        state_.account(def, -1);
        std::uint64_t bytes = 0;
        try {
            bytes = create_index(table, *state_.file, s, seed);
            state_.index_bytes += bytes;
            state_.account(def, +1);
            // Rechecks the file limits with the new index bytes counted; a throw here runs the
            // rollback below.
            state_.require_room(0);
        } catch (...) {
            // Truncating the three vectors to their counts on entry drops whatever the failed
            // create_index appended. bytes stays 0 when create_index itself threw, so index_bytes
            // is only reduced after a successful call.
            if (def.real_indexes().size() > real_count) {
                state_.account(def, -1);
                state_.index_bytes -= bytes;
                def.real_indexes().resize(real_count);
                def.logical_indexes().resize(logical_count);
                table.indexes().resize(real_count);
            }
            state_.account(def, +1);
            throw;
        }
    }

  private:
    // Finds a user table by name. Tables below kUserTablesStart are system tables and are refused,
    // like missing ones.
    TableStore& user_table(const std::string& name) {
        const int i = state_.find_table(name);
        if (i < 0)
            throw EngineError(
                "The Microsoft Jet database engine cannot find the input table or query '" + name +
                "'.");
        if (static_cast<std::size_t>(i) < DatabaseState::kUserTablesStart)
            throw EngineError("Cannot modify the design of table '" + name + "'.");
        return *state_.tables[static_cast<std::size_t>(i)];
    }

    // Validation runs before the definition is touched. Text sizes must be even and between 2 and
    // 510, so 255 fails; Binary sizes run from 1 to 510; AutoNumber is allowed only on Long.
    static void add_column(TableDefinition& def, const ColumnSpec& spec) {
        check_object_name(spec.name);
        std::u16string name = utf8_to_utf16(spec.name);
        if (def.find_column(spec.name) >= 0)
            throw EngineError("Field '" + spec.name + "' already exists in table.");
        if (spec.type == ColumnType::Text && (spec.size < 2 || spec.size > 510 || spec.size % 2))
            throw EngineError("Size of field '" + spec.name + "' is too long.");
        if (spec.type == ColumnType::Binary && (spec.size < 1 || spec.size > 510))
            throw EngineError("Size of field '" + spec.name + "' is too long.");
        if (spec.autonumber && spec.type != ColumnType::Long)
            throw EngineError("Invalid field data type.");
        def.add_column(spec, std::move(name));
    }

    DatabaseState& state_;
};

}  // namespace

Database::Database() = default;
Database::Database(DatabaseOptions options) : options_(options) {}

// Errors from close() are swallowed because a destructor must not throw, so a failure to publish
// goes unreported here.
Database::~Database() {
    try {
        close();
    } catch (...) {
    }
}

bool Database::is_open() const {
    return state_ != nullptr;
}

// Everything up to make_unique checks the arguments and the path. Nothing is written, and state_
// stays null if any check throws.
void Database::create(const std::filesystem::path& path, std::string_view locale, int options) {
    guarded([&] {
        if (state_) throw EngineError("The database is already open.");
        check_locale(locale);
        if (options != 0 && options != kCreateOptionJet4)
            throw EngineError("Unsupported database options: " + std::to_string(options));
        std::error_code ec;
        // symlink_status counts a dangling symlink as existing. A status error leaves exists()
        // false, so creation goes ahead.
        if (!options_.replace_existing &&
            std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
            throw EngineError("Database '" + path.string() + "' already exists.");
        remove_stale_temporaries(path.has_parent_path() ? path.parent_path() : ".");

        auto state = std::make_unique<DatabaseState>();
        state->session = g_next_session++;
        state->final_path = path;
        state->temp_path = temporary_path(path, state->session);
        // A creation_date option of 0 means the current local time.
        state->creation_date =
            options_.creation_date != 0 ? options_.creation_date : now_as_ole_date();
        state->sids = SecurityIds(state->creation_date);
        state->file = std::make_unique<PageFile>(state->temp_path, options_.max_file_bytes,
                                                 options_.io_faults);
        try {
            PageFile& file = *state->file;
            // The header and global-map pages are allocated before any table, so the system
            // tables' definition pages follow them in kSystemTables order.
            file.allocate();  // header
            file.allocate();  // global map
            HeaderFields header;
            header.creation_date = state->creation_date;
            file.write(kHeaderPage, build_header_page(header));
            for (SystemTable t : kSystemTables) {
                const std::uint32_t page = file.allocate();
                auto store = std::make_unique<TableStore>(make_system_table(t), page, page);
                state->account(store->definition(), +1);
                state->tables.push_back(std::move(store));
            }
            // The containers are registered first, so the entries for the database object and the
            // system tables can name their parent ids.
            const std::u16string kTables = u"Tables", kDatabases = u"Databases",
                                 kRelationships = u"Relationships", kMSysDb = u"MSysDb";
            state->add_catalog_entry(kTablesContainerId, kCatalogRootId, kTables,
                                     kObjectTypeContainer, kObjectFlagsSystem, Account::Engine);
            state->add_catalog_entry(kDatabasesContainerId, kCatalogRootId, kDatabases,
                                     kObjectTypeContainer, kObjectFlagsSystem, Account::Engine);
            state->add_catalog_entry(kRelationshipsContainerId, kCatalogRootId, kRelationships,
                                     kObjectTypeContainer, kObjectFlagsSystem, Account::Engine);
            state->add_catalog_entry(kDatabaseObjectId, kDatabasesContainerId, kMSysDb,
                                     kObjectTypeDatabase, kObjectFlagsSystem, Account::Admin);
            for (const auto& t : state->tables)
                state->add_catalog_entry(t->catalog_id(), kTablesContainerId,
                                         t->definition().name(), kObjectTypeTable,
                                         kObjectFlagsSystem, Account::Engine);
            state->add_aces(new_database_aces());
            for (const auto& t : state->tables)
                file.write(t->tdef_page(),
                           split_definition(t->definition().encode(), {t->tdef_page()}).front());
        } catch (...) {
            // On failure the temporary file is given up and state_ stays null, so the Database
            // remains closed.
            state->file->abandon();
            throw;
        }
        state_ = std::move(state);
    });
}

void Database::execute(std::string_view statement, int options) {
    (void)options;  // every failure raises, as with the fail-on-error option
    guarded([&] {
        if (!state_) throw EngineError("The database is not open.");
        const DdlStatement parsed = parse_ddl(statement);
        DdlRunner runner(*state_);
        std::visit(runner, parsed);
    });
}

void Database::execute(std::u16string_view statement, int options) {
    // The converted UTF-8 string is a temporary that lives until the end of this full expression,
    // so the view stays valid for the whole call.
    execute(std::string_view(utf16_to_utf8(statement)), options);
}

namespace {

// Same lookup and messages as DdlRunner::user_table, for the non-DDL setters.
TableStore& user_table_of(DatabaseState& state, std::string_view name) {
    const int i = state.find_table(name);
    if (i < 0)
        throw EngineError(
            "The Microsoft Jet database engine cannot find the input table or query '" +
            std::string(name) + "'.");
    if (static_cast<std::size_t>(i) < DatabaseState::kUserTablesStart)
        throw EngineError("Cannot modify the design of table '" + std::string(name) + "'.");
    return *state.tables[static_cast<std::size_t>(i)];
}

}  // namespace

void Database::set_column_attributes(std::string_view table, std::string_view column,
                                     const ColumnAttributes& attributes) {
    guarded([&] {
        if (!state_) throw EngineError("The database is not open.");
        TableStore& t = user_table_of(*state_, table);
        TableDefinition& def = t.definition();
        const int at = def.find_column(column);
        if (at < 0)
            throw EngineError("Item '" + std::string(column) + "' not found in this collection.");
        // Attributes can be changed only while the table holds no rows.
        if (t.row_count != 0)
            throw EngineError("Cannot change the design of table '" + std::string(table) +
                              "': it holds records.");
        const ColumnType type = def.columns()[static_cast<std::size_t>(at)].spec.type;
        const bool text = type == ColumnType::Text || type == ColumnType::Memo;
        if ((!text && !attributes.compressed) ||
            (attributes.hyperlink && type != ColumnType::Memo) ||
            (attributes.guid_autonumber && type != ColumnType::Guid) ||
            (attributes.fixed_length && type != ColumnType::Text))
            throw EngineError("Invalid field attributes for field '" + std::string(column) + "'.");
        ColumnSpec spec = def.columns()[static_cast<std::size_t>(at)].spec;
        spec.compressed = attributes.compressed;
        spec.hyperlink = attributes.hyperlink;
        spec.guid_autonumber = attributes.guid_autonumber;
        spec.fixed_length = attributes.fixed_length;
        // The fixed-area size is checked only when the column turns fixed, since a column that is
        // already fixed adds no new bytes.
        if (spec.is_fixed() && !def.columns()[static_cast<std::size_t>(at)].is_fixed() &&
            std::size_t{def.fixed_area_size()} + spec.fixed_size() > kMaxRowSize)
            throw EngineError("Record is too large.");
        def.set_column_attributes(static_cast<std::size_t>(at), spec);
    });
}

void Database::set_table_attributes(std::string_view table, std::uint32_t flags,
                                    std::string_view properties) {
    guarded([&] {
        if (!state_) throw EngineError("The database is not open.");
        TableStore& t = user_table_of(*state_, table);
        if (!properties.empty() && !properties.starts_with(kPropertyBlobPrefix))
            throw EngineError("Invalid property data for table '" + std::string(table) + "'.");
        DatabaseState& state = *state_;
        // pending_catalog_bytes grows only by an increase in row size. Going from 100 to 130 adds
        // 30, while going from 130 to 80 adds 0.
        const std::uint64_t before = DatabaseState::catalog_row_bytes(t);
        const std::vector<std::uint8_t> old = std::move(t.catalog_properties);
        t.catalog_properties.assign(properties.begin(), properties.end());
        const std::uint64_t after = DatabaseState::catalog_row_bytes(t);
        state.pending_catalog_bytes += after - std::min(after, before);
        try {
            state.require_room(0);
        } catch (...) {
            state.pending_catalog_bytes -= after - std::min(after, before);
            t.catalog_properties = old;
            throw;
        }
        t.catalog_flags = flags;
    });
}

void Database::close() {
    if (!state_) return;
    // state_ is moved out first, so the database counts as closed even if finish or publish
    // throws, and a later close() does nothing.
    std::unique_ptr<DatabaseState> state = std::move(state_);
    guarded([&] {
        try {
            // finish() runs before publish(), and the temporary file reaches the final path only
            // if both succeed. Otherwise it is abandoned.
            state->finish();
            publish(state->temp_path, state->final_path, options_.replace_existing,
                    options_.io_faults);
        } catch (...) {
            state->file->abandon();
            throw;
        }
    });
}

}  // namespace tessaly::jetdb
