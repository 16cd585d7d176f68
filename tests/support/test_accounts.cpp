/*
 * Builds passwd and group files line by line in a temporary folder and opens an account database
 * on them. Entries are appended in call order with no check for duplicates.
 */
#include "support/test_accounts.h"

#include <sys/stat.h>

#include <fstream>

namespace brivane::testing {

TestAccounts::TestAccounts() {
    for (const char* file : {"passwd", "group"}) {
        // The explicit mode after creation makes the result independent of the process's umask.
        const std::string path = dir_.write(file, "");
        ::chmod(path.c_str(), 0644);
    }
}

void TestAccounts::append(const std::string& file, const std::string& line) {
    const std::string path = dir_ / file;
    std::ofstream(path, std::ios::app) << line << '\n';
}

void TestAccounts::addUser(const std::string& name, uid_t uid, gid_t gid, const std::string& home) {
    // User "ann" with ids 1000 and home "/home/ann" becomes "ann:x:1000:1000::/home/ann:/bin/sh";
    // the comment field stays empty.
    append("passwd", name + ":x:" + std::to_string(uid) + ":" + std::to_string(gid) + "::" + home +
                         ":/bin/sh");
}

void TestAccounts::addGroup(const std::string& name, gid_t gid,
                            const std::vector<std::string>& members) {
    std::string list;
    // The comma goes before every member but the first: "a" and "b" give "a,b".
    for (const std::string& member : members)
        list += (list.empty() ? "" : ",") + member;
    append("group", name + ":x:" + std::to_string(gid) + ":" + list);
}

std::string TestAccounts::passwdPath() const {
    return dir_ / "passwd";
}

std::string TestAccounts::groupPath() const {
    return dir_ / "group";
}

std::shared_ptr<const platform::AccountDatabase> TestAccounts::database() const {
    return std::make_shared<const platform::FileAccountDatabase>(passwdPath(), groupPath());
}

}  // namespace brivane::testing
