// A seam for making file system calls fail on purpose, so that tests can show
// what a failed write, sync, rename or read does to a run. The program itself
// never implements it: with no IoFaults given, every call goes to the system
// unchanged.
//
// An IoFaults object is handed down through options (jetdb::DatabaseOptions,
// reader::ReadContext, engine::EngineOptions); nothing process-wide refers to
// it, so two databases in one process each see only their own. It is called on
// the thread doing the I/O, one call at a time per database or source.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaly {

// The system calls the seam is asked about.
enum class IoStep {
    Write,   // a write of a destination file (one call of pwrite)
    Sync,    // an fsync of a destination file or of its folder
    Rename,  // the move of a finished destination to its final name
    Read,    // a read of a source file (one call of pread)
};

// What happens to one call.
struct IoFault {
    // Non-zero: the call is not made and fails with this errno value.
    int error = 0;
    // Writes and reads move at most this many bytes (a short transfer); 0 is
    // what a system answers for a write that made no progress.
    std::size_t max_bytes = SIZE_MAX;
};

class IoFaults {
  public:
    virtual ~IoFaults() = default;
    // Asked just before each call of kind `step` that would move `bytes`
    // bytes (0 for Sync and Rename).
    virtual IoFault before(IoStep step, std::size_t bytes) = 0;
};

// The seam's answer for a call, or "go ahead" without one.
inline IoFault io_fault(IoFaults* faults, IoStep step, std::size_t bytes) {
    return faults ? faults->before(step, bytes) : IoFault{};
}

}  // namespace tessaly
