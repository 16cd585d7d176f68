// Battle.net games listed in the launcher's configuration file. An install path
// must lie inside an application folder ("/Applications" or "~/Applications").
#pragma once

#include <string>
#include <vector>

#include "applications/model/application_loader.h"

namespace brivane {

class BlizzardApplicationLoader final : public ApplicationLoader {
  public:
    explicit BlizzardApplicationLoader(std::string identifier)
        : identifier_(std::move(identifier)) {}

    const std::string& identifier() const override { return identifier_; }
    std::vector<ApplicationModel> loadApplications(const Progress& progress) const override;

  private:
    std::string identifier_;
};

}  // namespace brivane
