// A small source database written with our own writer, for tests that need a
// sound Jet 4 file to repair: [Items] (Id LONG primary key, Label TEXT(40),
// Notes MEMO) with `items` rows, each Notes text `note_bytes` long, and
// [Tags] (Tag TEXT(20)) with three rows.
#pragma once

#include <cstddef>
#include <filesystem>

namespace tessaly::test {

inline constexpr std::size_t kSampleTagRows = 3;

void write_sample_source(const std::filesystem::path& path, int items, std::size_t note_bytes);

}  // namespace tessaly::test
