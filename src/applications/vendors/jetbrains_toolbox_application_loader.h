// IDE builds installed by JetBrains Toolbox, with their configuration, cache, log
// and preference locations.
#pragma once

#include <string>
#include <vector>

#include "applications/model/application_loader.h"

namespace brivane {

class JetBrainsToolboxApplicationLoader final : public ApplicationLoader {
  public:
    explicit JetBrainsToolboxApplicationLoader(std::string identifier)
        : identifier_(std::move(identifier)) {}

    const std::string& identifier() const override { return identifier_; }
    std::vector<ApplicationModel> loadApplications(const Progress& progress) const override;

  private:
    std::string identifier_;
};

}  // namespace brivane
