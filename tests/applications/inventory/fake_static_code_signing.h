// Code-signing facts by bundle path; a path it does not know has no code object.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/system/static_code_signing.h"

namespace brivane::testing {

class FakeStaticCodeSigning final : public platform::StaticCodeSigning {
  public:
    explicit FakeStaticCodeSigning(std::map<std::string, platform::StaticCode> codes)
        : codes_(std::move(codes)) {}
    std::optional<platform::StaticCode> staticCode(const std::string& path) const override {
        const auto found = codes_.find(path);
        if (found == codes_.end())
            return std::nullopt;
        return found->second;
    }

  private:
    std::map<std::string, platform::StaticCode> codes_;
};

}  // namespace brivane::testing
