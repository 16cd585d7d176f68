/*
 * Parses, takes apart and extends web addresses through libcurl's URL handles. Parsing lowers the
 * host's case, then reads the whole text and its parts back from the handle into a value that is
 * not changed afterwards. The appending methods load that text into a fresh handle, edit one part
 * and parse the outcome again, so a derived address goes through the same normalisation as a
 * directly parsed one.
 */
#include "platform/net/web_url.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>

#include "platform/core/hex_digit.h"

namespace brivane::platform {
namespace {

struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

// Copies one part out of the handle and frees libcurl's own string, which the caller would
// otherwise have to release. No value means the address lacks that part or it could not be read.
std::optional<std::string> part(CURLU* handle, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(handle, which, &text, 0) != CURLUE_OK || text == nullptr)
        return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

bool isUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string percentEncoded(std::string_view text, std::string_view alsoAllowed) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Unsigned first: a negative char would be invalid for isalnum and would give a negative
        // table index. Byte 0xC3 splits into 12 and 3 and comes out as "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c) || alsoAllowed.find(ch) != std::string_view::npos) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        }
    }
    return out;
}

// A malformed escape is kept as written.
std::string percentDecodedLeniently(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text. In "a%2" the sign is at 1 and 1 + 2 equals the
        // size, so it is copied as an ordinary character.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexDigitValue(text[i + 1]);
            const int low = hexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::optional<WebURL> WebURL::parse(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    UrlHandle handle(curl_url());
    if (!handle)
        return std::nullopt;
    const std::string input(text);
    if (curl_url_set(handle.get(), CURLUPART_URL, input.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    // Host names compare without case.
    if (auto host = part(handle.get(), CURLUPART_HOST)) {
        std::string lower = *host;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The lowered host goes back into the handle before the full text is read, because
        // equality and hashing use that text alone.
        if (lower != *host &&
            curl_url_set(handle.get(), CURLUPART_HOST, lower.c_str(), 0) != CURLUE_OK)
            return std::nullopt;
    }
    auto full = part(handle.get(), CURLUPART_URL);
    auto scheme = part(handle.get(), CURLUPART_SCHEME);
    if (!full || !scheme)
        return std::nullopt;
    WebURL url;
    url.text_ = std::move(*full);
    url.scheme_ = std::move(*scheme);
    for (char& c : url.scheme_)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    url.host_ = part(handle.get(), CURLUPART_HOST).value_or("");
    url.path_ = part(handle.get(), CURLUPART_PATH).value_or("/");
    if (url.path_.empty())
        url.path_ = "/";
    return url;
}

std::vector<std::string> WebURL::pathComponents() const {
    std::vector<std::string> components{"/"};
    std::size_t start = 0;
    // Empty segments are skipped, so "/a//b/" gives "/", "a", "b". Splitting comes before
    // decoding, which keeps "/a%2Fb" as the single component "a/b".
    while (start <= path_.size()) {
        const std::size_t slash = path_.find('/', start);
        const std::size_t end = slash == std::string::npos ? path_.size() : slash;
        if (end > start)
            components.push_back(
                percentDecodedLeniently(std::string_view(path_).substr(start, end - start)));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return components;
}

std::optional<WebURL> WebURL::appendingPath(std::string_view pathSuffix) const {
    UrlHandle handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text_.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    std::string path = path_;
    // Drops one of two meeting slashes: "/a/" with "/b" gives "/a/b". No slash is added where both
    // are missing, so "/a" with "b" gives "/ab".
    if (!path.empty() && path.back() == '/' && !pathSuffix.empty() && pathSuffix.front() == '/')
        path.pop_back();
    path += pathSuffix;
    if (curl_url_set(handle.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    auto full = part(handle.get(), CURLUPART_URL);
    return full ? parse(*full) : std::nullopt;
}

std::optional<WebURL> WebURL::appendingQueryItems(
    const std::vector<std::pair<std::string, std::string>>& items) const {
    UrlHandle handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text_.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    for (const auto& [name, value] : items) {
        const std::string item =
            percentEncodedQueryComponent(name) + "=" + percentEncodedQueryComponent(value);
        // The append flag keeps the existing query and joins with "&": "a=1" followed by "b=2"
        // becomes "a=1&b=2". The item is already encoded, so libcurl is not asked to encode it
        // again.
        if (curl_url_set(handle.get(), CURLUPART_QUERY, item.c_str(), CURLU_APPENDQUERY) !=
            CURLUE_OK)
            return std::nullopt;
    }
    auto full = part(handle.get(), CURLUPART_URL);
    return full ? parse(*full) : std::nullopt;
}

std::string percentEncodedPathSegment(std::string_view text) {
    // "%" is not among the allowed characters, so text that is already encoded gets encoded twice:
    // "%20" becomes "%2520".
    return percentEncoded(text, "!$&'()*+,;=:@");
}

std::string percentEncodedQueryComponent(std::string_view text) {
    return percentEncoded(text, "!$'()*,;:@/?");
}

}  // namespace brivane::platform
