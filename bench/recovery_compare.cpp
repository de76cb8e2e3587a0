// Compares, on one generated Jet 4 database of at least 500 MB, the time and
// peak memory of `tessaly analyse`, `tessaly repair`, mdb-export of every
// table and `cat` of the file, and prints each ratio beside its target; it
// also times the preview's table load through the engine API (the first
// batch of 200 rows of the largest table, then the batches after it). A
// second database a tenth of the size is run the same way, to show that peak
// memory does not grow with table size.
//
// The database carries what real files carry: a text primary key and two
// secondary indexes, memo and OLE values kept inline, as one long-value row
// and as chains (about a fifth of the file), and rows marked deleted.
//
//   recovery_compare [megabytes] [folder] [tessaly] [runs]
//     megabytes  size of the large database (default 520)
//     folder     where the databases go (default the temp folder); a database
//                of the right size already there is reused
//     tessaly    the program to measure (default ../src/tessaly beside this one)
//     runs       how many times each program runs; the median counts (default 3)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "jetdb/database.h"
#include "process_figures.h"
#include "reader/catalog.h"
#include "reader/jet_file.h"
#include "support/filler.h"
#include "support/page_walk.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tessaly::test::data_page_owner;
using tessaly::test::edit_pages;
using tessaly::test::filler_bytes;
using tessaly::test::filler_text;
using tessaly::test::is_data_page;

constexpr int kFailOnError = 128;
constexpr int kDefaultRecordset = -1;
// Bytes a row of the generated tables takes in the file, roughly; used only
// to choose how many rows reach the requested size.
constexpr double kBytesPerRow = 185.0;
constexpr std::uintmax_t kMiB = 1024 * 1024;
constexpr auto kPollPeriod = std::chrono::milliseconds(2);
// Seeds the bytes of the OLE values (bytes, not text: the writer stores them as they are).
constexpr std::uint32_t kOleSalt = 1;

struct Measure {
    double seconds = 0;
    long peak_kib = 0;
    int status = 0;
};

// Runs args[0] with stdout and stderr to /dev/null; wall time, the child's
// peak resident size and its exit status. The peak is read from the child's
// own memory record while it runs (the system's end-of-process figure would
// also count this process's pages, which a spawned child shares until exec).
Measure run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Measure m;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        m.status = -1;
        return m;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        m.peak_kib = std::max(m.peak_kib, status_kib("VmHWM", pid));
        std::this_thread::sleep_for(kPollPeriod);
    }
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

// Lengths of the long values of Notes row i: a mix of the three ways a long
// value is kept (inline in the row up to 64 bytes, one long-value row up to
// about 4 KB, a chain of long-value rows beyond).
std::size_t memo_length(long i) {
    const long k = i % 20;
    if (k < 10) return 20 + static_cast<std::size_t>(i % 40);          // inline
    if (k < 19) return 100 + static_cast<std::size_t>(i * 37 % 1000);  // one long-value row
    return 5000 + static_cast<std::size_t>(i * 53 % 4000);             // chain
}
std::size_t ole_length(long i) {
    const long k = i % 10;
    if (k < 3) return 0;                                              // null
    if (k < 6) return 16 + static_cast<std::size_t>(i % 48);          // inline
    if (k < 9) return 200 + static_cast<std::size_t>(i * 29 % 1300);  // one long-value row
    return 4500 + static_cast<std::size_t>(i * 31 % 3500);            // chain
}

