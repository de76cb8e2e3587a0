// Real files: `tessaly dump` against mdbtools (mdb-tables, mdb-export).
//
// For every corpus file, the user tables we list must be the ones mdb-tables
// lists (plus tables mdbtools hides for their system flags), and every row
// mdb-export prints must be among ours after both sides' renderings are
// normalised. Our reader also returns rows that mdbtools does not (deleted rows
// still readable on their pages); those tables and counts are listed below as
// expected values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "reader/catalog.h"
#include "reader/table_def.h"
#include "reader/value_render.h"
#include "support/corpus.h"
#include "support/oracles.h"

namespace tessaly::test {
namespace {

// Tables where we return more rows than mdbtools: {file, table} -> extra rows.
const std::map<std::pair<std::string, std::string>, std::size_t> kExpectedExtraRows = {};

using Rows = std::map<std::vector<std::string>, std::size_t>;  // row -> count

// Splits on '\n', drops one trailing '\r' from each piece and skips empty lines. A last line
// without a newline is still taken, so "a\r\n\nb" gives {"a", "b"}.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(line);
        at = end + 1;
    }
    return out;
}

// Days since 1899-12-30 of a civil date.
std::int64_t day_number(int y, int m, int d) {
    // Counts years from March, so a leap day falls at the end of the counted year and January and
    // February belong to the year before. Subtracting 719468 gives days from 1970-01-01, and
    // adding 25569 moves the origin to 1899-12-30. Trace for 1899-12-30: doy = 275 + 29 = 304, era
    // 4, yoe 299, doe = 109135 + 74 - 2 + 304 = 109511, and 584388 + 109511 - 719468 + 25569 = 0.
    y -= m <= 2;
    // This is floor division, so negative years fall in the era before zero rather than rounding
    // toward it.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Gives the day of the year counted from March 1. March 1 gives (0 + 2) / 5 = 0, and the next
    // month starts at (153 + 2) / 5 = 31.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25569;
}

// Both renderings of a date as seconds since 1899-12-30, or a marker for the
// dates before it, which mdbtools cannot show.
std::string canonical_date(const std::string& text, bool ours) {
    // An empty field stays empty, so NULL dates compare equal on both sides.
    if (text.empty()) return text;
    int mo = 0, d = 0, y = 0, h = 0, mi = 0, s = 0;
    char ampm[3] = {};
    std::int64_t day = 0;
    bool have_date = true;
    if (ours) {
        // Our rendering may carry AM/PM, and its time part may be absent. A result of at least 3
        // means the date parsed, and any time fields that did not parse stay 0.
        if (std::sscanf(text.c_str(), "%2d/%2d/%4d %2d:%2d:%2d %2s", &mo, &d, &y, &h, &mi, &s,
                        ampm) >= 3) {
        } else if (std::sscanf(text.c_str(), "%2d:%2d:%2d %2s", &h, &mi, &s, ampm) == 4) {
            // A time-only rendering keeps day at 0, so it is counted as seconds into 1899-12-30.
            have_date = false;
        } else {
            // Text that does not parse is kept with a '?' prefix, so it matches only an identical
            // unparsed text from the other side.
            return "?" + text;
        }
        // ampm is set only when the %2s field matched. "12 AM" becomes 0, "12 PM" becomes 12, and
        // "3 PM" becomes 15.
        if (ampm[0]) h = (h % 12) + (ampm[0] == 'P' ? 12 : 0);
    } else if (std::sscanf(text.c_str(), "%2d/%2d/%4d %2d:%2d:%2d", &mo, &d, &y, &h, &mi, &s) !=
               6) {
        // mdb-export is run with -D and -T set to the same six-field format, so anything short of
        // six fields is unparsed.
        return "?" + text;
    }
    if (have_date) {
        if (d == 0) return "before 1899-12-30";  // mdbtools' text for such dates
        day = day_number(y, mo, d);
        // A date before the origin gives a negative day. It is collapsed to the same marker that
        // mdbtools prints, so our value for such a date still matches theirs.
        if (day < 0) return "before 1899-12-30";
    }
    // Example: 01/02/1900 00:00:01 gives day 3, because Dec 31 is 1 and Jan 1 is 2, so the result
    // is 3 * 86400 + 1 = 259201.
    return std::to_string(day * 86400 + h * 3600 + mi * 60 + s);
}

