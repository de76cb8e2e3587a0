/*
 * Keeps one Slot per IoStep; before() counts each call and returns the scheduled error on the
 * chosen call, with the step's byte limit on every call.
 */
#include "support/io_fault_script.h"

namespace tessaly::test {

void IoFaultScript::fail_nth(IoStep step, std::size_t n, int error) {
    Slot& s = slot(step);
    // fail_at is absolute: the calls made so far plus n, so n = 1 fails the very next call.
    s.fail_at = s.calls + n;
    s.error = error;
    fired_ = false;
}

void IoFaultScript::limit(IoStep step, std::size_t bytes) {
    slot(step).max_bytes = bytes;
}

IoFault IoFaultScript::before(IoStep step, std::size_t) {
    Slot& s = slot(step);
    ++s.calls;
    if (s.fail_at && s.calls == *s.fail_at) {
        fired_ = true;
        return {s.error, s.max_bytes};
    }
    return {0, s.max_bytes};
}

}  // namespace tessaly::test