// The kinds of data real files carry: Orders with a text primary key and two
// secondary indexes, Readings without keys, Notes with memo and OLE values
// (inline, one long-value row and chains) making up about a fifth of the
// file's bytes.
void generate(const fs::path& file, long rows) {
    using namespace tessaly::jetdb;
    Database db;
    db.create(file, ";LANGID=0x0409;CP=1252;COUNTRY=0", 0);
    db.execute(
        "CREATE TABLE [Orders]([Code] TEXT(16), [Id] LONG, [Customer] LONG, [Amount] CURRENCY, "
        "[Ordered] DATETIME, [Label] TEXT(60), [Note] TEXT(100));",
        kFailOnError);
    db.execute("CREATE UNIQUE INDEX [PrimaryKey] ON [Orders]([Code]) WITH PRIMARY;", kFailOnError);
    db.execute("CREATE INDEX [ByCustomer] ON [Orders]([Customer]);", kFailOnError);
    db.execute("CREATE INDEX [ByOrdered] ON [Orders]([Ordered] DESC, [Id]);", kFailOnError);
    db.execute(
        "CREATE TABLE [Readings]([Id] LONG, [Sensor] SHORT, [Value] DOUBLE, [Ok] BIT, [Tag] "
        "TEXT(80));",
        kFailOnError);
    db.execute("CREATE TABLE [Notes]([Id] LONG, [Body] MEMO, [Picture] LONGBINARY);", kFailOnError);
    const long orders = rows * 60 / 100, readings = rows * 38 / 100,
               notes = rows - orders - readings;
    {
        Recordset rs(db);
        rs.open(kDefaultRecordset, "SELECT * FROM [Orders]", 0);
        char code[32];
        for (long i = 0; i < orders; ++i) {
            rs.add_new();
            // Not in insertion order, so the key's pages are built from a sort.
            std::snprintf(code, sizeof code, "K%07ld-%ld", (i * 7919) % orders, i % 7);
            rs.set_field_value("Code", code);
            rs.set_field_value("Id", std::to_string(i));
            rs.set_field_value("Customer", std::to_string(i % 9973));
            rs.set_field_value("Amount", std::to_string(i % 100000) + ".25");
            rs.set_field_value("Ordered",
                               "2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 9));
            rs.set_field_value("Label", filler_text(i, 40));
            rs.set_field_value("Note", filler_text(i * 7, 60));
            rs.update();
        }
        rs.close();
    }
    {
        Recordset rs(db);
        rs.open(kDefaultRecordset, "SELECT * FROM [Readings]", 0);
        for (long i = 0; i < readings; ++i) {
            rs.add_new();
            rs.set_field_value("Id", std::to_string(i));
            rs.set_field_value("Sensor", std::to_string(i % 300));
            rs.set_field_value("Value", std::to_string(i) + ".5");
            rs.set_field_value("Ok", i % 3 ? "1" : "0");
            rs.set_field_value("Tag", filler_text(i * 3, 70));
            rs.update();
        }
        rs.close();
    }
    {
        Recordset rs(db);
        rs.open(kDefaultRecordset, "SELECT * FROM [Notes]", 0);
        for (long i = 0; i < notes; ++i) {
            rs.add_new();
            rs.set_field_value("Id", std::to_string(i));
            rs.set_field_value("Body", filler_text(i * 11, memo_length(i)));
            if (const std::size_t n = ole_length(i); n > 0)
                rs.set_field_bytes("Picture", filler_bytes(i, n, kOleSalt));
            rs.update();
        }
        rs.close();
    }
    db.close();
}

// Marks the first row of every kDeleteEvery-th data page of each table
// deleted, as Access marks a deleted row (both top bits of its offset entry).
constexpr std::int64_t kDeleteEvery = 16;
constexpr std::size_t kFirstRowEntry = 14;
constexpr std::uint8_t kDeletedHighBits = 0xC0;

void delete_some_rows(const fs::path& file) {
    std::vector<std::int64_t> owners;
    {
        tessaly::reader::ReadContext context;
        auto source = tessaly::reader::jet_open(file, context);
        std::vector<tessaly::reader::CatalogObject> objects;
        if (!source || !tessaly::reader::list_catalog(source, context, objects)) return;
        for (const auto& o : objects)
            if (o.name == "Orders" || o.name == "Readings" || o.name == "Notes")
                owners.push_back(o.definition_page);
    }
    std::vector<std::int64_t> seen(owners.size(), 0);
    edit_pages(file, [&](std::vector<char>& page) {
        if (!is_data_page(page)) return false;
        const std::int64_t owner = data_page_owner(page);
        bool marked = false;
        for (std::size_t t = 0; t < owners.size(); ++t) {
            if (owners[t] != owner || seen[t]++ % kDeleteEvery != 0) continue;
            page[kFirstRowEntry + 1] =
                static_cast<char>(page[kFirstRowEntry + 1] | kDeletedHighBits);
            marked = true;
        }
        return marked;
    });
}

// The preview's table load through the engine API: the time until the first
// batch of rows is ready (opening the table included) and the times of the
// batches after it.
constexpr std::size_t kPreviewBatch = 200;
constexpr int kPreviewBatches = 50;
constexpr const char* kPreviewTable = "Orders";

struct Preview {
    double first = 0;     // seconds to the first batch
    double next = 0;      // median seconds of the following batches
    double next_max = 0;  // the slowest of them
    bool ok = false;
};

Preview measure_preview(const fs::path& file, const fs::path& work) {
    using namespace tessaly::engine;
    Engine engine(EngineOptions{work / "preview.log"});
    Preview p;
    std::int64_t definition_page = 0;
    for (const SourceListing::Table& t : engine.list_tables(file).tables)
        if (t.name == kPreviewTable) definition_page = t.definition_page;
    if (definition_page == 0) return p;
    RunQuestions questions;
    StopToken stop;
    std::vector<std::vector<std::string>> rows;
    const auto start = std::chrono::steady_clock::now();
    auto cursor = engine.open_table({file, definition_page, kPreviewTable});
    FetchStatus status = cursor->fetch(kPreviewBatch, rows, questions, stop);
    p.first = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> next;
    for (int b = 0; b < kPreviewBatches && status == FetchStatus::More; ++b) {
        rows.clear();
        const auto t0 = std::chrono::steady_clock::now();
        status = cursor->fetch(kPreviewBatch, rows, questions, stop);
        next.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    if (next.empty()) return p;
    std::sort(next.begin(), next.end());
    p.next = next[next.size() / 2];
    p.next_max = next.back();
    p.ok = rows.size() == kPreviewBatch;
    return p;
}

struct Row {
    Measure analyse, repair, export_all, read_file;
    Preview preview;
};

// The median of `runs` measures (by time); the largest peak of them all.
Measure median_of(std::vector<Measure> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const Measure& a, const Measure& b) { return a.seconds < b.seconds; });
    Measure m = runs[runs.size() / 2];
    for (const Measure& r : runs)
        m.peak_kib = std::max(m.peak_kib, r.peak_kib);
    return m;
}

