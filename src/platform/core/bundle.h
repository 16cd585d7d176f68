// The application's bundle: the folder its resources are read from and the folder of
// its executables. The main bundle is found next to the running executable; a test
// points it at a fixture folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brivane::platform {

class Bundle {
  public:
    explicit Bundle(std::string resourcesPath, std::string executableFolderPath = {});

    // The first of: <folder of the executable>/../share/brivane (the build tree and an
    // installed prefix have the same shape), $BRIVANE_RESOURCES_DIR, and
    // $BRIVANE_SOURCE_DIR/resources, that is an existing folder. Found once, unless a
    // test has set its own.
    static Bundle main();
    // Replaces the main bundle until it is called again; no value returns to the one
    // found next to the executable.
    static void setMainForTesting(std::optional<Bundle> bundle);
    // Changes each time the main bundle is replaced, so caches built from its resources
    // know to reload.
    static std::uint64_t mainGeneration();

    const std::string& resourcesPath() const { return resourcesPath_; }
    // The folder that holds the running executable (and the helper beside it).
    const std::string& executableFolderPath() const { return executableFolderPath_; }

    // <resources>/<name>.<extension> (or <name> for an empty extension) when that
    // item exists. The name may hold a sub-folder ("icons/trash"); an empty or absolute
    // name, or one with a ".." segment, gives no value.
    std::optional<std::string> resourcePath(std::string_view name,
                                            std::string_view extension) const;

  private:
    std::string resourcesPath_;
    std::string executableFolderPath_;
};

// Points the main bundle at a folder for the life of the object.
class ScopedMainBundle {
  public:
    explicit ScopedMainBundle(Bundle bundle);
    ~ScopedMainBundle();
    ScopedMainBundle(const ScopedMainBundle&) = delete;
    ScopedMainBundle& operator=(const ScopedMainBundle&) = delete;

  private:
    std::optional<Bundle> previous_;
};

}  // namespace brivane::platform
