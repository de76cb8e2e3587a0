/*
 * Wraps a rebuild::Destination so that tests can log every call made on its database, recordset
 * and query definition, refuse chosen calls, and forward the rest to an inner destination when it
 * has one. The three nested adapters share their owner's state through a reference. Each builds an
 * operation name and text arguments, asks a refuse_* predicate if one is set, and hands both to
 * run. run forwards the call unless it is refused and then records it. A call refused by the test,
 * or by the inner destination throwing EngineError, is recorded as refused and a new EngineError
 * is thrown. The constructor bundles the three adapters for the code under test.
 */
#include "support/recording_destination.h"

#include <memory>
#include <optional>

namespace tessaly::test {

// Forwarding happens before recording, so an EngineError from the inner destination turns the call
// into a refusal; other exception types skip the recording and propagate unchanged.
template <class F>
void RecordingDestination::run(std::string op, std::vector<std::string> args, bool refused,
                               F&& forward) {
    if (!refused) {
        try {
            forward();
        } catch (const jetdb::EngineError&) {
            refused = true;
        }
    }
    record(std::move(op), std::move(args), refused);
}

// The call is appended before the throw, so calls also holds refused calls; the thrown message
// names the op, not the inner error.
void RecordingDestination::record(std::string op, std::vector<std::string> args, bool refused) {
    calls.push_back({std::move(op), std::move(args), refused});
    if (refused) throw jetdb::EngineError("refused by the test: " + calls.back().op);
}

class RecordingDestination::Database : public rebuild::DestDatabase {
  public:
    explicit Database(RecordingDestination& owner) : d_(owner) {}

    void execute(std::string_view statement, int options) override {
        const std::string s(statement);
        d_.statements.push_back(s);
        // statements gets every statement, refused or not, because it is pushed before the refusal
        // is decided.
        const bool refused = d_.refuse_statement && d_.refuse_statement(s);
        d_.run("execute", {s, std::to_string(options)}, refused, [&] {
            // With no inner database the forward does nothing, so the call is only logged.
            if (d_.inner_.destDatabase) d_.inner_.destDatabase->execute(statement, options);
        });
    }

    void set_field_attributes(std::string_view table, std::string_view field,
                              const rebuild::FieldAttributes& a) override {
        // The flags are flattened into one text: compressed plus hyperlink gives "compressed
        // hyperlink".
        const std::string text = std::string(a.compressed ? "compressed" : "uncompressed") +
                                 (a.hyperlink ? " hyperlink" : "") +
                                 (a.guid_autonumber ? " guid_autonumber" : "") +
                                 (a.fixed_length ? " fixed_length" : "");
        d_.run("set_field_attributes", {std::string(table), std::string(field), text}, false, [&] {
            if (d_.inner_.destDatabase)
                d_.inner_.destDatabase->set_field_attributes(table, field, a);
        });
    }

    void set_table_attributes(std::string_view table, std::uint32_t flags,
                              std::string_view properties) override {
        // Only the size of properties is logged, not its bytes.
        d_.run("set_table_attributes",
               {std::string(table), std::to_string(flags), std::to_string(properties.size())},
               false, [&] {
                   if (d_.inner_.destDatabase)
                       d_.inner_.destDatabase->set_table_attributes(table, flags, properties);
               });
    }

    void create_relation(std::string_view name, std::string_view table,
                         std::string_view foreign_table, std::int32_t attributes,
                         const std::vector<std::string>& fields,
                         const std::vector<std::string>& foreign_fields,
                         std::string_view properties) override {
        const std::string n(name);
        // With unique_names set, a second relation with the same name is refused; a test can also
        // refuse one by name and attributes.
        const bool refused = (d_.unique_names && d_.relations.count(n)) ||
                             (d_.refuse_relation && d_.refuse_relation(n, attributes));
        // Joins with commas: {"A","B"} gives "A,B", and an empty list gives an empty text.
        const auto joined = [](const std::vector<std::string>& list) {
            std::string out;
            for (const auto& f : list)
                out += (out.empty() ? "" : ",") + f;
            return out;
        };
        d_.run("create_relation",
               {n, std::string(table), std::string(foreign_table), std::to_string(attributes),
                joined(fields), joined(foreign_fields)},
               refused, [&] {
                   if (d_.inner_.destDatabase)
                       d_.inner_.destDatabase->create_relation(name, table, foreign_table,
                                                               attributes, fields, foreign_fields,
                                                               properties);
               });
        // relations is updated only when run did not throw, so a refused relation leaves no entry,
        // and a later relation with that name can still succeed.
        d_.relations[n] = std::string(table) + "." + joined(fields) + " -> " +
                          std::string(foreign_table) + "." + joined(foreign_fields) + " " +
                          std::to_string(attributes);
    }

