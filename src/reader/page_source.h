// Where a JetFile's bytes come from: a source file opened read-only, or bytes
// held in memory (fuzzing, tests, data already loaded by a caller).
//
// A source never writes. Reads are positional; a read at or past the end
// answers 0 and leaves the buffer untouched; a read that straddles the end
// fills the bytes that exist and answers their count. A read the system
// refuses (EIO on a bad sector) also answers the count of bytes that arrived,
// with the rest of the buffer zero-filled, and is counted in read_errors().
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "common/io_faults.h"

namespace tessaly::reader {

// size() of a source whose length could not be told.
inline constexpr std::uint64_t kUnknownSourceSize = UINT64_MAX;

class PageSource {
  public:
    virtual ~PageSource() = default;
    // Reads up to buffer.size() bytes starting at offset; answers how many
    // arrived (0 after close()).
    virtual std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) = 0;
    // The source's length in bytes as found when it was opened, or
    // kUnknownSourceSize when it could not be told. Reads past it answer 0.
    virtual std::uint64_t size() const = 0;
    // Releases the underlying file; later reads answer 0. Idempotent.
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    // Reads the system refused so far.
    virtual std::uint64_t read_errors() const { return 0; }
};

// Why a file source could not be opened.
enum class SourceOpenError {
    None,
    NotFound,          // the path names nothing
    IsDirectory,       // the path names a folder
    PermissionDenied,  // exists but the user may not read it
    CannotOpen,        // exists but cannot be opened for reading for another reason
};

// How a file source is going to be read: in parts (the pages some task
// asks for), or whole, every page in turn (a repair), when reads that run on
// also ask the system to fetch the file ahead of them.
enum class SourceReading { Parts, Whole };

// Opens `path` for reading only: no write access is asked for, no attribute,
// permission or time is changed (access times are left alone where the system
// allows it). Returns null and sets `error` on failure. `faults` (may be
// null) is consulted before every read and must outlive the source.
std::unique_ptr<PageSource> open_file_source(const std::filesystem::path& path,
                                             SourceOpenError& error, IoFaults* faults = nullptr,
                                             SourceReading reading = SourceReading::Parts);

// A source over bytes in memory (taken over by the source).
std::unique_ptr<PageSource> make_memory_source(std::vector<std::uint8_t> bytes);

}  // namespace tessaly::reader