Row measure_once(const std::string& tessaly, const fs::path& file, const fs::path& work) {
    Row r;
    const fs::path out = work / "out";
    fs::remove_all(out);
    // Reading the file alone (from the page cache once it is warm): the floor.
    r.read_file = run({"cat", file.string()});
    r.analyse = run({tessaly, "analyse", "--log", (work / "bench.log").string(), file.string()});
    r.repair = run({tessaly, "repair", "--overwrite=yes", "--log", (work / "bench.log").string(),
                    "--out", out.string(), file.string()});
    fs::remove_all(out);
    r.preview = measure_preview(file, work);
    for (const char* table : {"Orders", "Readings", "Notes"}) {
        const Measure m = run({"mdb-export", file.string(), table});
        r.export_all.seconds += m.seconds;
        r.export_all.peak_kib = std::max(r.export_all.peak_kib, m.peak_kib);
        if (m.status != 0) r.export_all.status = m.status;
    }
    return r;
}

// Every program `runs` times, interleaved (so a slow spell of the machine
// touches them all alike); the median of each.
Row measure(const std::string& tessaly, const fs::path& file, const fs::path& work, int runs) {
    std::vector<Measure> analyse, repair, export_all, read_file;
    std::vector<Preview> previews;
    for (int i = 0; i < runs; ++i) {
        const Row r = measure_once(tessaly, file, work);
        previews.push_back(r.preview);
        analyse.push_back(r.analyse);
        repair.push_back(r.repair);
        export_all.push_back(r.export_all);
        read_file.push_back(r.read_file);
    }
    std::sort(previews.begin(), previews.end(),
              [](const Preview& a, const Preview& b) { return a.first < b.first; });
    return {median_of(analyse), median_of(repair), median_of(export_all), median_of(read_file),
            previews[previews.size() / 2]};
}

