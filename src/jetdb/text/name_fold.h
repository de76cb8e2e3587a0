// Case-insensitive comparison of object and column names.
#pragma once

#include <string>
#include <string_view>

namespace tessaly::jetdb {

// Key for comparing object and column names the way the engine does: without
// regard to case (Latin, Greek and Cyrillic letters, full-width Latin).
// Malformed UTF-8 is compared byte for byte.
std::u16string fold_name(std::string_view name);

// True when the two names denote the same object (fold_name equal).
bool names_equal(std::string_view a, std::string_view b);

}  // namespace tessaly::jetdb
