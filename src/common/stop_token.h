// A stop request, set by a front end from any thread and read by the run's
// worker before every row.
#pragma once

#include <atomic>

namespace tessaly {

class StopToken {
  public:
    // Safe from any thread, and from a signal handler (lock-free store).
    void request_stop() { requested_.store(true, std::memory_order_release); }
    bool stop_requested() const { return requested_.load(std::memory_order_acquire); }
    void clear() { requested_.store(false, std::memory_order_release); }

  private:
    std::atomic<bool> requested_{false};
};

}  // namespace tessaly
