/*
 * Writes a database's pages into a newly created file through a double-buffered write-behind
 * scheme. write() copies each page into the current window buffer and marks it there. When a page
 * falls outside the window, flush_buffer() waits for the previous flight, swaps the window into
 * the flight buffer and wakes the writer thread, which writes every run of consecutive marked
 * pages with pwrite. read() answers from the window when it can and otherwise drains the flight
 * and reads from disk. Writer errors are parked in write_error_ under mutex_ and become the final
 * failure_ on the caller's next call to check_usable().
 */
#include "jetdb/pages/page_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "jetdb/engine_error.h"

namespace tessaly::jetdb {

namespace {

constexpr const char* kWriteFailure = "Cannot write the database file";

}  // namespace

PageFile::PageFile(const std::filesystem::path& path, std::uint64_t max_bytes, IoFaults* faults)
    : path_(path), faults_(faults), buffer_(new_page_run()), flight_(new_page_run()) {
    // max_pages_ counts the pages that lie wholly below the limit. With a limit of 10 pages' worth
    // of bytes, (limit - 1) / kPageSize gives 9, so the file ends below the limit. With one byte
    // more it gives 10.
    const std::uint64_t limit = std::min<std::uint64_t>(max_bytes, layout::kMaxFileBytes);
    // The file stays strictly below the limit.
    max_pages_ = static_cast<std::uint32_t>((limit - 1) / layout::kPageSize);
    // O_EXCL makes the open fail when the path already exists, so an existing file is never
    // overwritten. O_CLOEXEC keeps the descriptor out of child processes.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw EngineError("Cannot create file '" + path.string() + "': " + std::strerror(errno));
    // Marks the file as in use for other processes cleaning up stale files;
    // where the file system has no such locks the file is written all the same.
    (void)::flock(fd_, LOCK_EX | LOCK_NB);
    // Whole pages are written in large runs that are not read again soon:
    // past the cache they cost the system no copy and no memory. Where the
    // file system refuses that, the cache is used.
    const int flags = ::fcntl(fd_, F_GETFL);
    // O_DIRECT is added after the open so that a file system that refuses it simply leaves the
    // descriptor as it was. direct_ stays true only when the flag was taken and the read
    // descriptor could be opened.
    if (flags >= 0 && ::fcntl(fd_, F_SETFL, flags | O_DIRECT) == 0) {
        direct_ = true;
        // Reads go through a second descriptor without O_DIRECT, so a page can be read back into
        // any buffer. If that descriptor cannot be opened, direct mode is switched back off and
        // fd_ serves both reads and writes.
        read_fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (read_fd_ < 0) {
            ::fcntl(fd_, F_SETFL, flags);
            direct_ = false;
        }
    }
}

PageFile::~PageFile() {
    // The writer thread must be joined before the descriptors are closed, because it may still be
    // writing the flight through fd_.
    stop_writer();
    if (fd_ >= 0) ::close(fd_);
    if (read_fd_ >= 0) ::close(read_fd_);
}

// This matches the aligned new[] in new_page_run, because memory allocated with an alignment must
// be freed with the same alignment.
void PageFile::PageRunFree::operator()(std::uint8_t* p) const noexcept {
    ::operator delete[](p, std::align_val_t{layout::kPageSize});
}

// Each run holds kBufferPages pages, aligned to the page size because direct writes need aligned
// memory.
PageFile::PageRun PageFile::new_page_run() {
    return PageRun(new (std::align_val_t{layout::kPageSize})
                       std::uint8_t[std::size_t{kBufferPages} * layout::kPageSize]);
}

void PageFile::require_room(std::uint32_t pages) const {
    if (room() < pages) throw EngineError("The database has reached its maximum size of 2 GB");
}

// Page numbers are handed out densely from 0. written_ grows in step so that finish() can check
// every page. require_room throws before anything changes.
std::uint32_t PageFile::allocate() {
    require_room(1);
    written_.push_back(false);
    return page_count_++;
}

// A non-empty failure_ means an earlier failure, which is repeated here. The writer thread's errno
// is read under the mutex and made final through fail().
void PageFile::check_usable() {
    if (!failure_.empty()) throw EngineError(failure_);
    if (fd_ < 0) throw EngineError("The database file is closed");
    int error = 0;
    {
        std::lock_guard lock(mutex_);
        error = write_error_;
    }
    if (error != 0) fail(kWriteFailure, error);
}

void PageFile::fail(const char* what, int error) {
    failure_ = std::string(what) + ": " + std::strerror(error);
    throw EngineError(failure_);
}

// Pages may arrive in any order within the window. A page outside it sends the current window to
// the writer and opens a new window that starts at this page. For example, a window at 100 covers
// 100 to 355, so a write of page 356, or of page 99, opens a window starting there.
void PageFile::write(std::uint32_t page, std::span<const std::uint8_t> bytes) {
    check_usable();
    if (page >= page_count_ || bytes.size() != layout::kPageSize)
        throw EngineError("Internal error: write of an unallocated page");
    if (!in_window(page)) {
        flush_buffer();
        buffer_first_ = page;
        window_open_ = true;
    }
    const std::uint32_t at = page - buffer_first_;
    std::memcpy(buffer_.get() + static_cast<std::size_t>(at) * layout::kPageSize, bytes.data(),
                layout::kPageSize);
    // Writing the same page again only overwrites the buffered copy, and its bit is already set.
    buffer_marks_[at / 64] |= std::uint64_t{1} << (at % 64);
    written_[page] = true;
}

void PageFile::read(std::uint32_t page, std::span<std::uint8_t> out) {
    check_usable();
    if (page >= page_count_ || !written_[page] || out.size() != layout::kPageSize)
        throw EngineError("Internal error: read of a page never written");
    if (in_window(page)) {
        const std::uint32_t at = page - buffer_first_;
        // The window can span slots that have not been written yet. Only marked slots hold the
        // page's bytes in memory.
        if (marked(buffer_marks_, at)) {
            std::memcpy(out.data(),
                        buffer_.get() + static_cast<std::size_t>(at) * layout::kPageSize,
                        layout::kPageSize);
            return;
        }
    }
    // The page may be sitting in the flight, so that must reach the file first. The second check
    // catches a failure of that flight.
    drain();
    check_usable();
    const int fd = read_fd_ >= 0 ? read_fd_ : fd_;
    std::size_t done = 0;
    const auto offset = static_cast<std::uint64_t>(page) * layout::kPageSize;
    // pread may return fewer bytes than asked, so the loop resumes at the offset reached. EINTR is
    // retried, and a zero return means the file ended before the page, which is reported as EIO.
    while (done < out.size()) {
        const ssize_t n =
            ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("Cannot read the database file back", errno);
        if (n == 0) fail("Cannot read the database file back", EIO);
        done += static_cast<std::size_t>(n);
    }
}

void PageFile::flush_buffer() {
    if (!window_open_) return;
    // flight_ is about to be reused, so the previous flight must be fully written first. The
    // buffers are swapped rather than copied, and the writer thread is started only at the first
    // flush.
    drain();
    flight_.swap(buffer_);
    flight_marks_ = buffer_marks_;
    buffer_marks_ = {};
    flight_first_ = buffer_first_;
    window_open_ = false;
    {
        std::lock_guard lock(mutex_);
        pending_ = true;
    }
    if (!writer_.joinable()) writer_ = std::thread([this] { writer_loop(); });
    changed_.notify_all();
}

// Consecutive marked slots are merged into one write. Marks at slots 0, 1, 2 and 5 give one write
// of pages 0 to 2 and one of page 5. Unmarked slots are skipped, so the file keeps whatever it
// holds there.
int PageFile::write_flight() {
    std::uint32_t at = 0;
    while (at < kBufferPages) {
        if (!marked(flight_marks_, at)) {
            ++at;
            continue;
        }
        std::uint32_t end = at + 1;
        while (end < kBufferPages && marked(flight_marks_, end))
            ++end;
        const int error =
            write_at(static_cast<std::uint64_t>(flight_first_ + at) * layout::kPageSize,
                     flight_.get() + static_cast<std::size_t>(at) * layout::kPageSize,
                     static_cast<std::size_t>(end - at) * layout::kPageSize);
        if (error != 0) return error;
        at = end;
    }
    return 0;
}

void PageFile::drain() {
    std::unique_lock lock(mutex_);
    // This returns once the writer has cleared pending_, whether that flight succeeded or failed.
    changed_.wait(lock, [this] { return !pending_; });
}

void PageFile::stop_writer() noexcept {
    if (!writer_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        // The writer leaves its loop only when no flight is pending, so a pending flight is
        // written before the thread ends.
        stopping_ = true;
    }
    changed_.notify_all();
    writer_.join();
}

// The lock is released during the write so that the caller can fill the next window meanwhile.
// Flights after a failure are dropped, but pending_ is still cleared so that drain() never hangs.
void PageFile::writer_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ || stopping_; });
        if (!pending_) return;
        // After a failure nothing more is written; the file is abandoned.
        const bool failed = write_error_ != 0;
        lock.unlock();
        const int error = failed ? 0 : write_flight();
        lock.lock();
        if (error != 0) write_error_ = error;
        pending_ = false;
        changed_.notify_all();
    }
}

