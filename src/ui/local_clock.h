// The local time as the engine's requests take it.
#pragma once

#include <ctime>

namespace tessaly::ui {

// The system's local time now, with its fields filled as std::localtime fills
// them.
std::tm local_now();

}  // namespace tessaly::ui
