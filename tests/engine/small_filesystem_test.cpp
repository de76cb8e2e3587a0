// Repairs onto a real file system too small for them: tmpfs mounts of a few
// sizes, from too small for anything to large enough for all. Every file of
// every run is either whole (our verifier and mdbtools read all of it) or
// reported as not written, with no file left; never repaired without a file.
// Skipped where this process may not mount.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "repair_harness.h"
#include "support/jet_verifier.h"
#include "support/oracles.h"
#include "support/sample_source.h"
#include "support/temp_env.h"

namespace tessaly::engine::test {
namespace {

namespace fs = std::filesystem;

// A tmpfs of `bytes` mounted on `folder` for the object's life.
class TmpfsMount {
  public:
    // Creates the mount point if needed, then mounts a tmpfs capped at `bytes`; a failed mount
    // does not throw but keeps errno, for the caller to test through error().
    TmpfsMount(const fs::path& folder, std::size_t bytes) : folder_(folder) {
        fs::create_directories(folder);
        std::string options = "size=";
        options += std::to_string(bytes);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            error_ = errno;
    }
    // Unmounts only what this object mounted; MNT_DETACH detaches the mount at once, even while
    // something below it is still in use, so the next size can mount on the same folder.
    ~TmpfsMount() {
        if (error_ == 0) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    // Not copyable, since each copy would unmount the same folder when destroyed.
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    int error() const { return error_; }

  private:
    fs::path folder_;
    int error_ = 0;
};

TEST(SmallFilesystem, EveryFileIsWholeOrNotWritten) {
    tessaly::test::TempEnv env;
    const fs::path large = env.root() / "large.mdb";
    const fs::path small = env.root() / "small.mdb";
    tessaly::test::write_sample_source(large, 500, 400);
    tessaly::test::write_sample_source(small, 3, 10);
    const fs::path mount_point = env.root() / "disk";
    {
        // A throwaway mount, unmounted when this block ends, only to learn whether mounting is
        // allowed; without that right the test is skipped rather than failed.
        const TmpfsMount probe(mount_point, 64 * 1024);
        if (probe.error() != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(probe.error());
    }
    // Asked once, on the source: if mdbtools cannot list its tables, the export checks below are
    // left out and only the verifier reads each file.
    const bool mdbtools = tessaly::test::mdbtools_tables(large).has_value();

    std::size_t whole = 0, not_written = 0;
    // Each size gets a fresh tmpfs on the same folder, unmounted at the end of the round, so
    // nothing from the previous size remains.
    for (const std::size_t kib : {16, 64, 128, 256, 288, 320, 352, 384, 512, 1024}) {
        SCOPED_TRACE(std::to_string(kib) + " KiB");
        const TmpfsMount disk(mount_point, kib * 1024);
        ASSERT_EQ(disk.error(), 0);
        const RepairSeen seen =
            repair_seen({large, small}, mount_point / "out", env.root() / "activity.log", nullptr);
        ASSERT_EQ(seen.outcome.files.size(), 2u);
        std::vector<std::string> expected_names;
        std::string line = std::to_string(kib) + " KiB:";
        for (const FileOutcome& file : seen.outcome.files) {
            SCOPED_TRACE(file.shown_path);
            line.append(1, ' ').append(file.source.filename().string()).append(1, ' ');
            // A refused file ends its checks here and never enters expected_names, so the folder
            // check below also proves that no partial copy of it remains.
            if (file.status == FileStatus::NotWritten) {
                line.append("not written (").append(file.reason).append(1, ')');
                ++not_written;
                EXPECT_FALSE(file.reason.empty());
                EXPECT_FALSE(fs::exists(file.destination));
                EXPECT_TRUE(listed_as_not_written(seen, file.destination));
                continue;
            }
            ASSERT_EQ(file.status, FileStatus::Repaired) << file.reason;
            line += "whole";
            ++whole;
            ASSERT_TRUE(fs::is_regular_file(file.destination));
            expected_names.push_back(file.destination.filename().string());
            // The verifier reads the whole file; where mdbtools is available, each table is also
            // exported and its row count compared with rows_written.
            const tessaly::test::VerifyReport report = tessaly::test::verify_jet4(file.destination);
            EXPECT_TRUE(report.clean()) << report.to_string();
            for (const TableOutcome& t : file.tables) {
                EXPECT_EQ(t.rows_written, t.rows_read) << t.name;
                if (!mdbtools) continue;
                const auto exported = tessaly::test::mdbtools_export(file.destination, t.name);
                ASSERT_TRUE(exported.has_value()) << t.name;
                EXPECT_EQ(static_cast<std::int64_t>(exported->rows.size()), t.rows_written)
                    << t.name;
            }
        }
        std::sort(expected_names.begin(), expected_names.end());
        // Only whole destinations may be in the run folder; a temporary or half-written file would
        // appear as an extra name.
        EXPECT_EQ(names_in(seen.outcome.run_folder), expected_names) << "no temporary file is left";
        // Printed for whoever reads the test output, never asserted: each source's file name and
        // what became of it at this size.
        std::printf("[ figures  ] %s\n", line.c_str());
    }
    std::printf("[ figures  ] checked with mdbtools: %s\n", mdbtools ? "yes" : "no");
    // Over all sizes, at least one file must come out whole and at least one not written, so both
    // outcomes were exercised.
    EXPECT_GT(whole, 0u);
    EXPECT_GT(not_written, 0u);
}

}  // namespace
}  // namespace tessaly::engine::test
