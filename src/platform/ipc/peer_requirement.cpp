/*
 * Turns a line of key=value fields into a PeerRequirement and back into text. The parser walks the
 * line with one position that readValue moves past each value, checks each field by its key and
 * stops at the first mistake. A result comes back only when the whole line is valid, so callers
 * get no half-read requirement. The writer quotes and escapes in the form that readValue undoes.
 */
#include "platform/ipc/peer_requirement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace brivane::platform {

namespace {

constexpr std::size_t kMaxGroupNameBytes = 256;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::optional<uid_t> parseUid(std::string_view text) {
    // Ten digits are enough for a 32-bit id and keep the 64-bit sum from overflowing. Thus
    // 4294967294 is accepted, while 4294967295 is refused by the limit below.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // (uid_t)-1 means "no user" to the kernel and cannot be a peer's id.
    if (value >= std::numeric_limits<uid_t>::max())
        return std::nullopt;
    return static_cast<uid_t>(value);
}

// The portable account-name characters; a trailing '$' as machine accounts have.
bool isGroupName(std::string_view name) {
    if (name.empty() || name.size() > kMaxGroupNameBytes || name.front() == '-')
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
        // A '$' passes only as the last character: "host$" is accepted, "ho$t" is not.
        if (!plain && !(c == '$' && i + 1 == name.size()))
            return false;
    }
    return true;
}

// Reads one value at `pos`: quoted with escapes, or bare up to the next white space.
std::optional<std::string> readValue(std::string_view text, std::size_t& pos) {
    // On success pos stands just after the value, closing quote included, which is where the
    // parser goes on. After a failure pos may be anywhere inside the value.
    std::string value;
    if (pos < text.size() && text[pos] == '"') {
        ++pos;
        for (;;) {
            if (pos >= text.size())
                return std::nullopt;
            const char c = text[pos++];
            if (c == '"')
                break;
            if (c == '\\') {
                if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\\'))
                    return std::nullopt;
                value += text[pos++];
                continue;
            }
            value += c;
        }
        // A closing quote must end the field, so "a"b is refused rather than split in two.
        if (pos < text.size() && !isSpace(text[pos]))
            return std::nullopt;
        return value;
    }
    // May give an empty string, as for "group="; the check for each key decides whether that is
    // allowed.
    while (pos < text.size() && !isSpace(text[pos])) {
        if (text[pos] == '"' || text[pos] == '\\')
            return std::nullopt;
        value += text[pos++];
    }
    return value;
}

std::string quoted(const std::string& value) {
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Returns the empty result, so a caller can store the reason and give up in one statement. The
// reason is dropped when error is null.
std::optional<PeerRequirement> fail(std::string* error, std::string why) {
    if (error)
        *error = std::move(why);
    return std::nullopt;
}

}  // namespace

std::optional<PeerRequirement> PeerRequirement::parse(std::string_view text, std::string* error) {
    // Stays local until the end, so an error halfway discards the fields read so far. Blank text
    // gives a requirement with no field set.
    PeerRequirement requirement;
    std::optional<std::string> exe;
    std::optional<std::string> digest;
    bool sawUid = false;
    std::size_t pos = 0;
    for (;;) {
        while (pos < text.size() && isSpace(text[pos]))
            ++pos;
        if (pos >= text.size())
            break;
        std::size_t end = pos;
        while (end < text.size() && !isSpace(text[end]))
            ++end;
        // The search stops at the end of this word, so a word without '=' is not joined to a later
        // field's. Cutting the text from 0 keeps the index absolute. A quoted value may run past
        // end, since readValue works on the full text: exe="/opt/a b" is one field.
        const std::size_t equals = text.substr(0, end).find('=', pos);
        if (equals == std::string_view::npos)
            return fail(error,
                        "\"" + std::string(text.substr(pos, end - pos)) + "\" is not key=value");
        const std::string key(text.substr(pos, equals - pos));
        pos = equals + 1;
        auto value = readValue(text, pos);
        if (!value || value->find('\0') != std::string::npos)
            return fail(error, "the value of " + key + " is malformed");
        if (key == "uid") {
            if (sawUid)
                return fail(error, "uid is given twice");
            sawUid = true;
            std::string_view list = *value;
            for (;;) {
                const std::size_t comma = list.find(',');
                // With no comma left, substr takes the rest of the list. An empty entry, as in
                // "1,,2" or "1,", fails in parseUid.
                const auto uid = parseUid(list.substr(0, comma));
                if (!uid)
                    return fail(error, "uid=" + *value + " is not a list of user ids");
                // Compares numbers, not spelling, so "7,07" is a duplicate.
                if (std::find(requirement.uids.begin(), requirement.uids.end(), *uid) !=
                    requirement.uids.end()) {
                    return fail(error, "uid " + std::to_string(*uid) + " is named twice");
                }
                requirement.uids.push_back(*uid);
                if (comma == std::string_view::npos)
                    break;
                list.remove_prefix(comma + 1);
            }
        } else if (key == "group") {
            if (requirement.group)
                return fail(error, "group is given twice");
            if (!isGroupName(*value))
                return fail(error, "group=" + *value + " is not a group name");
            requirement.group = std::move(*value);
        } else if (key == "exe") {
            if (exe)
                return fail(error, "exe is given twice");
            if (value->empty() || value->front() != '/')
                return fail(error, "exe is not an absolute path");
            exe = std::move(*value);
        } else if (key == "sha256") {
            if (digest)
                return fail(error, "sha256 is given twice");
            if (value->size() != 64 || !std::all_of(value->begin(), value->end(), isHexDigit))
                return fail(error, "sha256 is not 64 hex digits");
            // Stored in lower case, so the same digest has one spelling however it was typed.
            for (char& c : *value) {
                if (c >= 'A' && c <= 'F')
                    c = static_cast<char>(c - 'A' + 'a');
            }
            digest = std::move(*value);
        } else {
            return fail(error, "unknown key \"" + key + "\"");
        }
    }
    // Checked after the loop because the two fields may come in either order; a path and its
    // digest are accepted only as a pair.
    if (exe.has_value() != digest.has_value())
        return fail(error, exe ? "exe needs sha256" : "sha256 needs exe");
    if (exe)
        requirement.executable = Executable{std::move(*exe), std::move(*digest)};
    return requirement;
}

std::string PeerRequirement::text() const {
    std::string out;
    // Puts a space before each field but the first. The order is fixed as uid, group, exe, sha256,
    // whatever order was parsed, so equal uid lists and values give equal text. Uids keep their
    // given order: 5 and 3 become uid=5,3.
    const auto field = [&out](const std::string& key, const std::string& value) {
        if (!out.empty())
            out += ' ';
        out += key + "=" + value;
    };
    if (!uids.empty()) {
        std::string list;
        for (const uid_t uid : uids) {
            if (!list.empty())
                list += ',';
            list += std::to_string(uid);
        }
        field("uid", list);
    }
    if (group)
        field("group", quoted(*group));
    if (executable) {
        field("exe", quoted(executable->path));
        field("sha256", quoted(executable->sha256));
    }
    return out;
}

}  // namespace brivane::platform