int PageFile::write_at(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // The fault hook can inject an errno or cap the bytes of one call (max_bytes), which
        // forces short writes through the loop.
        const IoFault fault = io_fault(faults_, IoStep::Write, size);
        if (fault.error != 0) return fault.error;
        const ssize_t n =
            ::pwrite(fd_, data, std::min(size, fault.max_bytes), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            // A write past the cache the file system cannot take here (a
            // length or place off its block size): the rest goes through it.
            if (errno == EINVAL && direct_) {
                const int flags = ::fcntl(fd_, F_GETFL);
                // Only the O_DIRECT flag of fd_ is dropped, and the same chunk is retried at once
                // through the cache.
                if (flags >= 0 && ::fcntl(fd_, F_SETFL, flags & ~O_DIRECT) == 0) {
                    direct_ = false;
                    continue;
                }
            }
            return errno;
        }
        // A write that makes no progress would make none on retry either.
        if (n == 0) return ENOSPC;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return 0;
}

// The order matters: send the last window, wait for it, surface any write error, end the thread,
// verify every page, then sync and close. fd_ is cleared before close() so that the destructor
// never closes it a second time.
void PageFile::finish() {
    check_usable();
    flush_buffer();
    drain();
    check_usable();
    stop_writer();
    for (std::uint32_t p = 0; p < page_count_; ++p)
        if (!written_[p])
            throw EngineError("Internal error: page " + std::to_string(p) + " was never written");
    const IoFault fault = io_fault(faults_, IoStep::Sync, 0);
    if (fault.error != 0) fail("Cannot flush the database file to disk", fault.error);
    if (::fsync(fd_) != 0) fail("Cannot flush the database file to disk", errno);
    if (read_fd_ >= 0) {
        ::close(read_fd_);
        read_fd_ = -1;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("Cannot close the database file", errno);
}

// Errors from close and remove are ignored here, and the error_code overload keeps remove from
// throwing.
void PageFile::abandon() noexcept {
    stop_writer();
    if (read_fd_ >= 0) {
        ::close(read_fd_);
        read_fd_ = -1;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

}  // namespace tessaly::jetdb
