// Saved queries: a catalog row of type 5 in the Tables container, its
// permission rows, and the MSysQueries rows of its SQL text.
#include <algorithm>
#include <map>

#include "jetdb/database.h"
#include "jetdb/database_state.h"
#include "jetdb/sql/ddl.h"
#include "jetdb/sql/query_sql.h"
#include "jetdb/text/name_fold.h"
#include "jetdb/text/text_codec.h"
#include "jetdb/values/field_builders.h"

namespace tessaly::jetdb {

namespace {

// MSysQueries attributes used here.
constexpr std::uint8_t kQueryStart = 0;
// Builds a saved query in two stages. One of the create overloads checks the name and fills a
// Pending record with query rows: rows parsed from SQL, a bare select skeleton, or rows given
// verbatim with flags and property data. append later writes that record as a catalog entry, its
// permissions and one MSysQueries row per query row. The record is tied to the session that was
// current at create, so append refuses it once the database has moved on. close drops the record
// without storing anything.
constexpr std::uint8_t kQueryKind = 1;
constexpr std::uint8_t kQueryEnd = 255;
constexpr std::int16_t kQueryKindSelect = 1;
// Characters MSysQueries' Name1 and Name2 columns hold.
constexpr std::size_t kMaxQueryNameChars = 255;

// MSysObjects.Flags of a saved query, by the query kind of its attribute-1 row.
std::uint32_t catalog_flags_for_kind(std::int16_t kind) {
    // Any kind outside 2 to 9, including select's 1, falls to 0. For example, an attribute-1 row
    // with flag 5 gives Flags 32.
    switch (kind) {
        case 2:
            return 80;  // make-table
        case 3:
            return 64;  // append
        case 4:
            return 48;  // update
        case 5:
            return 32;  // delete
        case 6:
            return 16;  // crosstab
        case 7:
            return 96;  // data definition
        case 8:
            return 112;  // pass-through
        case 9:
            return 128;  // union
        default:
            return 0;  // select
    }
}

// The Order value of the n-th row (from 1) of an attribute: big-endian.
std::string order_bytes(std::uint32_t n) {
    // Most significant byte comes first, so n = 258 gives bytes 00 00 01 02. Each cast keeps only
    // the low 8 bits of its shifted value.
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
            static_cast<char>(n)};
}

// Length is counted in UTF-16 code units after conversion, so a name of 200 characters outside the
// Basic Multilingual Plane counts as 400 and is rejected.
void check_row_names(const std::vector<QueryRow>& rows) {
    // Names in the query rows must fit MSysQueries' text columns.
    for (const QueryRow& r : rows)
        for (const auto& text : {r.name1, r.name2})
            if (text && utf8_to_utf16(*text).size() > kMaxQueryNameChars)
                throw EngineError("The name '" + *text + "' is too long.");
}

}  // namespace

// Holds everything append needs, captured at create.
struct QueryDef::Pending {
    std::string name;
    std::vector<QueryRow> rows;
    std::optional<std::uint32_t> flags;  // the catalog flags when given
    // Property blob stored with the catalog entry. It is empty unless the verbatim overload
    // supplied it, and otherwise it was checked to begin with kPropertyBlobPrefix.
    std::string properties;
};

QueryDef::QueryDef(Database& database) : database_(database) {}
QueryDef::~QueryDef() = default;

// True only after a create succeeded and before close, while the database is open and still in the
// session recorded at create.
bool QueryDef::is_open() const {
    return pending_ && database_.state_ && database_.state_->session == session_;
}

void QueryDef::create(std::string_view name, std::string_view sql) {
    guarded([&] {
        if (!database_.state_) throw EngineError("The database is not open.");
        check_object_name(name);
        // The name is checked here and again in append, because another object may take it in
        // between.
        if (database_.state_->name_in_use(name))
            throw EngineError("Object '" + std::string(name) + "' already exists.");
        auto pending = std::make_unique<Pending>();
        pending->name = std::string(name);
        // pending_ is replaced only after parsing and the name checks pass, so a failure leaves
        // any earlier definition in place.
        pending->rows = parse_query_sql(sql);
        check_row_names(pending->rows);
        pending_ = std::move(pending);
        session_ = database_.state_->session;
    });
}

void QueryDef::create(std::string_view name) {
    guarded([&] {
        if (!database_.state_) throw EngineError("The database is not open.");
        check_object_name(name);
        if (database_.state_->name_in_use(name))
            throw EngineError("Object '" + std::string(name) + "' already exists.");
        auto pending = std::make_unique<Pending>();
        pending->name = std::string(name);
        QueryRow start, end, kind;
        start.attribute = kQueryStart;
        start.flag = 0;
        end.attribute = kQueryEnd;
        kind.attribute = kQueryKind;
        kind.flag = kQueryKindSelect;
        // The minimal select definition has a start row with flag 0, an end row and a kind row.
        // Each attribute appears once, so each row gets Order 1 in append.
        pending->rows = {start, end, kind};
        pending_ = std::move(pending);
        session_ = database_.state_->session;
    });
}

