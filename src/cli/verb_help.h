// The help texts of the `tessaly` verbs, in one layout: a usage line, what the
// verb does, "Options:", then "Exit status:" where the verb has several.
#pragma once

namespace tessaly::cli {

// A fixed string, each line ending in \n and wrapped by hand; nothing in it is produced from
// parsed options, so it has to be edited together with them. Option names sit two spaces in, and
// descriptions start at the eighteenth character, so a new option needs padding to that column.
// Exit status 5, for a stopped run, is the value STOP_CODE holds. The text gives 2 both for a
// usage error and for no file opened.
inline constexpr const char* kAnalyseHelp =
    "Usage: tessaly analyse [options] FILE...\n"
    "\n"
    "Reads each FILE (a Jet 3 or Jet 4 .mdb database, damaged or not) without changing\n"
    "it and prints what can be recovered from it: the number of records and tables,\n"
    "then one line per table with its columns and its non-empty records. The summary\n"
    "is also written to the activity log.\n"
    "\n"
    "Options:\n"
    "  --log FILE      write the activity log to FILE instead of its usual place\n"
    "  --json          print a machine-readable report instead\n"
    "  -q, --quiet     print errors only\n"
    "  -h, --help      show this help\n"
    "  -V, --version   show the program's version\n"
    "\n"
    "Ctrl-C asks whether to stop (on a terminal) or stops at the next row; SIGTERM\n"
    "and SIGHUP stop at the next row without asking.\n"
    "\n"
    "Exit status:\n"
    "  0  every file was analysed\n"
    "  1  some files could not be opened (each is named on stderr)\n"
    "  2  usage error, or no file could be opened\n"
    "  5  stopped\n";

// The same layout with a wider name column: descriptions start at the twenty-fourth character, and
// a description that runs over continues on a line of 23 spaces. The embedded \" pairs are escaped
// quotes, so the help shows the suffix " (deleted records)" with its leading space. The
// --overwrite and --deleted lines give each accepted word a line of its own, and separate is
// marked as the default in the text itself.
inline constexpr const char* kRepairHelp =
    "Usage: tessaly repair --out DIR [options] FILE...\n"
    "\n"
    "Recovers each FILE (a damaged Jet 3 or Jet 4 .mdb database) into a new Jet 4\n"
    "database of the same name in a run folder of its own, DIR/Repair_hh-mm-ss (the\n"
    "time the run started; _2, _3, ... when that name is taken). Every readable table\n"
    "is re-created with its columns, primary key and indexes and refilled with every\n"
    "readable row; saved queries and relationships follow. Two sources with the same\n"
    "name become NAME.mdb and NAME (2).mdb. The sources are only read, never changed.\n"
    "\n"
    "Options:\n"
    "  -o, --out DIR        folder that receives the run folder (created when missing)\n"
    "  --overwrite ask      a destination found existing is asked about on a terminal\n"
    "                       (yes, no, yes to all, no to all) and kept without one\n"
    "  --overwrite yes|no   replace or keep every destination found existing\n"
    "  --deleted separate   records deleted in the source whose bytes are still sound\n"
    "                       go to a table of their own per table, named after it with\n"
    "                       \" (deleted records)\" appended (the default)\n"
    "  --deleted merge      they go into their table after its live records (a key\n"
    "                       that a live record holds costs the deleted record)\n"
    "  --deleted skip       they are left out\n"
    "  --log FILE           write the activity log to FILE instead of its usual place\n"
    "  --json               print a machine-readable report instead of the progress lines\n"
    "  -q, --quiet          print errors only\n"
    "  -h, --help           show this help\n"
    "  -V, --version        show the program's version\n"
    "\n"
    "Ctrl-C asks whether to stop (on a terminal) or stops at the next row; SIGTERM\n"
    "and SIGHUP stop at the next row without asking. A stopped file's destination is\n"
    "a valid database holding what was read before the stop.\n"
    "\n"
    "Exit status:\n"
    "  0  every file was repaired\n"
    "  1  some files could not be opened or written (each is named on stderr)\n"
    "  2  usage error, or no file could be opened\n"
    "  5  stopped\n";

}  // namespace tessaly::cli
