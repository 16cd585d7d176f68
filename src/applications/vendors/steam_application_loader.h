// Steam games, one per app manifest in the Steam library of the home folder. A
// manifest's install folder must lie inside the library's "common" folder.
#pragma once

#include <string>
#include <vector>

#include "applications/model/application_loader.h"

namespace brivane {

class SteamApplicationLoader final : public ApplicationLoader {
  public:
    explicit SteamApplicationLoader(std::string identifier) : identifier_(std::move(identifier)) {}

    const std::string& identifier() const override { return identifier_; }
    std::vector<ApplicationModel> loadApplications(const Progress& progress) const override;

  private:
    std::string identifier_;
};

}  // namespace brivane
