// The companion table's name: the suffix, Access's 64-character limit, and
// names already taken.
#include "rebuild/deleted_table_name.h"

#include <gtest/gtest.h>

namespace tessaly::rebuild {
namespace {

TEST(DeletedTableName, FitsAccessNamesAndAvoidsNamesTaken) {
    EXPECT_EQ(deleted_table_name("Orders", {}), "Orders (deleted records)");
    // Taken, whatever the ASCII case: numbered.
    EXPECT_EQ(deleted_table_name("Orders", {"ORDERS (Deleted Records)"}),
              "Orders (deleted records 2)");
    EXPECT_EQ(
        deleted_table_name("Orders", {"Orders (deleted records)", "Orders (deleted records 2)"}),
        "Orders (deleted records 3)");
    // A long name is cut to whole characters and without trailing blanks, so
    // that the whole name holds 64 characters.
    const std::string long_name = std::string(45, 'a') + " \xC3\xA9" + std::string(30, 'b');
    const std::string name = deleted_table_name(long_name, {});
    EXPECT_EQ(name, std::string(45, 'a') + " (deleted records)");
    EXPECT_EQ(deleted_table_name(std::string(45, 'a') + "\xC3\xA9" + "b", {}),
              std::string(45, 'a') + "\xC3\xA9" + " (deleted records)");
    EXPECT_EQ(
        deleted_table_name(std::string(70, 'x'), {std::string(46, 'x') + " (deleted records)"}),
        std::string(44, 'x') + " (deleted records 2)");
}

}  // namespace
}  // namespace tessaly::rebuild
