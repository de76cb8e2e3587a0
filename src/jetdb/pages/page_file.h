// The page file a database is written into: allocation of page numbers, the
// size limit, and buffered writing of whole pages.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/io_faults.h"
#include "jetdb/pages/jet4_layout.h"

namespace tessaly::jetdb {

// Pages are numbered from 0 in allocation order; the file's page count only
// grows. Pages written close together (within a window of kBufferPages pages,
// in any order) are gathered and written as runs of consecutive pages by a
// thread of the file's own while the caller fills the next window; one
// window is in flight at a time, and windows reach the file in the order
// they were filled. Every failure throws EngineError. A failed write, sync or close is
// final: from then on every operation that touches the file throws the same
// error (its text names the system's reason), so a file with a lost page can
// never be finished. A failed write is reported by the first operation after
// it (write, read, finish), at the latest by finish(). One thread at a time
// uses a PageFile.
class PageFile {
  public:
    // Creates `path`, which must not exist yet, and holds an exclusive
    // advisory lock (flock) on it while it is open. The file never grows to
    // `max_bytes` or beyond. `faults` (may be null) is consulted before each
    // write and sync and must outlive the file.
    PageFile(const std::filesystem::path& path, std::uint64_t max_bytes,
             IoFaults* faults = nullptr);
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    std::uint32_t page_count() const { return page_count_; }
    // Pages that can still be allocated before the limit.
    std::uint32_t room() const { return max_pages_ - page_count_; }

    // Throws EngineError unless `pages` more pages can be allocated.
    void require_room(std::uint32_t pages) const;

    // Hands out the next page number. Throws EngineError when the file
    // would reach its size limit; nothing changes then.
    std::uint32_t allocate();

    // Writes one whole page. REQUIRES: page < page_count(), bytes.size() == kPageSize.
    void write(std::uint32_t page, std::span<const std::uint8_t> bytes);

    // Reads back one page written before. REQUIRES: out.size() == kPageSize.
    void read(std::uint32_t page, std::span<std::uint8_t> out);

    // Writes out what is buffered, checks that every allocated page was
    // written, syncs the file to its storage (fsync) and closes it. Throws
    // unless every one of these steps succeeded.
    void finish();
    // Closes and deletes the file (used when a database cannot be completed).
    void abandon() noexcept;

  private:
    // Hands the gathered run to the writing thread.
    void flush_buffer();
    // Waits until the run in flight is written.
    void drain();
    // Ends the writing thread (after the run in flight).
    void stop_writer() noexcept;
    void writer_loop();
    // Writes `size` bytes at `offset`; answers 0 or the errno of the failure.
    int write_at(std::uint64_t offset, const std::uint8_t* data, std::size_t size);
    void check_usable();
    // Records a failed system call (errno `error`) as the file's final state
    // and throws it.
    [[noreturn]] void fail(const char* what, int error);

    std::filesystem::path path_;
    IoFaults* faults_ = nullptr;
    int fd_ = -1;
    // Writes go past the system's cache (O_DIRECT) where the file system
    // takes them; `direct_` is the writing thread's. Pages are read back
    // through `read_fd_`, a second descriptor that uses the cache.
    bool direct_ = false;
    int read_fd_ = -1;
    std::string failure_;  // set once a write, sync or close has failed
    std::uint32_t page_count_ = 0;
    std::uint32_t max_pages_ = 0;
    std::vector<bool> written_;
    // Pages a write-behind window holds.
    static constexpr std::uint32_t kBufferPages = 256;
    // Memory for one window, aligned as direct writes need it.
    struct PageRunFree {
        void operator()(std::uint8_t* p) const noexcept;
    };
    using PageRun = std::unique_ptr<std::uint8_t[], PageRunFree>;
    static PageRun new_page_run();
    using PageMarks = std::array<std::uint64_t, kBufferPages / 64>;

    static bool marked(const PageMarks& marks, std::uint32_t at) {
        return ((marks[at / 64] >> (at % 64)) & 1) != 0;
    }
    bool in_window(std::uint32_t page) const {
        return window_open_ && page >= buffer_first_ && page - buffer_first_ < kBufferPages;
    }
    // Writes the marked pages of the window in flight; answers 0 or an errno.
    int write_flight();

    // Write-behind window: pages [buffer_first_, buffer_first_ + kBufferPages),
    // of which those marked in buffer_marks_ were written since it opened.
    PageRun buffer_;
    PageMarks buffer_marks_{};
    std::uint32_t buffer_first_ = 0;
    bool window_open_ = false;

    // The run in flight, owned by the writing thread while `pending_` is set;
    // `mutex_` guards pending_, stopping_ and write_error_.
    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    PageRun flight_;
    PageMarks flight_marks_{};
    std::uint32_t flight_first_ = 0;
    bool pending_ = false;
    bool stopping_ = false;
    int write_error_ = 0;  // errno of a failed write of the writing thread
};

}  // namespace tessaly::jetdb
