/*
 * Builds the two sample databases behind the golden activity logs through the project's own jetdb
 * writer, and reads golden log texts from the source tree. make_shop creates a file, runs the
 * schema statements, fills the tables with add_rows, then saves a query and a relation before
 * closing. make_staff writes and closes its database first, then loads the file's bytes, damages
 * the catalog page with apply_damage and writes the bytes back over the same path. The fixed
 * creation date, locale and seed make both files come out byte for byte the same on each run.
 */
#include "support/golden_sources.h"

#include <fstream>
#include <utility>
#include <vector>

#include "jetdb/database.h"
#include "support/damage.h"
#include "support/recordset_rows.h"
#include "support/temp_env.h"

namespace tessaly::test {
namespace {

namespace fs = std::filesystem;

// Passed as the options argument of each execute call in this file.
constexpr int kFailOnError = 128;
constexpr std::string_view kLocale = ";LANGID=0x0409;CP=1252;COUNTRY=0";
// 2026-12-09 10:00 as an OLE automation date: files come out the same every time.
constexpr double kCreationDate = 46365.4166666667;
// apply_damage gives the same result for the same image, kind and seed, so a fixed seed keeps
// staff.mdb's damaged bytes stable between runs.
constexpr std::uint32_t kDamageSeed = 7;

}  // namespace

void make_shop(const fs::path& path) {
    jetdb::Database db(jetdb::DatabaseOptions{.creation_date = kCreationDate});
    db.create(path, kLocale, 0);
    // Statements run in order, so each table is created before the key, constraint or index that
    // names it.
    for (const char* statement : {
             "CREATE TABLE [Customers]([Id] LONG, [Name] TEXT(50), [City] TEXT(40));",
             "ALTER TABLE [Customers] ADD PRIMARY KEY ([Id]);",
             "CREATE TABLE [Price List]([Code] TEXT(10), [Size] TEXT(4), [Price] CURRENCY, "
             "[In Stock] BIT, [Tag] BINARY(8));",
             "ALTER TABLE [Price List] ADD CONSTRAINT [PK_Price List] PRIMARY KEY ([Code], "
             "[Size]);",
             "CREATE TABLE [Orders]([Id] LONG, [Customer] LONG, [Placed] DATETIME, [Note] MEMO);",
             "ALTER TABLE [Orders] ADD PRIMARY KEY ([Id]);",
             "CREATE INDEX [ByCustomer] ON [Orders]([Customer]);",
             "CREATE TABLE [Notes]([Line] TEXT(20), [Body] MEMO);",
             "CREATE TABLE [Archive]([Id] LONG, [Moved] DATETIME);",
         })
        db.execute(statement, kFailOnError);

    std::vector<RowTexts> rows;
    const char* cities[] = {"Lisbon", "Oslo", "Quito", "Perth", "Tunis"};
    // cities is indexed by i - 1, so Ids 1 to 5 take the five names in turn.
    for (int i = 1; i <= 5; ++i)
        rows.push_back({{"Id", std::to_string(i)},
                        {"Name", "Customer " + std::to_string(i)},
                        {"City", cities[i - 1]}});
    add_rows(db, "Customers", rows);
    // The B7 row leaves In Stock unset and sets Tag, while the first two rows never set Tag;
    // Archive gets no rows at all and stays empty.
    add_rows(db, "Price List",
             {{{"Code", "A1"}, {"Size", "S"}, {"Price", "3.25"}, {"In Stock", "1"}},
              {{"Code", "A1"}, {"Size", "L"}, {"Price", "4.5"}, {"In Stock", "0"}},
              {{"Code", "B7"}, {"Size", "M"}, {"Price", "12"}, {"Tag", "abc"}}});
    rows.clear();
    // Customer is 1 + i % 5: i = 1 gives 2, i = 5 gives 1, i = 7 gives 3, so every order names an
    // existing Customers Id and the relation below holds. Note grows by 300 characters per order,
    // from 300 up to 2100.
    for (int i = 1; i <= 7; ++i)
        rows.push_back({{"Id", std::to_string(i)},
                        {"Customer", std::to_string(1 + i % 5)},
                        {"Placed", "2026-03-" + std::to_string(i)},
                        {"Note", std::string(static_cast<std::size_t>(i * 300), 'n')}});
    add_rows(db, "Orders", rows);
    // Three rows: one counted, one with only empty values (not counted), one
    // whose first value is empty and whose second is not (counted).
    add_rows(db, "Notes", {{{"Line", "first"}, {"Body", "text"}}, {}, {{"Body", "second"}}});

    // The query is created, then appended so that it is saved in the database, then closed.
    jetdb::QueryDef query(db);
    query.create("Customer Orders",
                 "SELECT Customers.Name, Orders.Placed FROM Customers INNER JOIN Orders ON "
                 "Customers.Id = Orders.Customer;");
    query.append();
    query.close();
    // Links Customers.Id to Orders.Customer, with 0 as the attribute argument.
    db.create_relation("CustomersOrders", "Customers", "Orders", 0, "Id", "Customer");
    db.close();
}

void make_staff(const fs::path& path) {
    jetdb::Database db(jetdb::DatabaseOptions{.creation_date = kCreationDate});
    db.create(path, kLocale, 0);
    db.execute("CREATE TABLE [Staff]([Badge] LONG, [Name] TEXT(30), [Joined] DATETIME);",
               kFailOnError);
    db.execute("ALTER TABLE [Staff] ADD PRIMARY KEY ([Badge]);", kFailOnError);
    db.execute("CREATE TABLE [Shifts]([Badge] LONG, [Day] TEXT(10), [Hours] DOUBLE);",
               kFailOnError);
    std::vector<RowTexts> staff, shifts;
    const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri"};
    for (int i = 1; i <= 4; ++i) {
        staff.push_back({{"Badge", std::to_string(100 + i)},
                         {"Name", "Person " + std::to_string(i)},
                         {"Joined", "2020-01-0" + std::to_string(i)}});
        for (const char* day : days)
            shifts.push_back({{"Badge", std::to_string(100 + i)}, {"Day", day}, {"Hours", "7.5"}});
    }
    add_rows(db, "Staff", staff);
    add_rows(db, "Shifts", shifts);
    // The database is closed before its file is read back and rewritten below.
    db.close();

    std::vector<std::uint8_t> image;
    {
        // The block scope releases the string copy once its bytes are in image.
        const std::string bytes = read_file(path);
        image.assign(bytes.begin(), bytes.end());
    }
    apply_damage(image, DamageKind::ZeroCatalog, kDamageSeed);
    // trunc replaces the old contents, so the file on disk ends up holding only the damaged image.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
}

std::optional<std::string> golden_text(const std::string& name) {
    // Resolves against the source tree through TESSALY_SOURCE_DIR, so the working directory has no
    // effect; a missing or non-regular file gives nullopt.
    const fs::path file = fs::path(TESSALY_SOURCE_DIR) / "tests" / "log" / "golden" / name;
    if (!fs::is_regular_file(file)) return std::nullopt;
    return read_file(file);
}

}  // namespace tessaly::test
