// The texts the runs show the user in questions and closing messages, with
// their trailing blanks. Front ends show them exactly as given.
#pragma once

#include <string_view>

namespace tessaly::recovery {

// Question shown during a save run (six trailing blanks belong to it).
inline constexpr std::string_view kSaveStopQuestion =
    "Saving is in progress, Do you want to stop ?      ";
// Question shown during an analysis run (six trailing blanks belong to it).
inline constexpr std::string_view kAnalysisStopQuestion =
    "Analysis is in progress, Do you want to stop ?      ";
// Asked about a destination file that exists already.
inline constexpr std::string_view kOverwriteQuestion =
    "File Already Exists, Do you want to overwrite the file ?";
// The closing messages of the current-database mode.
inline constexpr std::string_view kClosingMessageAborted = "Repairing aborted                    ";
inline constexpr std::string_view kClosingMessageCompleted =
    "Repairing completed successfully                    ";

// The reason given for a source without the Jet signature that lists no table.
inline constexpr std::string_view kNotAJetDatabase = "not a Jet database";

}  // namespace tessaly::recovery