// A decimal text without sign of zero, leading zeros or trailing fraction zeros.
std::string canonical_decimal(std::string text) {
    // The sign is taken off first and put back only on a nonzero result, so "-0.00" becomes "0".
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.erase(0, 1);
    // Trailing zeros are stripped only after a decimal point, so "100" keeps its zeros.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    std::size_t lead = 0;
    // The loop stops one short of the end and before a zero that precedes '.'. Trace for
    // "-001.2300": the sign goes, stripping gives "001.23", lead reaches 2, and the result is
    // "-1.23". "0.50" gives "0.5", and "000" gives "0".
    while (lead + 1 < text.size() && text[lead] == '0' && text[lead + 1] != '.')
        ++lead;
    text.erase(0, lead);
    // Texts such as "0.000" or ".0" reduce to "0." and then to "" or "0", and both return "0".
    if (text.empty() || text == "0") return "0";
    return negative ? "-" + text : text;
}

// Reparses the text and prints it with the given number of significant digits, so differing float
// formats of the same value agree. Text that is not a number parses as 0. An empty field stays
// empty.
std::string canonical_float(const std::string& text, int digits) {
    if (text.empty()) return text;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits, std::strtod(text.c_str(), nullptr));
    return buf;
}

// In Jet 3 text mdbtools writes '?' for bytes the code page does not define;
// we keep them as the characters U+0080..U+009F.
std::string canonical_text(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // In UTF-8, U+0080..U+009F are 0xC2 followed by a byte below 0xA0. Each such pair becomes
        // one '?', as in mdbtools' output.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            out += '?';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Maps a field of either side to the form that is compared. Types not listed return an empty
// string, so those columns match whatever the values are. Text is rewritten only on our side and
// only for Jet 3 files.
std::string canonical(format::ColumnType type, const std::string& value, bool ours, bool jet3) {
    switch (type) {
        case format::ColumnType::Currency:
        case format::ColumnType::Numeric:
            return canonical_decimal(value);
        case format::ColumnType::Single:
            return canonical_float(value, 5);
        case format::ColumnType::Double:
            return canonical_float(value, 13);
        case format::ColumnType::DateTime:
            return canonical_date(value, ours);
        case format::ColumnType::Text:
        case format::ColumnType::Memo:
            return ours && jet3 ? canonical_text(value) : value;
        case format::ColumnType::Boolean:
        case format::ColumnType::Byte:
        case format::ColumnType::Int:
        case format::ColumnType::Long:
        case format::ColumnType::Binary:  // both sides write their bytes in hex
        case format::ColumnType::Ole:
            return value;
        default:  // GUID and others are not compared
            return {};
    }
}

// Sums over every compared table for the summary line printed at the end of the test.
struct Totals {
    std::size_t tables = 0, tables_matching = 0, their_rows = 0, rows_matching = 0, our_rows = 0;
};

class CorpusDump : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skips the whole test rather than failing when the corpus or either mdbtools program is
        // not there.
        if (corpus_files().empty()) GTEST_SKIP() << "corpus absent";
        if (!have_program("mdb-tables") || !have_program("mdb-export"))
            GTEST_SKIP() << "mdbtools absent";
    }

    std::string run(const std::string& command) {
        std::string out;
        // stderr is discarded and the status of run_capture is ignored; only stdout is returned.
        run_capture(command + " 2>/dev/null", out);
        return out;
    }

    // Reads the table's definition through the reader and checks that mdb-export's header matches
    // the column names in column-number order. It then compares both CSV dumps as multisets of
    // normalised rows, adding counts to totals and a note to extras when we return more rows.
    void compare_table(const std::filesystem::path& path, const reader::CatalogObject& object,
                       const std::shared_ptr<reader::JetFile>& file, Totals& totals,
                       std::vector<std::string>& extras) {
        const std::string label = path.filename().string() + " / " + object.name;
        reader::CatalogEntry entry{file, object.name, object.stored_type, object.definition_page};
        auto table = reader::read_table_def(entry);
        ASSERT_TRUE(table && reader::read_columns(*table)) << label;
        // mdbtools shows columns ordered by column number.
        std::vector<std::size_t> order(table->columns.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // stable_sort keeps definition order among columns that share a number.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return table->columns[a].number < table->columns[b].number;
        });
        std::string expected_header;
        for (std::size_t i : order)
            expected_header += (expected_header.empty() ? "" : ",") + table->columns[i].name;

        // Uses -b hex so that binary fields come out in the same form as mdb-export's -b hex.
        const std::string ours = run(shell_quote(cli_path().string()) + " dump -b hex " +
                                     shell_quote(path.string()) + " " + shell_quote(object.name));
        // mdb-export run here rather than through mdbtools_export: its page-dump
        // filter also drops text lines such as "2100 Paul Revere Blvd." inside
        // quoted fields, and these sound files print no page dumps.
        std::optional<CsvTable> theirs(std::in_place);
        // The -D and -T formats make dates and times print as the six fields that canonical_date
        // parses for mdbtools.
        ASSERT_TRUE(
            parse_csv(run("mdb-export -D '%m/%d/%Y %H:%M:%S' -T '%m/%d/%Y %H:%M:%S' -b hex " +
                          shell_quote(path.string()) + " " + shell_quote(object.name)),
                      *theirs))
            << label;
        // mdb-export writes the header unquoted, so names with commas split.
        std::string their_header;
        for (const auto& name : theirs->header)
            their_header += (their_header.empty() ? "" : ",") + name;
        // Joining the split pieces back with commas restores a name that contains a comma, so the
        // check still holds for such names.
        ASSERT_EQ(their_header, expected_header) << label;

        const bool jet3 = !file->is_jet4();
        Rows our_rows, their_rows;
        CsvTable our_csv;
        ASSERT_TRUE(parse_csv(ours, our_csv)) << label;
        // Our dump writes columns in definition order, so record[i] is read through order.
        // mdbtools' fields are already in number order and are read by position k, so both rows
        // end up in number order.
        for (const auto& record : our_csv.rows) {
            ASSERT_EQ(record.size(), order.size()) << label;
            std::vector<std::string> row;
            for (std::size_t i : order)
                row.push_back(
                    canonical(table->columns[i].type, record[i].value_or(""), true, jet3));
            // Counting each row rather than storing it in a set keeps duplicate rows apart, so two
            // identical mdbtools rows need two identical rows of ours.
            ++our_rows[row];
        }
        for (const auto& record : theirs->rows) {
            ASSERT_EQ(record.size(), order.size()) << label;
            std::vector<std::string> row;
            for (std::size_t k = 0; k < order.size(); ++k)
                row.push_back(
                    canonical(table->columns[order[k]].type, record[k].value_or(""), false, jet3));
            ++their_rows[row];
        }

        std::size_t theirs_count = 0, matched = 0, ours_count = 0;
        for (const auto& [row, n] : our_rows)
            ours_count += n;
        std::vector<std::string> missing;
        for (const auto& [row, n] : their_rows) {
            theirs_count += n;
            auto it = our_rows.find(row);
            // Taking the minimum per distinct row means matched never exceeds ours_count. For
            // example, mdbtools 3 copies and ours 2 adds 2, and the 1 left over is missing.
            const std::size_t found = it == our_rows.end() ? 0 : std::min(it->second, n);
            matched += found;
            // Keeps at most three examples of missing rows, and only the first one is shown.
            if (found < n && missing.size() < 3) {
                std::string text;
                for (const auto& v : row)
                    text += v + "|";
                missing.push_back(text);
            }
        }
        totals.tables += 1;
        totals.their_rows += theirs_count;
        totals.rows_matching += matched;
        totals.our_rows += ours_count;
        EXPECT_EQ(matched, theirs_count) << label << ": rows mdbtools reads that we do not, e.g. "
                                         << (missing.empty() ? "" : missing.front());
        // This never underflows, because matched is at most ours_count.
        const std::size_t extra = ours_count - matched;
        auto expected = kExpectedExtraRows.find({path.filename().string(), object.name});
        // A table not listed in kExpectedExtraRows must have 0 extra rows. With the map empty, any
        // extra row fails the test.
        EXPECT_EQ(extra, expected == kExpectedExtraRows.end() ? 0 : expected->second)
            << label << ": rows we read beyond mdbtools";
        if (extra) extras.push_back(label + ": " + std::to_string(extra));
        // A table counts as matching when every mdbtools row is found, whether or not we return
        // extra rows.
        if (matched == theirs_count) totals.tables_matching += 1;
    }
};

