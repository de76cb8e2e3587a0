#include "reader/page_source.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tessaly::reader {

namespace {

// Reads ahead where reads run on: a read of at most one window's size is
// served from the last few windows read. A read that starts where a window
// ends reads the next kWindowBytes bytes of the file as a new window, with
// one system call; any other read that no window holds reads just its own
// bytes, kept as a window of their size, so that scattered reads (a page
// here and there) do not each pull in a window's worth of the file. A
// window that would take a refused read or one that the request does not
// fit is not used, and the request is read as it is. So reads of
// neighbouring pages cost one system call per window, the bytes delivered
// are those a direct read delivers, and refused reads are met and counted by
// the direct read alone. Fault scripts (tests) see every read.
constexpr std::size_t kWindowBytes = std::size_t{64} * 1024;
constexpr std::size_t kWindows = 4;
// Read-ahead (for sources read whole): once a window of a run of reads was
// not in the system's cache, the reads of that run also ask the system to
// fetch the next kReadAheadBytes of the file, half that at a time. The
// system's own read-ahead loses track of a run when scattered reads come in
// between (long values, usage maps), and then every window of a file not in
// the cache waits for the disk. Runs the cache holds ask for nothing.
constexpr std::uint64_t kReadAheadBytes = std::uint64_t{8} << 20;

// Passes the requests for read-ahead to the system from a thread of its own:
// asking takes the system a while (it sets up the cache pages and the disk
// reads), time the reading thread need not wait. Advice only: whatever
// fails, reads are served as before.
class ReadAhead {
  public:
    explicit ReadAhead(int fd) : fd_(fd) {}
    ~ReadAhead() { stop(); }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Asks for the bytes [from, to) of the file to be fetched; returns at
    // once. A request not yet passed on is replaced, or extended when the
    // new one continues it.
    void request(std::uint64_t from, std::uint64_t to) {
        {
            std::lock_guard lock(mutex_);
            if (pending_ && from == to_)
                to_ = to;
            else {
                from_ = from;
                to_ = to;
            }
            pending_ = true;
        }
        if (!thread_.joinable() && !no_thread_) {
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                no_thread_ = true;  // asked here instead
            }
        }
        if (no_thread_)
            pass_on();
        else
            wake_.notify_one();
    }
    // Stops the thread once the request it is passing on is done.
    void stop() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return pending_ || stopping_; });
            if (stopping_) return;
            lock.unlock();
            pass_on();
            lock.lock();
        }
    }
    void pass_on() {
        std::uint64_t from = 0, to = 0;
        {
            std::lock_guard lock(mutex_);
            if (!pending_) return;
            from = from_;
            to = to_;
            pending_ = false;
        }
        ::posix_fadvise(fd_, static_cast<off_t>(from), static_cast<off_t>(to - from),
                        POSIX_FADV_WILLNEED);
    }

    int fd_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t from_ = 0;  // guarded by mutex_, as are the two below
    std::uint64_t to_ = 0;
    bool pending_ = false;
    bool stopping_ = false;
    bool no_thread_ = false;
    std::thread thread_;
};

class FileSource final : public PageSource {
  public:
    FileSource(int fd, IoFaults* faults, SourceReading reading)
        : fd_(fd), faults_(faults), reads_ahead_(reading == SourceReading::Whole) {
        // The end as seen now (also for devices, where st_size says nothing).
        const off_t end = ::lseek(fd_, 0, SEEK_END);
        size_ = end < 0 ? kUnknownSourceSize : static_cast<std::uint64_t>(end);
    }
    ~FileSource() override { close(); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        if (fd_ < 0 || offset > static_cast<std::uint64_t>(INT64_MAX)) return 0;
        if (faults_ == nullptr && buffer.size() <= kWindowBytes && buffer.size() > 0) {
            if (const std::uint8_t* bytes = window_bytes(offset, buffer.size())) {
                std::memcpy(buffer.data(), bytes, buffer.size());
                return buffer.size();
            }
        }
        return read_direct(offset, buffer);
    }
    std::uint64_t read_errors() const override { return read_errors_; }
    void close() override {
        read_ahead_.stop();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        for (Window& w : windows_)
            w.size = 0;
    }
    bool is_open() const override { return fd_ >= 0; }
    std::uint64_t size() const override { return size_; }

  private:
    struct Window {
        std::uint64_t offset = 0;
        std::size_t size = 0;  // bytes held; 0 = unused
        std::uint64_t used = 0;
        std::vector<std::uint8_t> bytes;
    };

