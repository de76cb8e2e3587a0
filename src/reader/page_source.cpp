#include "reader/page_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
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

class FileSource final : public PageSource {
  public:
    FileSource(int fd, IoFaults* faults) : fd_(fd), faults_(faults) {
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
    std::uint64_t size_ = kUnknownSourceSize;
    std::uint64_t read_errors_ = 0;
    std::array<Window, kWindows> windows_{};
    std::uint64_t clock_ = 0;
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
                                             SourceOpenError& error, IoFaults* faults) {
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
    return std::make_unique<FileSource>(fd, faults);
}

std::unique_ptr<PageSource> make_memory_source(std::vector<std::uint8_t> bytes) {
    return std::make_unique<MemorySource>(std::move(bytes));
}

}  // namespace tessaly::reader
