// Copying an object's property blob (its catalog row's LvProp bytes) into a
// Jet 4 destination, which stores only the Jet 4 form (format/property_blob.h).
#pragma once

#include <string>
#include <string_view>

#include "reader/jet_file.h"

namespace tessaly::rebuild {

// The Jet 4 form of `stored`, a property blob of `file`: a Jet 4 blob as it
// is; a Jet 3 blob with its names and its Text and Memo values converted from
// the file's code page into UTF-16LE, every length recomputed. Empty when
// `stored` is empty, not a property blob of either form, or damaged: a
// length that leaves its part, an entry of no known data type or naming no
// name.
std::string jet4_property_blob(reader::JetFile& file, std::string_view stored);

}  // namespace tessaly::rebuild