    // The bytes [offset, offset + length) from a window, reading a new window
    // at `offset` when none holds them (a whole one when the read runs on
    // from a window, else one of `length` bytes); null when no window can.
    const std::uint8_t* window_bytes(std::uint64_t offset, std::size_t length) {
        ++clock_;
        bool runs_on = false;
        for (Window& w : windows_) {
            if (w.size == 0) continue;
            if (offset >= w.offset && offset - w.offset + length <= w.size) {
                w.used = clock_;
                return w.bytes.data() + (offset - w.offset);
            }
            runs_on = runs_on || offset == w.offset + w.size;
        }
        Window* oldest = &windows_[0];
        for (Window& w : windows_)
            if (w.used < oldest->used) oldest = &w;
        Window& w = *oldest;
        const std::size_t want = runs_on ? kWindowBytes : length;
        w.bytes.resize(kWindowBytes);
        w.offset = offset;
        w.size = 0;
        w.used = clock_;
        std::size_t done = 0;
        if (runs_on && reads_ahead_) {
            done = read_cached(w.bytes.data(), want, offset);
            read_ahead(offset, done < want);
        }
        while (done < want) {
            const ssize_t n =
                ::pread(fd_, w.bytes.data() + done, want - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return nullptr;  // left to the direct read, which counts it
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        w.size = done;
        return length <= done ? w.bytes.data() : nullptr;
    }

    // Reads what the system's cache holds of the `length` bytes at `offset`
    // into `out`, without waiting for the disk; answers how many arrived (0
    // where the system cannot tell).
    std::size_t read_cached(std::uint8_t* out, std::size_t length, std::uint64_t offset) {
#if defined(RWF_NOWAIT)
        iovec part{out, length};
        const ssize_t n = ::preadv2(fd_, &part, 1, static_cast<off_t>(offset), RWF_NOWAIT);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
#else
        (void)out;
        (void)length;
        (void)offset;
        return 0;
#endif
    }

    // Keeps the system reading the file ahead of a run of reads now at
    // `offset`, once a window of the run had to wait (`missed`). Advice
    // only: a failure changes nothing.
    void read_ahead(std::uint64_t offset, bool missed) {
        // A run elsewhere in the file is a new run.
        if (offset > read_ahead_to_ || offset + kReadAheadBytes < read_ahead_to_) {
            read_ahead_to_ = offset;
            following_ = false;
        }
        following_ = following_ || missed;
        if (!following_ || read_ahead_to_ >= offset + kReadAheadBytes / 2) return;
        const std::uint64_t from = read_ahead_to_;
        read_ahead_to_ = offset + kReadAheadBytes;
        read_ahead_.request(from, read_ahead_to_);
    }

    std::size_t read_direct(std::uint64_t offset, std::span<std::uint8_t> buffer) {
        std::size_t done = 0;
        while (done < buffer.size()) {
            const std::size_t want = buffer.size() - done;
            const IoFault fault = io_fault(faults_, IoStep::Read, want);
            ssize_t n = -1;
            if (fault.error != 0)
                errno = fault.error;
            else
                n = ::pread(fd_, buffer.data() + done, std::min(want, fault.max_bytes),
                            static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                // Unreadable bytes read as zeros, never as what the buffer held before.
                ++read_errors_;
                std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(done), buffer.end(), 0);
                break;
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

    int fd_;
    IoFaults* faults_;
    bool reads_ahead_;
    std::uint64_t size_ = kUnknownSourceSize;
    std::uint64_t read_errors_ = 0;
    std::array<Window, kWindows> windows_{};
    std::uint64_t clock_ = 0;
    std::uint64_t read_ahead_to_ = 0;  // the end of what the system was asked to fetch
    bool following_ = false;           // the run of reads at read_ahead_to_ is read ahead
    ReadAhead read_ahead_{fd_};
};

class MemorySource final : public PageSource {
  public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        if (!open_ || offset >= bytes_.size()) return 0;
        std::size_t n = std::min<std::size_t>(buffer.size(), bytes_.size() - offset);
        std::memcpy(buffer.data(), bytes_.data() + offset, n);
        return n;
    }
    void close() override {
        open_ = false;
        bytes_.clear();
        bytes_.shrink_to_fit();
    }
    bool is_open() const override { return open_; }
    std::uint64_t size() const override { return bytes_.size(); }

  private:
    std::vector<std::uint8_t> bytes_;
    bool open_ = true;
};

}  // namespace

std::unique_ptr<PageSource> open_file_source(const std::filesystem::path& path,
                                             SourceOpenError& error, IoFaults* faults,
                                             SourceReading reading) {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        error = SourceOpenError::NotFound;
        return nullptr;
    }
    if (std::filesystem::is_directory(status)) {
        error = SourceOpenError::IsDirectory;
        return nullptr;
    }
    // O_NOATIME keeps the access time as it was; only the owner may ask for it,
    // so fall back to a plain read-only open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno == EACCES ? SourceOpenError::PermissionDenied : SourceOpenError::CannotOpen;
        return nullptr;
    }
    error = SourceOpenError::None;
    return std::make_unique<FileSource>(fd, faults, reading);
}

std::unique_ptr<PageSource> make_memory_source(std::vector<std::uint8_t> bytes) {
    return std::make_unique<MemorySource>(std::move(bytes));
}

}  // namespace tessaly::reader
