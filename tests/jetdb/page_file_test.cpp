// The page file's write-behind: pages written in any order, rewritten and
// read back while their window is open, in flight or on disk come out as last
// written; failed and short writes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "jetdb/engine_error.h"
#include "jetdb/pages/page_file.h"
#include "jetdb/writer_fixture.h"
#include "support/io_fault_script.h"
#include "support/temp_env.h"

namespace tessaly::jetdb::test {
namespace {

using layout::kPageSize;

// Page `page`'s contents in version `version`.
std::vector<std::uint8_t> page_bytes(std::uint32_t page, int version) {
    std::vector<std::uint8_t> bytes(kPageSize);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(page * 31 + version * 7 + i);
    return bytes;
}

constexpr std::uint32_t kPages = 1200;  // several windows

// Writes kPages pages: mostly in order, some held back and written one or
// several windows later, some rewritten; reads pages back along the way.
// Answers each page's last version.
std::vector<int> write_pages(PageFile& file) {
    std::vector<int> version(kPages, 0);
    for (std::uint32_t p = 0; p < kPages; ++p)
        file.allocate();
    const auto put = [&](std::uint32_t p, int v) {
        file.write(p, page_bytes(p, v));
        version[p] = v;
    };
    const auto check = [&](std::uint32_t p) {
        std::vector<std::uint8_t> out(kPageSize);
        file.read(p, out);
        EXPECT_EQ(out, page_bytes(p, version[p])) << "page " << p;
    };
    for (std::uint32_t p = 0; p < kPages; ++p) {
        if (p % 97 == 5) continue;  // held back
        put(p, 1);
        if (p % 97 == 6) put(p - 1, 1);       // just after its neighbour
        if (p % 50 == 49) put(p - 40, 2);     // rewritten in its window
        if (p % 300 == 299) put(p - 290, 3);  // rewritten a window later
        if (p % 128 == 0 && p >= 600) {       // rewritten long after
            put(p - 500, 4);
            check(p - 500);
        }
        if (p % 64 == 0) {
            check(p);
            check(p / 2);
        }
    }
    for (std::uint32_t p = 0; p < kPages; ++p)
        check(p);
    return version;
}

TEST(PageFileWrites, PagesComeOutAsLastWritten) {
    tessaly::test::TempEnv env;
    // Plain, and with every write cut short (the system's cache is used then).
    for (const std::size_t limit : {SIZE_MAX, std::size_t{1000}}) {
        SCOPED_TRACE("writes of at most " + std::to_string(limit) + " bytes");
        const auto path = env.root() / ("pages" + std::to_string(limit) + ".mdb");
        tessaly::test::IoFaultScript faults;
        faults.limit(IoStep::Write, limit);
        std::vector<int> version;
        {
            PageFile file(path, std::uint64_t{1} << 30, &faults);
            version = write_pages(file);
            file.finish();
        }
        const std::string bytes = tessaly::test::read_file(path);
        ASSERT_EQ(bytes.size(), std::size_t{kPages} * kPageSize);
        for (std::uint32_t p = 0; p < kPages; ++p) {
            const auto expected = page_bytes(p, version[p]);
            ASSERT_EQ(
                std::memcmp(bytes.data() + std::size_t{p} * kPageSize, expected.data(), kPageSize),
                0)
                << "page " << p;
        }
    }
}

// A write failing on the writing thread fails the file: the next operations
// throw the system's reason, and finish() never succeeds.
TEST(PageFileWrites, FailedWriteIsFinal) {
    tessaly::test::TempEnv env;
    for (const std::size_t nth : {1, 2, 4}) {
        SCOPED_TRACE("write call " + std::to_string(nth) + " fails");
        tessaly::test::IoFaultScript faults;
        faults.fail_nth(IoStep::Write, nth, ENOSPC);
        PageFile file(env.root() / ("failed" + std::to_string(nth) + ".mdb"),
                      std::uint64_t{1} << 30, &faults);
        std::string first;
        try {
            write_pages(file);
        } catch (const EngineError& e) {
            first = e.what();
        }
        try {
            file.finish();
            ADD_FAILURE() << "finish() succeeded";
        } catch (const EngineError& e) {
            if (first.empty()) first = e.what();
            EXPECT_EQ(std::string(e.what()), first);
        }
        EXPECT_NE(first.find(std::strerror(ENOSPC)), std::string::npos) << first;
        EXPECT_TRUE(faults.fired());
        file.abandon();
    }
}

}  // namespace
}  // namespace tessaly::jetdb::test
