// The account database: users with their ids, homes and groups. The system's is read
// through the C library (files, LDAP, ... as the machine is set up); a test or the
// helper's test build reads passwd- and group-format files of its own instead, so a
// user's home can lie in a temporary folder.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brivane::platform {

struct Account {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;  // the primary group
    std::string home;
    std::string shell;

    bool operator==(const Account&) const = default;
};

class AccountDatabase {
  public:
    virtual ~AccountDatabase() = default;

    virtual std::optional<Account> accountForUid(uid_t uid) const = 0;
    virtual std::optional<Account> accountNamed(const std::string& name) const = 0;
    // Every account, or no value when the database cannot be read (which is not the
    // same as having no accounts).
    virtual std::optional<std::vector<Account>> allAccounts() const = 0;
    // The id of the group of this name.
    virtual std::optional<gid_t> groupNamed(const std::string& name) const = 0;
    // Whether the account is in the group, as its primary group or as a listed member.
    virtual bool isMember(const Account& account, gid_t group) const = 0;
};

// The machine's database.
std::shared_ptr<const AccountDatabase> systemAccountDatabase();

// Reads "name:password:uid:gid:gecos:home:shell" lines and "name:password:gid:a,b"
// lines. Files are read at construction; a file that cannot be read makes every query
// fail (allAccounts gives no value), so a missing database is never taken for an empty
// one. A malformed line is skipped.
class FileAccountDatabase final : public AccountDatabase {
  public:
    FileAccountDatabase(const std::string& passwdPath, const std::string& groupPath);

    std::optional<Account> accountForUid(uid_t uid) const override;
    std::optional<Account> accountNamed(const std::string& name) const override;
    std::optional<std::vector<Account>> allAccounts() const override;
    std::optional<gid_t> groupNamed(const std::string& name) const override;
    bool isMember(const Account& account, gid_t group) const override;

  private:
    struct Group {
        std::string name;
        gid_t gid = 0;
        std::vector<std::string> members;
    };
    bool readable_ = false;
    std::vector<Account> accounts_;
    std::vector<Group> groups_;
};

}  // namespace brivane::platform
