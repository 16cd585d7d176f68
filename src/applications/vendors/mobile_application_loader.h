// iPhone and iPad applications in the application folders, on processors that run
// them (the system value "hw.optional.arm64" is 1).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "applications/model/application_loader.h"

namespace brivane {

class MobileApplicationLoader final : public ApplicationLoader {
  public:
    using ProcessorProbe = std::function<std::optional<std::int32_t>()>;

    // The probe reads "hw.optional.arm64" unless a test gives its own.
    explicit MobileApplicationLoader(std::string identifier, ProcessorProbe probe = {});

    // An Info.plist (inside Contents, else at the top) marks an iPhone or iPad bundle.
    static bool isIOSAppBundle(const std::string& appPath);

    const std::string& identifier() const override { return identifier_; }
    std::vector<ApplicationModel> loadApplications(const Progress& progress) const override;

  private:
    std::string identifier_;
    ProcessorProbe probe_;
};

}  // namespace brivane
