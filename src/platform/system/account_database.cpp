/*
 * Answers queries about users and groups from two sources behind one interface. The system source
 * asks the C library anew on each call: single lookups go through withEntry, which owns the buffer
 * and its growth, while the full listing walks the library's shared cursor under a lock. The file
 * source parses both files once in its constructor and then answers from memory, with readable_
 * deciding whether it answers at all. In both, a failed single lookup looks the same as a name or
 * id that does not exist; only allAccounts tells the two apart.
 */
#include "platform/system/account_database.h"

#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <mutex>
#include <string_view>

#include "platform/text/text.h"

namespace brivane::platform {

namespace {

// Lookups start at 16 KiB and double up to and including 1 MiB, which makes seven tries at most.
constexpr std::size_t kInitialBuffer = 16 * 1024;
constexpr std::size_t kMaxBuffer = 1024 * 1024;

// Copies the texts, because the entry's pointers refer to memory the C library or the caller's
// buffer reuses. A null pointer becomes an empty string, since building a std::string from null is
// undefined.
Account accountFrom(const passwd& entry) {
    return Account{entry.pw_name ? entry.pw_name : "", entry.pw_uid, entry.pw_gid,
                   entry.pw_dir ? entry.pw_dir : "", entry.pw_shell ? entry.pw_shell : ""};
}

// Accepts plain decimal digits only: a sign, a space or trailing text fails, and `out` is then
// left as it was. Number must be unsigned, because casting -1 to it gives the upper limit. With a
// 32-bit id, 4294967295 passes and 4294967296 is refused.
template <typename Number>
bool parseNumber(std::string_view text, Number& out) {
    if (text.empty())
        return false;
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() ||
        value > static_cast<unsigned long long>(static_cast<Number>(-1)))
        return false;
    out = static_cast<Number>(value);
    return true;
}

// Empty fields are kept, so positions stay fixed: "a::b" gives "a", "" and "b". Callers can
// therefore check a line's shape by the number of fields.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = line.find(':', start);
        out.push_back(line.substr(start, colon == std::string::npos ? colon : colon - start));
        if (colon == std::string::npos)
            return out;
        start = colon + 1;
    }
}

class SystemAccountDatabase final : public AccountDatabase {
  public:
    std::optional<Account> accountForUid(uid_t uid) const override {
        std::optional<Account> out;
        // The copy is made inside the lambda, while the buffer still exists. The error code goes
        // back to withEntry, which retries on ERANGE; an unknown id gives error 0 with a null
        // result, so `out` stays empty.
        withEntry([&](passwd* e, char* b, std::size_t n, passwd** f) {
            const int error = getpwuid_r(uid, e, b, n, f);
            if (error == 0 && *f != nullptr)
                out = accountFrom(**f);
            return error;
        });
        return out;
    }

    std::optional<Account> accountNamed(const std::string& name) const override {
        std::optional<Account> out;
        withEntry([&](passwd* e, char* b, std::size_t n, passwd** f) {
            const int error = getpwnam_r(name.c_str(), e, b, n, f);
            if (error == 0 && *f != nullptr)
                out = accountFrom(**f);
            return error;
        });
        return out;
    }

    std::optional<std::vector<Account>> allAccounts() const override {
        // The enumeration keeps state in the C library: one caller at a time.
        static std::mutex mutex;
        std::lock_guard lock(mutex);
        std::vector<Account> out;
        errno = 0;
        setpwent();
        for (;;) {
            // A null return means either the end or a failure, and only errno tells which, so it
            // is cleared before each call.
            errno = 0;
            const passwd* entry = getpwent();
            if (entry == nullptr)
                break;
            out.push_back(accountFrom(*entry));
        }
        // Saved before endpwent, which may change errno.
        const int error = errno;
        endpwent();
        // ENOENT is glibc's way of saying the end was reached with no file to read.
        if (error != 0 && error != ENOENT)
            return std::nullopt;
        return out;
    }

    std::optional<gid_t> groupNamed(const std::string& name) const override {
        std::optional<gid_t> out;
        // The entry type is named here because the template's default is passwd.
        withEntry<group>([&](group* e, char* b, std::size_t n, group** f) {
            const int error = getgrnam_r(name.c_str(), e, b, n, f);
            if (error == 0 && *f != nullptr)
                out = (*f)->gr_gid;
            return error;
        });
        return out;
    }

