/*
 * Gives tests private folders and temporary changes to process-wide settings, undone by
 * destructors. TempDir owns a unique folder, and its write helpers return full paths below it. The
 * HOME and system root guards each hold a TempDir, save the old setting on construction and put it
 * back on destruction. The settings belong to the whole process, so overlapping guards of one kind
 * must end in reverse order of their making.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/core/locations.h"

namespace fs = std::filesystem;

namespace brivane::testing {

TempDir::TempDir() {
    // mkdtemp replaces the six X characters in place, so the string must be mutable and holds the
    // real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "brivane-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    // Canonical, so tests that compare resolved paths see the same text.
    path_ = fs::canonical(pattern).string();
}

TempDir::~TempDir() {
    std::error_code ec;
    // Restore permissions a test may have taken away so the removal can finish.
    for (auto it = fs::recursive_directory_iterator(
             path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // A folder is visited before increment() descends into it, so the added owner rights
        // already apply when its contents are read. Links are left out because changing
        // permissions through one would alter its target, perhaps outside this folder.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    // With an error code a failed removal leaves files behind instead of throwing out of the
    // destructor.
    fs::remove_all(path_, ec);
}

std::string TempDir::operator/(std::string_view relative) const {
    // Plain joining keeps a leading slash harmless: "/etc/x" becomes path_ + "//etc/x", still
    // below the folder, whereas fs::path's own operator would discard path_.
    return path_ + "/" + std::string(relative);
}

std::string TempDir::write(std::string_view relative, std::string_view contents) const {
    const std::string full = *this / relative;
    fs::create_directories(fs::path(full).parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out)
        throw std::runtime_error("cannot write " + full);
    return full;
}

std::string TempDir::writeExecutable(std::string_view relative, std::string_view contents) const {
    const std::string full = write(relative, contents);
    std::error_code ec;
    fs::permissions(full,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
    if (ec)
        throw std::runtime_error("cannot make " + full + " executable: " + ec.message());
    return full;
}

std::string TempDir::mkdir(std::string_view relative) const {
    const std::string full = *this / relative;
    fs::create_directories(full);
    return full;
}

ScopedHome::ScopedHome() {
    if (const char* home = std::getenv("HOME")) {
        // Copied at once, because the setenv below may invalidate the pointer getenv returned. The
        // flag tells an unset variable from an empty one.
        previous_ = home;
        hadPrevious_ = true;
    }
    setenv("HOME", dir_.path().c_str(), 1);
    // The data folder (and so the Trash) follows the home unless a test says otherwise.
    if (const char* data = std::getenv("XDG_DATA_HOME")) {
        previousData_ = data;
        hadPreviousData_ = true;
    }
    unsetenv("XDG_DATA_HOME");
}

// This body runs before dir_ is destroyed, so HOME stops naming the folder before it is removed.
ScopedHome::~ScopedHome() {
    if (hadPrevious_) {
        setenv("HOME", previous_.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
    if (hadPreviousData_) {
        setenv("XDG_DATA_HOME", previousData_.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name,
                                                     const std::optional<std::string>& value)
    : name_(std::move(name)) {
    if (const char* current = std::getenv(name_.c_str()))
        previous_ = current;
    // An empty string sets the variable to empty; only a missing value unsets it.
    if (value)
        setenv(name_.c_str(), value->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
    if (previous_)
        setenv(name_.c_str(), previous_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

ScopedSystemRoot::ScopedSystemRoot() : previous_(platform::systemRoot()) {
    platform::setSystemRoot(dir_.path());
}

ScopedSystemRoot::~ScopedSystemRoot() {
    platform::setSystemRoot(previous_);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    // A file that cannot be opened yields an empty string, just like an empty file.
    ss << in.rdbuf();
    return ss.str();
}

std::string sourceTree() {
    const char* source = std::getenv("BRIVANE_SOURCE_DIR");
    return source != nullptr ? std::string(source) : std::string(BRIVANE_CONFIGURED_SOURCE_DIR);
}

std::string fixturePath(std::string_view testFolder, std::string_view name) {
    return (fs::path(sourceTree()) / "tests" / testFolder / "fixtures" / name).string();
}

}  // namespace brivane::testing
