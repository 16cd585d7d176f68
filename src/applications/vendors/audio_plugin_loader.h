// Audio plug-in bundles in the system's and the user's plug-in folders.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "applications/model/application_loader.h"

namespace brivane {

class AudioPluginLoader final : public ApplicationLoader {
  public:
    explicit AudioPluginLoader(std::string identifier) : identifier_(std::move(identifier)) {}

    // The vendor in a copyright notice: the text after its first year, trimmed.
    static std::optional<std::string> vendorFromNotice(std::string_view notice);

    const std::string& identifier() const override { return identifier_; }
    std::vector<ApplicationModel> loadApplications(const Progress& progress) const override;

  private:
    std::string identifier_;
};

}  // namespace brivane
