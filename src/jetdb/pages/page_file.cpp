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

// Pages gathered before a write-behind flush.
constexpr std::uint32_t kBufferPages = 256;

}  // namespace

PageFile::PageFile(const std::filesystem::path& path, std::uint64_t max_bytes, IoFaults* faults)
    : path_(path), faults_(faults) {
    const std::uint64_t limit = std::min<std::uint64_t>(max_bytes, layout::kMaxFileBytes);
    // The file stays strictly below the limit.
    max_pages_ = static_cast<std::uint32_t>((limit - 1) / layout::kPageSize);
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw EngineError("Cannot create file '" + path.string() + "': " + std::strerror(errno));
    // Marks the file as in use for other processes cleaning up stale files;
    // where the file system has no such locks the file is written all the same.
    (void)::flock(fd_, LOCK_EX | LOCK_NB);
    buffer_.resize(kBufferPages * layout::kPageSize);
}

PageFile::~PageFile() {
    if (fd_ >= 0) ::close(fd_);
}

void PageFile::require_room(std::uint32_t pages) const {
    if (room() < pages) throw EngineError("The database has reached its maximum size of 2 GB");
}

std::uint32_t PageFile::allocate() {
    require_room(1);
    written_.push_back(false);
    return page_count_++;
}

void PageFile::check_usable() const {
    if (!failure_.empty()) throw EngineError(failure_);
    if (fd_ < 0) throw EngineError("The database file is closed");
}

void PageFile::fail(const char* what, int error) {
    failure_ = std::string(what) + ": " + std::strerror(error);
    throw EngineError(failure_);
}

void PageFile::write(std::uint32_t page, std::span<const std::uint8_t> bytes) {
    check_usable();
    if (page >= page_count_ || bytes.size() != layout::kPageSize)
        throw EngineError("Internal error: write of an unallocated page");
    if (buffer_pages_ > 0 && page >= buffer_first_ && page < buffer_first_ + buffer_pages_) {
        std::memcpy(buffer_.data() + (page - buffer_first_) * layout::kPageSize, bytes.data(),
                    layout::kPageSize);
        written_[page] = true;
        return;
    }
    if (buffer_pages_ > 0 &&
        (page != buffer_first_ + buffer_pages_ || buffer_pages_ == kBufferPages))
        flush_buffer();
    if (buffer_pages_ == 0) buffer_first_ = page;
    std::memcpy(buffer_.data() + buffer_pages_ * layout::kPageSize, bytes.data(),
                layout::kPageSize);
    ++buffer_pages_;
    written_[page] = true;
}

void PageFile::read(std::uint32_t page, std::span<std::uint8_t> out) {
    check_usable();
    if (page >= page_count_ || !written_[page] || out.size() != layout::kPageSize)
        throw EngineError("Internal error: read of a page never written");
    if (buffer_pages_ > 0 && page >= buffer_first_ && page < buffer_first_ + buffer_pages_) {
        std::memcpy(out.data(), buffer_.data() + (page - buffer_first_) * layout::kPageSize,
                    layout::kPageSize);
        return;
    }
    std::size_t done = 0;
    const auto offset = static_cast<std::uint64_t>(page) * layout::kPageSize;
    while (done < out.size()) {
        const ssize_t n =
            ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("Cannot read the database file back", errno);
        if (n == 0) fail("Cannot read the database file back", EIO);
        done += static_cast<std::size_t>(n);
    }
}

void PageFile::flush_buffer() {
    if (buffer_pages_ == 0) return;
    write_at(static_cast<std::uint64_t>(buffer_first_) * layout::kPageSize, buffer_.data(),
             static_cast<std::size_t>(buffer_pages_) * layout::kPageSize);
    buffer_pages_ = 0;
}

void PageFile::write_at(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    constexpr const char* kWhat = "Cannot write the database file";
    while (size > 0) {
        const IoFault fault = io_fault(faults_, IoStep::Write, size);
        if (fault.error != 0) fail(kWhat, fault.error);
        const ssize_t n =
            ::pwrite(fd_, data, std::min(size, fault.max_bytes), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(kWhat, errno);
        }
        // A write that makes no progress would make none on retry either.
        if (n == 0) fail(kWhat, ENOSPC);
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
}

void PageFile::finish() {
    check_usable();
    flush_buffer();
    for (std::uint32_t p = 0; p < page_count_; ++p)
        if (!written_[p])
            throw EngineError("Internal error: page " + std::to_string(p) + " was never written");
    const IoFault fault = io_fault(faults_, IoStep::Sync, 0);
    if (fault.error != 0) fail("Cannot flush the database file to disk", fault.error);
    if (::fsync(fd_) != 0) fail("Cannot flush the database file to disk", errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("Cannot close the database file", errno);
}

void PageFile::abandon() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

}  // namespace tessaly::jetdb
