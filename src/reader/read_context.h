// What the reader needs from whoever drives it, and nothing more: the buffer
// a row's values are rendered into, the stop check made before every row, and
// the cache of sources opened by jet_open and not yet closed.
//
// The caller owns the context; the reader never keeps a pointer to it beyond
// the call it was passed to. One thread uses a context at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/io_faults.h"
#include "common/stop_code.h"
#include "reader/column_value.h"

namespace tessaly::reader {

class JetFile;

struct ReadContext {
    ReadContext() = default;
    ReadContext(const ReadContext&) = delete;
    ReadContext& operator=(const ReadContext&) = delete;
    virtual ~ReadContext() = default;

    // Made before every row next_row reads. Answers STOP_CODE when the row
    // loop is to end because the user confirmed a stop, any other value to go
    // on. The default never stops.
    virtual int check_stop() { return 1; }

    // Row values: after a row has been read, column_values[i] holds the value
    // of the i-th column of the table's column list (column_value.h). The
    // reader resizes the vector to the column count and overwrites the slots
    // in place, so a row must be used before the next row of any table is read.
    std::vector<ColumnValue> column_values;

    // What a row read delivers. Values: every value, in column_values.
    // Emptiness: enough to tell whether the row holds a non-empty value
    // (value_render.h: null and zero-length values are empty): when its null
    // mask and fixed-length columns alone show one, row_has_value is set and
    // column_values are left as they were; otherwise row_has_value is clear
    // and column_values hold the row's values, as with Values.
    // Stored: every value, as Values, with those column_value.h names in
    // their stored form (ColumnValue::stored), for copying into a database.
    enum class RowDelivery { Values, Emptiness, Stored };
    RowDelivery row_delivery = RowDelivery::Values;
    bool row_has_value = false;
    // With row_has_value set: how many of the row's memo and long binary
    // values are only partly readable (their chains are followed, not
    // decoded). 0 otherwise; the values' own `partial` flags tell then.
    std::int64_t row_partial_long_values = 0;
    // Scratch for the chains followed above; its contents mean nothing.
    std::string long_value_scratch;

    // When true, releasing a table definition or the source file object closes
    // the source at once; when false the source stays open until the next
    // jet_open closes the sources left open.
    bool close_source_on_release = false;

    // Sources opened by jet_open and not yet closed on release. The next
    // jet_open closes those still open (and only those).
    std::vector<std::weak_ptr<JetFile>> sources_left_open;

    // The code page Jet 3 sources opened with this context keep their text
    // in, named by the user; 0 = as the file says (jet_file.h).
    int jet3_code_page = 0;

    // Consulted before every read of the sources jet_open opens (tests only);
    // must outlive them. Null: the system is used unchanged.
    IoFaults* io_faults = nullptr;
};

}  // namespace tessaly::reader
