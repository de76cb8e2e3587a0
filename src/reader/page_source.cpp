#include "reader/page_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace tessaly::reader {

namespace {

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
    std::uint64_t read_errors() const override { return read_errors_; }
    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool is_open() const override { return fd_ >= 0; }
    std::uint64_t size() const override { return size_; }

  private:
    int fd_;
    IoFaults* faults_;
    std::uint64_t size_ = kUnknownSourceSize;
    std::uint64_t read_errors_ = 0;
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