fs::path database_of(const fs::path& folder, long megabytes) {
    const fs::path file = folder / ("recovery_compare_" + std::to_string(megabytes) + "MB.mdb");
    std::error_code ec;
    if (fs::exists(file, ec) && fs::file_size(file, ec) >= std::uintmax_t(megabytes) * kMiB)
        return file;
    long rows = static_cast<long>(double(megabytes) * double(kMiB) / kBytesPerRow);
    for (;;) {
        fs::remove(file, ec);
        std::printf("generating %s (%ld rows)...\n", file.string().c_str(), rows);
        std::fflush(stdout);
        generate(file, rows);
        delete_some_rows(file);
        const std::uintmax_t size = fs::file_size(file);
        if (size >= std::uintmax_t(megabytes) * kMiB) return file;
        rows = static_cast<long>(double(rows) * double(megabytes) * double(kMiB) / double(size) *
                                 1.05);
    }
}

void print(const char* label, const fs::path& file, const Row& r) {
    std::printf("%s: %s, %.0f MB\n", label, file.filename().string().c_str(),
                double(fs::file_size(file)) / double(kMiB));
    std::printf("  %-26s %8.2f s  peak %7ld KiB  exit %d\n", "tessaly analyse", r.analyse.seconds,
                r.analyse.peak_kib, r.analyse.status);
    std::printf("  %-26s %8.2f s  peak %7ld KiB  exit %d\n", "tessaly repair", r.repair.seconds,
                r.repair.peak_kib, r.repair.status);
    std::printf("  %-26s %8.2f s  peak %7ld KiB  exit %d\n", "mdb-export (every table)",
                r.export_all.seconds, r.export_all.peak_kib, r.export_all.status);
    std::printf("  %-26s %8.2f s\n", "cat (reading the file)", r.read_file.seconds);
    std::printf("  mdb-export / analyse = %6.2fx   (target >= 15x)\n",
                r.export_all.seconds / r.analyse.seconds);
    std::printf("  analyse / cat        = %6.2fx   (target <= 2x)\n",
                r.analyse.seconds / r.read_file.seconds);
    std::printf("  mdb-export / repair  = %6.2fx   (target >= 5x)\n",
                r.export_all.seconds / r.repair.seconds);
    std::printf("  preview %s, first %zu rows = %8.2f ms  (target < 300 ms)%s\n", kPreviewTable,
                kPreviewBatch, r.preview.first * 1e3,
                r.preview.ok ? "" : "  [fewer rows than asked]");
    std::printf("  preview next batches   = %8.2f ms median, %.2f ms slowest  (target < 300 ms)\n",
                r.preview.next * 1e3, r.preview.next_max * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 520;
    const fs::path folder = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    const std::string tessaly =
        argc > 3 ? argv[3]
                 : (fs::absolute(argv[0]).parent_path().parent_path() / "src" / "tessaly").string();
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    const fs::path work = folder / "recovery_compare_work";
    fs::create_directories(work);
    try {
        const fs::path large = database_of(folder, megabytes);
        const fs::path small = database_of(folder, std::max(1L, megabytes / 10));
        const Row big = measure(tessaly, large, work, runs);
        const Row little = measure(tessaly, small, work, runs);
        print("large", large, big);
        print("small", small, little);
        std::printf(
            "peak memory, large / small: analyse %.2fx, repair %.2fx  (target: flat, "
            "apart from the index keys the writer sorts)\n",
            double(big.analyse.peak_kib) / double(little.analyse.peak_kib),
            double(big.repair.peak_kib) / double(little.repair.peak_kib));
    } catch (const tessaly::jetdb::EngineError& e) {
        std::fprintf(stderr, "recovery_compare: %s\n", e.what());
        return 1;
    }
    fs::remove_all(work);
    return 0;
}
