// The application's user defaults: a dictionary of small settings kept as the binary
// property list ~/Library/Preferences/com.brivane.mac.plist and rewritten atomically on
// every change. When that path is a symbolic link, the file it leads to is read and
// rewritten, and the link stays. A file that was read but does not hold settings (damaged,
// cut short, not a dictionary, larger than settings ever are) is never written over: before
// the first change it is kept beside itself under a dated name. A file the system did not hand over
// (no free descriptor, no memory, an I/O error, no permission, not a regular file) is left as it is
// and tried again at the next access; until it reads, changes hold for this process only and every
// write fails, saying why. Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/plist/plist_value.h"

namespace brivane::platform {

class UserDefaults {
  public:
    // Works on the given file; nothing is read until the first access.
    explicit UserDefaults(std::string filePath);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The process-wide defaults; the file's place under the home folder is resolved on
    // the first call.
    static UserDefaults& standard();
    // ~/Library/Preferences/com.brivane.mac.plist under the current home folder.
    static std::string standardFilePath();

    const std::string& filePath() const { return filePath_; }

    // Whether the key holds a value of any type.
    bool hasValueForKey(std::string_view key) const;
    std::optional<PlistValue> objectForKey(std::string_view key) const;

    // Lenient getters: a missing key gives false / 0 / nothing. Numbers and strings convert
    // as the platform's getters do (a number is true when not zero; a string is true when
    // it starts with Y, y, T, t or a digit 1-9, after spaces, a sign and zeros).
    bool boolForKey(std::string_view key) const;
    std::int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    // A string, or a number in its text form.
    std::optional<std::string> stringForKey(std::string_view key) const;
    std::optional<PlistData> dataForKey(std::string_view key) const;

    // Each change is kept in memory and written to the file at once. The result tells
    // whether the write succeeded; on failure the value is still set for this process and
    // writeFailure() says why.
    bool setBool(std::string_view key, bool value);
    bool setInteger(std::string_view key, std::int64_t value);
    bool setDouble(std::string_view key, double value);
    bool setString(std::string_view key, std::string value);
    bool setData(std::string_view key, PlistData value);
    bool setObject(std::string_view key, PlistValue value);
    // Removing a key that holds nothing changes nothing and writes nothing.
    bool removeObjectForKey(std::string_view key);

    // When the file was read but does not hold settings: moves it aside now, under
    // "<name>.unreadable-<date>.plist" (never over an earlier kept copy), and returns
    // where it went (also when a write of this process kept it earlier); none when the
    // file reads well, is missing or could not be read, or when it could not be moved.
    // Every write does the same first, and fails rather than write over the file.
    std::optional<std::string> keepUnreadableFile();
    // Where this process kept the unreadable file, once it has.
    std::optional<std::string> keptUnreadableFile() const;
    // Every copy kept aside beside the file (after links), by this process or an earlier
    // one, oldest first.
    std::vector<std::string> keptUnreadableCopies() const;

    // Why the file could not be read just now (it is tried again at each access); none
    // when it read, is missing, or was read and did not hold settings.
    std::optional<std::string> readFailure() const;
    // Why the last change could not be written; none once one was.
    std::optional<std::string> writeFailure() const;

  private:
    // These expect mutex_ held; change() also a load tried.
    void loadIfNeeded() const;
    bool change(std::string_view key, std::optional<PlistValue> value);
    bool persist() const;
    // False when the unreadable file is still in the way.
    bool setAsideUnreadable() const;
    const PlistValue* lookup(std::string_view key) const;

    const std::string filePath_;
    mutable std::mutex mutex_;
    // The file has been read, or found missing or not holding settings.
    mutable bool loaded_ = false;
    // A missing or corrupt file reads as empty; one not read yet holds only the changes
    // made since.
    mutable PlistDictionary values_;
    // Changes made before the file could be read (none: removed), laid over it once read.
    mutable std::map<std::string, std::optional<PlistValue>, std::less<>> pending_;
    // The file was read and does not hold settings; until it is kept aside nothing is
    // written.
    mutable bool unreadable_ = false;
    mutable std::optional<std::string> kept_;
    mutable std::optional<std::string> readFailure_;
    mutable std::optional<std::string> writeFailure_;
};

}  // namespace brivane::platform
