// The static code signature of a bundle on disk, as far as the application inventory
// reads it: whether the bundle opens as a signed code object, and then its signing
// information (team, the leaf certificate's common name, entitlements). This platform
// signs no code: the installed service finds no code object, unless a test installs
// a fake.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/plist/plist_value.h"

namespace brivane::platform {

struct SigningInformation {
    std::optional<std::string> teamIdentifier;
    // The common name of the first (leaf) certificate; absent when there is no
    // certificate or its name cannot be read.
    std::optional<std::string> leafCertificateCommonName;
    // The entitlements as a dictionary, when the signature carries them in that form.
    std::optional<PlistDictionary> entitlementsDictionary;
    // The entitlements blob as stored, possibly behind its 8-byte header.
    std::optional<PlistData> entitlementsData;

    bool operator==(const SigningInformation&) const = default;
};

struct StaticCode {
    // Absent when the signing information cannot be copied.
    std::optional<SigningInformation> signingInformation;

    bool operator==(const StaticCode&) const = default;
};

class StaticCodeSigning {
  public:
    virtual ~StaticCodeSigning() = default;
    // The code object of the bundle at the path; none when it cannot be made.
    virtual std::optional<StaticCode> staticCode(const std::string& bundlePath) const = 0;
};

// The installed service: the platform's, unless a test replaced it.
std::shared_ptr<const StaticCodeSigning> staticCodeSigning();

// Replaces the service until destroyed, then puts back the one before.
class ScopedStaticCodeSigning {
  public:
    explicit ScopedStaticCodeSigning(std::shared_ptr<const StaticCodeSigning> signing);
    ~ScopedStaticCodeSigning();
    ScopedStaticCodeSigning(const ScopedStaticCodeSigning&) = delete;
    ScopedStaticCodeSigning& operator=(const ScopedStaticCodeSigning&) = delete;

  private:
    std::shared_ptr<const StaticCodeSigning> previous_;
};

}  // namespace brivane::platform