    bool is_open() const override {
        // With an inner database its state is reported; otherwise the adapter's own flag is, which
        // stays true until close.
        return d_.inner_.destDatabase ? d_.inner_.destDatabase->is_open() : open_;
    }

    void close() override {
        d_.run("close_database", {}, false, [&] {
            if (d_.inner_.destDatabase) d_.inner_.destDatabase->close();
        });
        open_ = false;
    }

  private:
    RecordingDestination& d_;
    bool open_ = true;
};

class RecordingDestination::Recordset : public rebuild::DestRecordset {
  public:
    explicit Recordset(RecordingDestination& owner) : d_(owner) {}

    void open(int type, std::string_view sql, int options) override {
        const std::string s(sql);
        const bool refused = d_.refuse_open && d_.refuse_open(s);
        d_.run("open", {std::to_string(type), s, std::to_string(options)}, refused, [&] {
            if (d_.inner_.destRecordset) d_.inner_.destRecordset->open(type, sql, options);
        });
        // open_ and sql_ are set only after run returns, so a refused open leaves the previous SQL
        // as the key for stored records.
        open_ = true;
        sql_ = s;
    }

    bool is_open() const override {
        return d_.inner_.destRecordset ? d_.inner_.destRecordset->is_open() : open_;
    }

    void close() override {
        d_.run("close", {}, false, [&] {
            if (d_.inner_.destRecordset) d_.inner_.destRecordset->close();
        });
        open_ = false;
    }

    void add_new() override {
        // add_count_ numbers this recordset's add_new calls from 0, refused ones included, so a
        // predicate that answers true for 2 refuses the third.
        const int number = add_count_++;
        const bool refused = d_.refuse_add_new && d_.refuse_add_new(number);
        // pending_ is cleared before run, so after a refused add_new the set_field calls are still
        // logged but gather no record.
        pending_.reset();
        d_.run("add_new", {}, refused, [&] {
            if (d_.inner_.destRecordset) d_.inner_.destRecordset->add_new();
        });
        pending_.emplace();
    }

    void set_field_value(std::string_view field, std::string_view text) override {
        const std::string f(field), t(text);
        const bool refused = d_.refuse_field && d_.refuse_field(f, t);
        d_.run("set_field_value", {f, t}, refused, [&] {
            if (d_.inner_.destRecordset) d_.inner_.destRecordset->set_field_value(field, text);
        });
        // Values are gathered in call order, and only after run succeeds, for the record being
        // built.
        if (pending_) pending_->emplace_back(f, t);
    }

    void set_field_bytes(std::string_view field, std::string_view bytes) override {
        const std::string f(field), b(bytes);
        const bool refused = d_.refuse_field && d_.refuse_field(f, b);
        d_.run("set_field_bytes", {f, b}, refused, [&] {
            if (d_.inner_.destRecordset) d_.inner_.destRecordset->set_field_bytes(field, bytes);
        });
        if (pending_) pending_->emplace_back(f, b);
    }

    void update() override {
        // The record is taken and pending_ reset before the refusal is decided, so a refused
        // update discards it; an update with no add_new before it stores an empty record.
        const Fields record = pending_ ? *pending_ : Fields{};
        pending_.reset();
        const bool refused = d_.refuse_update && d_.refuse_update(record);
        try {
            d_.run("update", {}, refused, [&] {
                if (d_.inner_.destRecordset) d_.inner_.destRecordset->update();
            });
        } catch (const jetdb::EngineError&) {
            ++d_.refused_updates;
            throw;
        }
        // Records are keyed by the SQL the recordset was last opened with, which is empty if it
        // was never opened; only updates that went through are stored.
        d_.stored[sql_].push_back(record);
    }

