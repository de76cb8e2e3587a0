// An IoFaults for tests: counts every call the seam is asked about, and fails
// or shortens the calls a test names.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "common/io_faults.h"

namespace tessaly::test {

class IoFaultScript : public IoFaults {
  public:
    // The `n`th call (1-based) of `step` from now on fails with `error`.
    void fail_nth(IoStep step, std::size_t n, int error);
    // Every write or read of `step` moves at most `bytes` bytes.
    void limit(IoStep step, std::size_t bytes);
    // Calls of `step` made so far.
    std::size_t count(IoStep step) const { return slot(step).calls; }
    // Whether the failure asked for has happened.
    bool fired() const { return fired_; }

    IoFault before(IoStep step, std::size_t bytes) override;

  private:
    struct Slot {
        std::size_t calls = 0;
        std::optional<std::size_t> fail_at;
        int error = 0;
        std::size_t max_bytes = SIZE_MAX;
    };
    Slot& slot(IoStep step) { return slots_[static_cast<std::size_t>(step)]; }
    const Slot& slot(IoStep step) const { return slots_[static_cast<std::size_t>(step)]; }

    std::array<Slot, static_cast<std::size_t>(IoStep::Read) + 1> slots_{};
    bool fired_ = false;
};

}  // namespace tessaly::test
