/*
 * Builds the sample source file. It creates the database, executes the table and key statements,
 * then fills Items and then Tags through recordsets opened only after the tables exist, and closes
 * the database last.
 */
#include "support/sample_source.h"

#include <string>

#include "jetdb/database.h"

namespace tessaly::test {

namespace {
constexpr int kFailOnError = 128;
constexpr int kDefaultRecordset = -1;
}  // namespace

void write_sample_source(const std::filesystem::path& path, int items, std::size_t note_bytes) {
    jetdb::Database db;
    db.create(path, ";LANGID=0x0409;CP=1252;COUNTRY=0", 0);
    db.execute("CREATE TABLE [Items]([Id] LONG, [Label] TEXT(40), [Notes] MEMO);", kFailOnError);
    db.execute("ALTER TABLE [Items] ADD PRIMARY KEY ([Id]);", kFailOnError);
    db.execute("CREATE TABLE [Tags]([Tag] TEXT(20));", kFailOnError);
    jetdb::Recordset rs(db);
    rs.open(kDefaultRecordset, "SELECT * FROM [Items]", 0);
    for (int i = 1; i <= items; ++i) {
        rs.add_new();
        rs.set_field_value("Id", std::to_string(i));
        rs.set_field_value("Label", "item " + std::to_string(i));
        std::string note = "note " + std::to_string(i) + " ";
        // Pads with letters cycling by position plus row number, so rows differ: for row 1, "note
        // 1 " is 7 long and the next letter is (7+1)%26, 'i'.
        while (note.size() < note_bytes)
            note += static_cast<char>('a' + (note.size() + static_cast<std::size_t>(i)) % 26);
        // Also truncates when the prefix alone is longer: note_bytes 3 gives "not", and 0 gives an
        // empty note.
        note.resize(note_bytes);
        rs.set_field_value("Notes", note);
        rs.update();
    }
    rs.close();
    jetdb::Recordset tags(db);
    tags.open(kDefaultRecordset, "SELECT * FROM [Tags]", 0);
    // Exactly three rows, matching kSampleTagRows.
    for (const char* tag : {"red", "green", "blue"}) {
        tags.add_new();
        tags.set_field_value("Tag", tag);
        tags.update();
    }
    tags.close();
    db.close();
}

}  // namespace tessaly::test