  private:
    RecordingDestination& d_;
    bool open_ = false;
    std::string sql_;
    int add_count_ = 0;
    std::optional<Fields> pending_;
};

class RecordingDestination::QueryDef : public rebuild::DestQueryDef {
  public:
    explicit QueryDef(RecordingDestination& owner) : d_(owner) {}

    void create(std::string_view name, std::string_view sql) override {
        const std::string n(name), s(sql);
        // refuse_query receives the SQL, or null for the name-only create, or for the row form a
        // summary of the rows.
        const bool refused = d_.refuse_query && d_.refuse_query(n, &s);
        d_.run("create_query", {n, s}, refused, [&] {
            if (d_.inner_.destQueryDef) d_.inner_.destQueryDef->create(name, sql);
        });
        open_ = true;
        name_ = n;
        sql_ = s;
    }

    void create(std::string_view name) override {
        const std::string n(name);
        const bool refused = d_.refuse_query && d_.refuse_query(n, nullptr);
        d_.run("create_query", {n}, refused, [&] {
            if (d_.inner_.destQueryDef) d_.inner_.destQueryDef->create(name);
        });
        open_ = true;
        name_ = n;
        sql_.clear();
    }

    void create(std::string_view name, const std::vector<jetdb::QueryRow>& rows,
                std::uint32_t flags, std::string_view properties) override {
        const std::string n(name);
        std::string summary = "rows";
        // Rows with attributes 5 and 6, flags 0 and 3 bytes of properties give "rows 5 6 flags 0
        // properties 3".
        for (const auto& r : rows)
            summary += " " + std::to_string(r.attribute);
        summary +=
            " flags " + std::to_string(flags) + " properties " + std::to_string(properties.size());
        const bool refused = d_.refuse_query && d_.refuse_query(n, &summary);
        d_.run("create_query", {n, summary}, refused, [&] {
            if (d_.inner_.destQueryDef)
                d_.inner_.destQueryDef->create(name, rows, flags, properties);
        });
        open_ = true;
        name_ = n;
        sql_ = summary;
    }

    void append() override {
        // append is refused when no create has left the query open since the last close, or, with
        // unique_names, when that name was already appended.
        const bool refused = !open_ || (d_.unique_names && d_.queries.count(name_));
        d_.run("append_query", {name_}, refused, [&] {
            if (d_.inner_.destQueryDef) d_.inner_.destQueryDef->append();
        });
        // queries maps each appended name to its SQL or row summary; the name-only form stores an
        // empty text.
        d_.queries[name_] = sql_;
    }

    bool is_open() const override {
        return d_.inner_.destQueryDef ? d_.inner_.destQueryDef->is_open() : open_;
    }

    void close() override {
        d_.run("close_query", {}, false, [&] {
            if (d_.inner_.destQueryDef) d_.inner_.destQueryDef->close();
        });
        // open_ is cleared only when run did not throw, so a close refused by the inner
        // destination leaves the query open.
        open_ = false;
    }

  private:
    RecordingDestination& d_;
    bool open_ = false;
    std::string name_;
    std::string sql_;
};

// bundle_ holds raw pointers to the adapters this object owns, so it is usable only while this
// object lives.
RecordingDestination::RecordingDestination(rebuild::Destination inner)
    : inner_(inner),
      database_(std::make_unique<Database>(*this)),
      recordset_(std::make_unique<Recordset>(*this)),
      query_(std::make_unique<QueryDef>(*this)),
      bundle_{database_.get(), query_.get(), recordset_.get()} {}

// Defined here, where the nested adapter types are complete, so the unique_ptr members can destroy
// them.
RecordingDestination::~RecordingDestination() = default;

// Each matching call becomes its arguments joined by "|": execute of "DROP T" with options 0 gives
// "DROP T|0", and a call with no arguments gives an empty text.
std::vector<std::string> RecordingDestination::calls_of(const std::string& op) const {
    std::vector<std::string> out;
    for (const Call& c : calls) {
        if (c.op != op) continue;
        std::string text;
        for (std::size_t i = 0; i < c.args.size(); ++i)
            text += (i ? "|" : "") + c.args[i];
        out.push_back(text);
    }
    return out;
}

}  // namespace tessaly::test