void QueryDef::create(std::string_view name, std::vector<QueryRow> rows, std::uint32_t flags,
                      std::string_view properties) {
    guarded([&] {
        if (!database_.state_) throw EngineError("The database is not open.");
        check_object_name(name);
        if (database_.state_->name_in_use(name))
            throw EngineError("Object '" + std::string(name) + "' already exists.");
        // Empty property data is accepted and stored as an empty blob.
        if (!properties.empty() && !properties.starts_with(kPropertyBlobPrefix))
            throw EngineError("Invalid property data for query '" + std::string(name) + "'.");
        check_row_names(rows);
        auto pending = std::make_unique<Pending>();
        pending->name = std::string(name);
        pending->rows = std::move(rows);
        pending->flags = flags;
        pending->properties = std::string(properties);
        pending_ = std::move(pending);
        session_ = database_.state_->session;
    });
}

void QueryDef::create(std::u16string_view name, std::u16string_view sql) {
    // The name and SQL are converted to UTF-8 and passed to the UTF-8 overload. The temporary
    // strings live until that call returns.
    create(std::string_view(utf16_to_utf8(name)), std::string_view(utf16_to_utf8(sql)));
}

void QueryDef::create(std::u16string_view name) {
    create(std::string_view(utf16_to_utf8(name)));
}

void QueryDef::append() {
    guarded([&] {
        if (!is_open()) throw EngineError("There is no query definition to append.");
        DatabaseState& state = *database_.state_;
        const Pending& q = *pending_;
        if (state.name_in_use(q.name)) throw EngineError("Object '" + q.name + "' already exists.");
        // The last attribute-1 row with a flag decides the kind. With no such row the query counts
        // as select, and the kind then picks the catalog flags unless explicit flags were given.
        std::int16_t kind = kQueryKindSelect;
        for (const QueryRow& r : q.rows)
            if (r.attribute == kQueryKind && r.flag) kind = *r.flag;

        // Catalog row, permissions, properties and query rows: 3 + rows +
        // blob pages at most, checked before anything is stored.
        state.require_room(static_cast<std::uint32_t>(3 + q.rows.size() +
                                                      q.properties.size() / layout::kPageSize));
        // The id is advanced only after the catalog entry has been added.
        const std::uint32_t id = state.next_document_id;
        const std::u16string name16 = utf8_to_utf16(q.name);
        state.add_catalog_entry(
            id, kTablesContainerId, name16, kObjectTypeQuery,
            q.flags ? *q.flags : catalog_flags_for_kind(kind), Account::Admin,
            std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t*>(q.properties.data()), q.properties.size()));
        ++state.next_document_id;
        state.query_keys.push_back(fold_name(q.name));
        state.add_aces(new_object_aces(id));
        TableStore& table = state.system_table(SystemTable::Queries);
        namespace mq = msys_queries;
        std::map<std::uint8_t, std::uint32_t> placed;  // rows per attribute so far
        for (const QueryRow& r : q.rows) {
            // placed counts rows per attribute in list order, so three rows of one attribute get
            // Order 1, 2 and 3. A row's own order overrides this value but still advances the
            // count.
            const std::uint32_t place = ++placed[r.attribute];
            // Columns left unset keep a default-constructed FieldValue.
            std::vector<FieldValue> row(table.definition().columns().size());
            row[mq::ObjectId] = field_uint32(id);
            row[mq::Attribute] = field_byte(r.attribute);
            if (r.expression) row[mq::Expression] = field_text(utf8_to_utf16(*r.expression));
            if (r.flag) row[mq::Flag] = field_int16(*r.flag);
            if (r.name1) row[mq::Name1] = field_text(utf8_to_utf16(*r.name1));
            if (r.name2) row[mq::Name2] = field_text(utf8_to_utf16(*r.name2));
            if (r.lv_extra) row[mq::LvExtra] = field_int32(*r.lv_extra);
            const std::string order = r.order ? *r.order : order_bytes(place);
            row[mq::Order] = field_binary(std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t*>(order.data()), order.size()));
            state.insert_row(table, row);
        }
    });
}

// Discards the pending definition only. Anything already appended stays stored.
void QueryDef::close() {
    pending_.reset();
}

}  // namespace tessaly::jetdb
