// A temporary folder for one test, removed with everything in it at the end, and a
// scoped HOME pointed at a folder of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brivane::testing {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view relative) const;

    // Writes a file (making its parent folders) and returns its path.
    std::string write(std::string_view relative, std::string_view contents) const;
    // Writes a file as write() does and makes it executable (mode 0755): the stand-in
    // for a tool, its contents a script starting with its "#!" line.
    std::string writeExecutable(std::string_view relative, std::string_view contents) const;
    // Makes a folder with its parents and returns its path.
    std::string mkdir(std::string_view relative) const;

  private:
    std::string path_;
};

// Points HOME at a fresh folder for the life of the object, with XDG_DATA_HOME unset so
// the data folder lies in it too; restores both afterwards.
class ScopedHome {
  public:
    ScopedHome();
    ~ScopedHome();
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;
    const std::string& path() const { return dir_.path(); }
    const TempDir& dir() const { return dir_; }

  private:
    TempDir dir_;
    std::string previous_;
    bool hadPrevious_ = false;
    std::string previousData_;
    bool hadPreviousData_ = false;
};

// Points the system root at a fresh folder for the life of the object.
class ScopedSystemRoot {
  public:
    ScopedSystemRoot();
    ~ScopedSystemRoot();
    ScopedSystemRoot(const ScopedSystemRoot&) = delete;
    ScopedSystemRoot& operator=(const ScopedSystemRoot&) = delete;
    const std::string& path() const { return dir_.path(); }
    const TempDir& dir() const { return dir_; }

  private:
    TempDir dir_;
    std::string previous_;
};

// Sets (or, with no value, unsets) one environment variable for the life of the object.
class ScopedEnvironmentVariable {
  public:
    ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

  private:
    std::string name_;
    std::optional<std::string> previous_;
};

std::string readFile(const std::string& path);

// BRIVANE_SOURCE_DIR when set, else the tree the tests were configured from (never
// __FILE__, which a compiler cache may make relative).
std::string sourceTree();

// A fixture shipped with the tests: tests/<testFolder>/fixtures/<name> of sourceTree().
std::string fixturePath(std::string_view testFolder, std::string_view name);

}  // namespace brivane::testing