TEST_F(CorpusDump, TablesAndRowsMatchMdbtools) {
    Totals totals;
    std::vector<std::string> extras, hidden;
    for (const auto& path : corpus_files()) {
        SCOPED_TRACE(path.filename().string());
        const std::string quoted = shell_quote(path.string());
        // With no table name, dump lists the tables. The first line is skipped, and each name is
        // the text before the first tab.
        auto listing = lines(run(shell_quote(cli_path().string()) + " dump " + quoted));
        ASSERT_FALSE(listing.empty());
        std::set<std::string> ours;
        for (std::size_t i = 1; i < listing.size(); ++i)
            ours.insert(listing[i].substr(0, listing[i].find('\t')));
        auto mdb_user = mdbtools_tables(path);
        ASSERT_TRUE(mdb_user);
        // -S adds system tables, and -1 prints one name per line. A table we list beyond mdbtools'
        // user tables must appear here.
        auto mdb_all = lines(run("mdb-tables -S -1 " + quoted));
        const std::set<std::string> theirs(mdb_user->begin(), mdb_user->end());
        const std::set<std::string> all(mdb_all.begin(), mdb_all.end());
        for (const auto& t : theirs)
            EXPECT_TRUE(ours.count(t)) << "not listed: " << t;
        for (const auto& t : ours) {
            if (theirs.count(t)) continue;
            EXPECT_TRUE(all.count(t)) << "listed but unknown to mdbtools: " << t;
            // Such tables are only reported in the summary and are not compared row by row.
            hidden.push_back(path.filename().string() + " / " + t);
        }

        reader::ReadContext state;
        // Opens the file through the reader only to get the catalog objects that compare_table
        // needs.
        auto file = reader::jet_open(path, state);
        ASSERT_TRUE(file);
        std::vector<reader::CatalogObject> objects;
        ASSERT_TRUE(reader::list_catalog(file, state, objects));
        for (const auto& object : objects) {
            // Only user tables that mdbtools also lists are compared, so the hidden ones are
            // skipped.
            if (reader::is_user_table(object) && theirs.count(object.name))
                compare_table(path, object, file, totals, extras);
        }
    }
    std::printf(
        "corpus: %zu of %zu tables match mdbtools; %zu of %zu mdbtools rows found; "
        "%zu rows read in all\n",
        totals.tables_matching, totals.tables, totals.rows_matching, totals.their_rows,
        totals.our_rows);
    for (const auto& e : extras)
        std::printf("  more rows than mdbtools: %s\n", e.c_str());
    for (const auto& h : hidden)
        std::printf("  listed, hidden by mdbtools for its system flags: %s\n", h.c_str());
    // RecordProperty puts the two counts into gtest's XML report next to the printed summary.
    RecordProperty("tables_matching", static_cast<int>(totals.tables_matching));
    RecordProperty("rows_matching", static_cast<int>(totals.rows_matching));
}

}  // namespace
}  // namespace tessaly::test
