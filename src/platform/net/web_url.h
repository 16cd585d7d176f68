// An absolute web address as the network layer takes it: parsed and normalised once, so
// two addresses that name the same resource compare equal.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brivane::platform {

class WebURL {
  public:
    // An absolute address with a scheme the network library knows (https, http, ftp,
    // file, ...). Relative references, spaces and malformed text give no value; nothing
    // is trimmed first.
    static std::optional<WebURL> parse(std::string_view text);

    const std::string& absoluteString() const { return text_; }
    // Lower case.
    const std::string& scheme() const { return scheme_; }
    const std::string& host() const { return host_; }
    // As written, percent escapes kept; "/" when the address has no path.
    const std::string& path() const { return path_; }
    bool isHTTPS() const { return scheme_ == "https"; }

    // "/" first, then each non-empty segment of the path with its escapes decoded:
    // "/a/b%20c" gives "/", "a", "b c".
    std::vector<std::string> pathComponents() const;

    // The address with `pathSuffix` (already encoded) appended to its path; no value when
    // the result does not parse.
    std::optional<WebURL> appendingPath(std::string_view pathSuffix) const;
    // The address with these query items added in order, each name and value encoded as
    // a query component.
    std::optional<WebURL> appendingQueryItems(
        const std::vector<std::pair<std::string, std::string>>& items) const;

    friend bool operator==(const WebURL& a, const WebURL& b) { return a.text_ == b.text_; }

  private:
    std::string text_;
    std::string scheme_;
    std::string host_;
    std::string path_;
};

// Percent-encodes everything but the unreserved characters and the sub-delimiters a path
// segment may hold, so the text stays one segment ("/" is encoded).
std::string percentEncodedPathSegment(std::string_view text);
// Percent-encodes a query name or value ("&", "=", "+" and "#" included).
std::string percentEncodedQueryComponent(std::string_view text);

}  // namespace brivane::platform

template <>
struct std::hash<brivane::platform::WebURL> {
    std::size_t operator()(const brivane::platform::WebURL& url) const noexcept {
        return std::hash<std::string>{}(url.absoluteString());
    }
};
