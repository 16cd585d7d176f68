/*
 * Writes an update's source and release notes as compact JSON and reads them back. The writer
 * takes its kind names from one function while the reader matches the same words as literals, so a
 * change to a name must be made on both sides. Text that cannot be parsed becomes default
 * metadata, and an object that cannot be written becomes no text.
 */
#include "smartcare/smart_care_update_metadata.h"

#include "platform/text/json.h"

namespace brivane {
namespace {

const char* kindName(SmartCareUpdateSource::Kind kind) {
    switch (kind) {
        case SmartCareUpdateSource::Kind::sparkle:
            return "sparkle";
        case SmartCareUpdateSource::Kind::vendorManifest:
            return "vendorManifest";
        case SmartCareUpdateSource::Kind::macAppStore:
            return "macAppStore";
        case SmartCareUpdateSource::Kind::unknown:
            return "unknown";
    }
    return "unknown";
}

}  // namespace

std::optional<std::string> encodeUpdateMetadata(const SmartCareUpdateMetadata& metadata) {
    try {
        platform::Json object = platform::Json::object();
        object["sourceKind"] = kindName(metadata.source.kind);
        // Only these two kinds carry an address. For the others null is written even if the field
        // holds something, so it does not survive a round trip.
        const bool hasAddress = metadata.source.kind == SmartCareUpdateSource::Kind::sparkle ||
                                metadata.source.kind == SmartCareUpdateSource::Kind::vendorManifest;
        object["sourceURL"] =
            hasAddress ? platform::Json(metadata.source.address) : platform::Json(nullptr);
        object["releaseNotesURL"] = platform::optionalToJson(metadata.releaseNotesURL);
        object["releaseNotesText"] = platform::optionalToJson(metadata.releaseNotesText);
        return platform::jsonText(object, platform::JsonStyle::compact);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

SmartCareUpdateMetadata decodeUpdateMetadata(const std::optional<std::string>& text) {
    SmartCareUpdateMetadata metadata;
    if (!text)
        return metadata;
    platform::Json object;
    try {
        object = platform::parseJson(*text);
    } catch (const std::exception&) {
        return metadata;
    }
    // Text such as [1] or 3 parses without error but has no keys to read.
    if (!object.is_object())
        return metadata;
    const auto kind = platform::optionalString(object, "sourceKind");
    const auto address = platform::optionalString(object, "sourceURL");
    // These two kinds are accepted only together with their address; "sparkle" with a null
    // sourceURL falls through to the last branch.
    if (kind == "sparkle" && address) {
        metadata.source = {SmartCareUpdateSource::Kind::sparkle, *address};
    } else if (kind == "vendorManifest" && address) {
        metadata.source = {SmartCareUpdateSource::Kind::vendorManifest, *address};
    } else if (kind == "macAppStore") {
        metadata.source = {SmartCareUpdateSource::Kind::macAppStore, {}};
    } else {
        // The notes are left out along with the source:
        // {"sourceKind":"unknown","releaseNotesText":"x"} comes back without "x".
        return SmartCareUpdateMetadata{};
    }
    metadata.releaseNotesURL = platform::optionalString(object, "releaseNotesURL");
    metadata.releaseNotesText = platform::optionalString(object, "releaseNotesText");
    return metadata;
}

}  // namespace brivane
