// The result every row loop, table pass and run passes up after the user
// confirmed a stop. Any other result means the work went on to its end.
#pragma once

namespace tessaly {

inline constexpr int STOP_CODE = 5;

}  // namespace tessaly