    bool isMember(const Account& account, gid_t gid) const override {
        if (account.gid == gid)
            return true;
        // A first guess at the size. When the array is too small, getgrouplist returns a negative
        // number and writes the needed count: with 100 groups, count becomes 100, the array grows,
        // and the second call succeeds.
        int count = 64;
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        while (getgrouplist(account.name.c_str(), account.gid, groups.data(), &count) < 0) {
            // A count that did not grow would repeat the same call for ever, so the loop gives up
            // and reports no membership, as it does above 65536 groups.
            if (count <= static_cast<int>(groups.size()) || count > 65536)
                return false;
            groups.resize(static_cast<std::size_t>(count));
        }
        // Cuts the array to the entries really filled in. The unused ones are zero and would
        // otherwise make the account look like a member of group 0.
        groups.resize(static_cast<std::size_t>(count));
        return std::find(groups.begin(), groups.end(), gid) != groups.end();
    }

  private:
    // Runs a reentrant lookup, growing the buffer while the C library asks for more.
    // The entry's texts point into the buffer, so `call` copies what it needs.
    template <typename Entry = passwd, typename Call>
    static void withEntry(Call call) {
        // Any result but ERANGE ends the loop, success and other errors alike. If even the largest
        // buffer is too small, the caller's result simply stays empty.
        for (std::size_t size = kInitialBuffer; size <= kMaxBuffer; size *= 2) {
            std::vector<char> buffer(size);
            Entry entry{};
            Entry* found = nullptr;
            if (call(&entry, buffer.data(), buffer.size(), &found) != ERANGE)
                return;
        }
    }
};

}  // namespace

std::shared_ptr<const AccountDatabase> systemAccountDatabase() {
    static const auto database = std::make_shared<const SystemAccountDatabase>();
    return database;
}

FileAccountDatabase::FileAccountDatabase(const std::string& passwdPath,
                                         const std::string& groupPath) {
    std::ifstream passwdFile(passwdPath);
    std::ifstream groupFile(groupPath);
    // Both files must open. Otherwise readable_ keeps its default of false and every query fails.
    if (!passwdFile || !groupFile)
        return;
    std::string line;
    while (std::getline(passwdFile, line)) {
        const std::vector<std::string> f = fields(line);
        Account account;
        // The field count is tested first, so the indexes after it are in range. Account is made
        // anew for each line, so a uid parsed before a bad gid does not leak into the next one.
        if (f.size() != 7 || f[0].empty() || !parseNumber(f[2], account.uid) ||
            !parseNumber(f[3], account.gid))
            continue;
        account.name = f[0];
        account.home = f[5];
        account.shell = f[6];
        accounts_.push_back(std::move(account));
    }
    while (std::getline(groupFile, line)) {
        const std::vector<std::string> f = fields(line);
        Group entry;
        if (f.size() != 4 || f[0].empty() || !parseNumber(f[2], entry.gid))
            continue;
        entry.name = f[0];
        entry.members = splitNonEmpty(f[3], ',');
        groups_.push_back(std::move(entry));
    }
    // Reaching the end of a file sets the fail bit too, so only bad(), which marks a real read
    // error, is tested.
    readable_ = !passwdFile.bad() && !groupFile.bad();
}

std::optional<Account> FileAccountDatabase::accountForUid(uid_t uid) const {
    // When several lines share a uid, the first in the file wins.
    for (const Account& account : accounts_) {
        if (readable_ && account.uid == uid)
            return account;
    }
    return std::nullopt;
}

std::optional<Account> FileAccountDatabase::accountNamed(const std::string& name) const {
    for (const Account& account : accounts_) {
        if (readable_ && account.name == name)
            return account;
    }
    return std::nullopt;
}

std::optional<std::vector<Account>> FileAccountDatabase::allAccounts() const {
    if (!readable_)
        return std::nullopt;
    return accounts_;
}

std::optional<gid_t> FileAccountDatabase::groupNamed(const std::string& name) const {
    for (const Group& entry : groups_) {
        if (readable_ && entry.name == name)
            return entry.gid;
    }
    return std::nullopt;
}

bool FileAccountDatabase::isMember(const Account& account, gid_t gid) const {
    // Comes before the primary group test, so an unreadable database denies even that membership.
    if (!readable_)
        return false;
    if (account.gid == gid)
        return true;
    // Several lines may carry the same gid, so the search goes on after one that does not list the
    // account.
    for (const Group& entry : groups_) {
        if (entry.gid == gid && std::find(entry.members.begin(), entry.members.end(),
                                          account.name) != entry.members.end())
            return true;
    }
    return false;
}

}  // namespace brivane::platform
