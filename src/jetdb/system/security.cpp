/*
 * Produces the per-file two-byte account ids and the permission rows for a new database.
 * SecurityIds builds a key once from the creation date. sid() then XORs that key over each
 * built-in account's fixed id, so an account has one id within a file and may have another in a
 * different file. The ACE builders name accounts, not ids. In add_aces each account becomes a Sid
 * through the file's SecurityIds.
 */
#include "jetdb/system/security.h"

#include <cstring>

#include "jetdb/system/system_tables.h"

namespace tessaly::jetdb {

namespace {

// The built-in account ids before scrambling (as Jet 3 files store them).
constexpr Sid kEngineSid = {0x02, 0x03};
constexpr Sid kAdminSid = {0x03, 0x01};
constexpr Sid kCreatorSid = {0x02, 0x04};
constexpr Sid kUsersSid = {0x02, 0x01};

// Maps each enumerator to its unscrambled id. The trailing return runs only for a value outside
// the enum, and it falls back to the Admin id.
Sid plain_sid(Account account) {
    switch (account) {
        case Account::Engine:
            return kEngineSid;
        case Account::Admin:
            return kAdminSid;
        case Account::Creator:
            return kCreatorSid;
        case Account::Users:
            return kUsersSid;
    }
    return kAdminSid;
}

}  // namespace

// key_ starts zeroed from its member initializer, so each key byte ends as the XOR of every second
// date byte: key_[0] gets bytes 0, 2, 4 and 6, and key_[1] gets 1, 3, 5 and 7, in the double's
// native byte order.
SecurityIds::SecurityIds(double creation_date) {
    // Fold the eight bytes of the creation date into the two-byte key.
    std::uint8_t bytes[sizeof creation_date];
    std::memcpy(bytes, &creation_date, sizeof bytes);
    for (std::size_t i = 0; i < sizeof bytes; ++i)
        key_[i % key_.size()] ^= bytes[i];
}

// XOR is its own inverse, so applying the key again to a returned Sid gives back the plain id.
Sid SecurityIds::sid(Account account) const {
    Sid s = plain_sid(account);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] ^= key_[i];
    return s;
}

// The Tables container's inheritable rows carry the same two masks that new_object_aces grants
// each new object: kRightsCreatorDefault (there given to Admin) and kRightsAllButAdminister for
// Users.
std::vector<AceRow> new_database_aces() {
    // The system tables are 2..5, identified by their TDEF pages.
    constexpr std::uint32_t kObjects = 2, kAces = 3, kQueries = 4, kRelationships = 5;
    return {
        {kObjects, Account::Admin, kRightsReadWriteSecurity, false},
        {kAces, Account::Admin, kRightsReadWriteSecurity, false},
        {kQueries, Account::Admin, kRightsReadWriteSecurity, false},
        {kRelationships, Account::Admin, kRightsReadWriteSecurityOwner, false},
        {kTablesContainerId, Account::Creator, kRightsCreatorDefault, true},
        {kTablesContainerId, Account::Admin, kRightsContainerCreate, false},
        {kRelationshipsContainerId, Account::Creator, kRightsCreatorDefault, true},
        {kRelationshipsContainerId, Account::Admin, kRightsContainerCreate, false},
        {kDatabasesContainerId, Account::Admin, kRightsReadWriteSecurity, false},
        {kDatabaseObjectId, Account::Admin, kRightsDatabaseAdmin, false},
        {kDatabaseObjectId, Account::Users, kRightsDatabaseOpen, false},
        {kQueries, Account::Users, kRightsReadData, false},
        {kRelationships, Account::Users, kRightsReadData, false},
        {kObjects, Account::Users, kRightsReadData, false},
        {kTablesContainerId, Account::Users, kRightsAllButAdminister, true},
        {kRelationshipsContainerId, Account::Users, kRightsFull, true},
    };
}

// Neither row is inheritable. Admin, as the creating user, receives the container's Creator rights
// directly.
std::vector<AceRow> new_object_aces(std::uint32_t object_id) {
    return {
        {object_id, Account::Admin, kRightsCreatorDefault, false},
        {object_id, Account::Users, kRightsAllButAdminister, false},
    };
}

}  // namespace tessaly::jetdb
