// An account database of a test's own: passwd- and group-format files in a temporary
// folder, so a test user's home can lie in the test's system root.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/system/account_database.h"
#include "support/temp_dir.h"

namespace brivane::testing {

class TestAccounts {
  public:
    // Both files exist, empty, from the start.
    TestAccounts();

    void addUser(const std::string& name, uid_t uid, gid_t gid, const std::string& home);
    void addGroup(const std::string& name, gid_t gid, const std::vector<std::string>& members);

    // The files as they stand now (mode 0644, owned by this process's user).
    std::string passwdPath() const;
    std::string groupPath() const;
    // A database read from the files as they stand now.
    std::shared_ptr<const platform::AccountDatabase> database() const;

  private:
    void append(const std::string& file, const std::string& line);

    TempDir dir_;
};

}  // namespace brivane::testing
