/*
 * Guesses a file's type from its name and its first bytes, using tables built once from the MIME
 * folders. The constructor reads each folder's globs, magic, aliases and subclasses in the order
 * given, then sorts the magic by priority and works out how many bytes are worth looking at. A
 * guess runs the name against the globs and the bytes against the magic, maps the types found
 * through the aliases, and settles ties between names by walking the subclass graph. The tables do
 * not change after construction, which lets byName hold plain pointers into them.
 */
#include "platform/system/content_types.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/locations.h"

namespace brivane::platform {
namespace {

// Upper limit on the bytes examined, whatever offsets the magic rules ask for.
constexpr std::size_t kLongestSniff = 64 * 1024;

// A file that cannot be opened reads as empty, so a folder lacking one of the database files just
// adds nothing.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())
              : std::string();
}

// Changes A to Z only, whatever the locale. Bytes of multi-byte characters pass through untouched,
// so the length stays the same.
std::string lowerASCII(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The views point into `text`, which must outlive them. A last line without a newline still
// counts, and a final newline adds no empty line: "a\nb\n" gives two lines.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

struct Glob {
    // The kind picks the comparison in byName: equality for literal, a check of the name's end for
    // suffix, and fnmatch only for what is left.
    enum class Kind { literal, suffix, pattern };
    int weight = 50;
    std::string type;
    std::string pattern;  // lower case unless case-sensitive
    std::string suffix;   // for Kind::suffix: the pattern without its leading "*"
    bool caseSensitive = false;
    Kind kind = Kind::pattern;
};

// One test on the bytes: the value must be found at one of `range` consecutive start positions,
// the first being `offset`. The indent is its depth in the rule's tree.
struct Matchlet {
    int indent = 0;
    std::size_t offset = 0;
    std::string value;
    std::string mask;  // empty, or as long as the value
    std::size_t range = 1;
};

// The matchlets form a tree stored flat, in file order: a matchlet's children are those one indent
// deeper that follow it before the indent falls back to its own level.
struct MagicRule {
    int priority = 50;
    std::string type;
    std::vector<Matchlet> matchlets;
};

bool isWildcard(char c) {
    return c == '*' || c == '?' || c == '[';
}

// "weight:type:glob[:flags]" lines; "__NOGLOBS__" as a glob drops the type's globs from
// the folders that count less.
void readGlobs(std::string_view text, std::vector<Glob>& into, std::set<std::string>& noGlobs,
               const std::set<std::string>& droppedHere) {
    for (std::string_view line : lines(text)) {
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t first = line.find(':');
        // The guard matters because npos + 1 wraps to 0, and the search would start again from the
        // beginning of the line.
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        Glob glob;
        // The copy gives atoi the terminating zero that a view lacks. Text that is not a number
        // gives weight 0.
        glob.weight = std::atoi(std::string(line.substr(0, first)).c_str());
        glob.type = std::string(line.substr(first + 1, second - first - 1));
        std::string_view pattern = line.substr(second + 1);
        std::string_view flags;
        // For "50:text/x-c++src:*.C:cs" the remainder "*.C:cs" splits into the pattern "*.C" and
        // the flags "cs". The pattern then keeps its capital, and "a.c" does not match it.
        if (const std::size_t colon = pattern.find(':'); colon != std::string_view::npos) {
            flags = pattern.substr(colon + 1);
            pattern = pattern.substr(0, colon);
        }
        // Recorded in a set of its own rather than applied at once, so the globs this same folder
        // gives for the type are kept.
        if (pattern == "__NOGLOBS__") {
            noGlobs.insert(glob.type);
            continue;
        }
        if (pattern.empty() || droppedHere.contains(glob.type))
            continue;
        glob.caseSensitive = flags.find("cs") != std::string_view::npos;
        glob.pattern = glob.caseSensitive ? std::string(pattern) : lowerASCII(pattern);
        // "makefile" becomes a literal and "*.txt" the suffix ".txt", while "*.[ch]" has a second
        // wildcard and stays a pattern for fnmatch.
        if (std::none_of(pattern.begin(), pattern.end(), isWildcard)) {
            glob.kind = Glob::Kind::literal;
        } else if (pattern.front() == '*' &&
                   std::none_of(pattern.begin() + 1, pattern.end(), isWildcard)) {
            glob.kind = Glob::Kind::suffix;
            glob.suffix = glob.pattern.substr(1);
        }
        into.push_back(std::move(glob));
    }
}

// Reads digits from `at` and moves it past them. It clears `ok` on failure but never sets it, so a
// caller can make several calls and check once. No digits at all counts as a failure.
std::size_t readNumber(std::string_view text, std::size_t& at, bool& ok) {
    std::size_t value = 0;
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + static_cast<std::size_t>(text[at] - '0');
        ++at;
        // Checked after every digit, so the value cannot overflow however long the number is, and
        // an accepted one also fits the int used for the indent.
        if (value > (1u << 30)) {
            ok = false;
            return 0;
        }
    }
    if (at == start)
        ok = false;
    return value;
}

// The binary "MIME-Magic" file: "[priority:type]" sections of matchlet lines,
// "[indent]>offset=<2-byte length><value>[&<mask>][~word size][+range]\n". A line that
// cannot be read ends its section.
void readMagic(std::string_view text, std::vector<MagicRule>& into) {
    // The length is given because the header holds a zero byte; without it the view would end
    // there, after 10 of the 12 bytes.
    constexpr std::string_view kHeader("MIME-Magic\0\n", 12);
    if (!text.starts_with(kHeader))
        return;
    std::size_t at = kHeader.size();
    // Points at the last element of `into`. Adding a rule may move the elements, so the pointer is
    // taken again right after each push_back.
    MagicRule* rule = nullptr;
    bool skipping = false;
    while (at < text.size()) {
        if (text[at] == '[') {
            const std::size_t close = text.find("]\n", at);
            if (close == std::string_view::npos)
                return;
            const std::string_view head = text.substr(at + 1, close - at - 1);
            at = close + 2;
            const std::size_t colon = head.find(':');
            // A section head without a colon has no type to give, so its whole section is passed
            // over.
            if (colon == std::string_view::npos) {
                rule = nullptr;
                skipping = true;
                continue;
            }
            MagicRule made;
            made.priority = std::atoi(std::string(head.substr(0, colon)).c_str());
            made.type = std::string(head.substr(colon + 1));
            // Drops whatever follows a second colon; without one, the type stays whole.
            made.type = made.type.substr(0, made.type.find(':'));
            into.push_back(std::move(made));
            rule = &into.back();
            skipping = false;
            continue;
        }
        if (skipping || rule == nullptr) {
            // The next section starts with "[" right after a line end, so `at` lands on the
            // bracket and the branch above reads the head.
            const std::size_t next = text.find("\n[", at);
            if (next == std::string_view::npos)
                return;
            at = next + 1;
            continue;
        }
        bool ok = true;
        Matchlet matchlet;
        // The indent may be left out, which means 0, a top-level matchlet.
        if (text[at] != '>')
            matchlet.indent = static_cast<int>(readNumber(text, at, ok));
        if (!ok || at >= text.size() || text[at] != '>') {
            skipping = true;
            continue;
        }
        ++at;
        matchlet.offset = readNumber(text, at, ok);
        // Three bytes must remain: the "=" and the two bytes of the length.
        if (!ok || at + 3 > text.size() || text[at] != '=') {
            skipping = true;
            continue;
        }
        ++at;
        // The high byte comes first: bytes 0x01 0x02 give 258. The casts keep bytes from 0x80 up
        // from turning negative.
        const std::size_t length =
            (static_cast<unsigned char>(text[at]) << 8) | static_cast<unsigned char>(text[at + 1]);
        at += 2;
        // The value runs past the end of the file, so there is nothing further to read. Rules and
        // matchlets gathered so far are kept.
        if (at + length > text.size()) {
            return;
        }
        matchlet.value = std::string(text.substr(at, length));
        at += length;
        // The mask has no length of its own; it is as long as the value, which matchesAt relies on
        // when it indexes both together.
        if (at < text.size() && text[at] == '&') {
            ++at;
            if (at + length > text.size())
                return;
            matchlet.mask = std::string(text.substr(at, length));
            at += length;
        }
        // Word size and range are optional and are expected in this order. Each defaults to 1.
        std::size_t wordSize = 1;
        if (at < text.size() && text[at] == '~') {
            ++at;
            wordSize = readNumber(text, at, ok);
        }
        if (at < text.size() && text[at] == '+') {
            ++at;
            matchlet.range = readNumber(text, at, ok);
        }
        if (!ok || at >= text.size() || text[at] != '\n') {
            // Something this reader does not know: the line is left out.
            const std::size_t next = text.find('\n', at);
            if (next == std::string_view::npos)
                return;
            at = next + 1;
            continue;
        }
        ++at;
        // Numbers are written big-endian; this machine reads words little-endian.
        if ((wordSize == 2 || wordSize == 4) && matchlet.value.size() % wordSize == 0) {
            // With word size 2 the value 12 34 56 78 becomes 34 12 78 56. The mask is turned the
            // same way, so each mask byte stays with its value byte. A value that is not a whole
            // number of words is left alone.
            for (std::size_t i = 0; i < matchlet.value.size(); i += wordSize) {
                std::reverse(matchlet.value.begin() + static_cast<std::ptrdiff_t>(i),
                             matchlet.value.begin() + static_cast<std::ptrdiff_t>(i + wordSize));
                if (!matchlet.mask.empty())
                    std::reverse(matchlet.mask.begin() + static_cast<std::ptrdiff_t>(i),
                                 matchlet.mask.begin() + static_cast<std::ptrdiff_t>(i + wordSize));
            }
        }
        // A range of 0 would give `matches` no position to try.
        if (matchlet.range == 0)
            matchlet.range = 1;
        rule->matchlets.push_back(std::move(matchlet));
    }
}

bool matchesAt(const Matchlet& m, std::string_view data, std::size_t at) {
    // The whole value must fit in the data; a partial match at the end does not count.
    if (at + m.value.size() > data.size())
        return false;
    for (std::size_t i = 0; i < m.value.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(data[at + i]);
        unsigned char wanted = static_cast<unsigned char>(m.value[i]);
        // The mask is applied to both sides, so bits outside it do not matter: with mask 0xf0, the
        // byte 0x4a matches the wanted 0x40.
        if (!m.mask.empty()) {
            const auto mask = static_cast<unsigned char>(m.mask[i]);
            byte &= mask;
            wanted &= mask;
        }
        if (byte != wanted)
            return false;
    }
    return true;
}

bool matches(const Matchlet& m, std::string_view data) {
    // Offset 4 with range 3 tries positions 4, 5 and 6, and stops early where the data ends.
    for (std::size_t at = m.offset; at < m.offset + m.range && at < data.size(); ++at)
        if (matchesAt(m, data, at))
            return true;
    return false;
}

// The matchlet at `index` and, when it has any, one of its children match.
bool matchesTree(const std::vector<Matchlet>& all, std::size_t index, std::string_view data) {
    if (!matches(all[index], data))
        return false;
    const int indent = all[index].indent;
    bool hasChildren = false;
    // Visits the deeper matchlets that follow directly. With indents 0, 1, 2, 1, the first
    // matchlet tries the second and the fourth; the third belongs to the second and is reached by
    // recursion.
    for (std::size_t child = index + 1; child < all.size() && all[child].indent > indent; ++child) {
        if (all[child].indent != indent + 1)
            continue;
        hasChildren = true;
        if (matchesTree(all, child, data))
            return true;
    }
    // A matchlet without children is enough by itself; one with children needs at least one of
    // them to match.
    return !hasChildren;
}

bool ruleMatches(const MagicRule& rule, std::string_view data) {
    // Top-level matchlets are alternatives, and one matching tree is enough. A rule without
    // matchlets does not match.
    for (std::size_t i = 0; i < rule.matchlets.size(); ++i)
        if (rule.matchlets[i].indent == 0 && matchesTree(rule.matchlets, i, data))
            return true;
    return false;
}

// As desktops tell text from binary: no control characters but white space and
// backspace.
bool looksLikeText(std::string_view data) {
    // Bytes from 0x80 up pass, so UTF-8 text counts as text, while a single zero byte makes the
    // data binary. The cast is needed because a signed char would make those high bytes negative
    // and thus less than 0x20.
    return std::none_of(data.begin(), data.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 || c == 0x7f) && c != '\t' && c != '\n' && c != '\r' && c != '\f' &&
               c != '\v' && c != '\b';
    });
}

class SharedMimeInfo final : public ContentTypes {
  public:
    explicit SharedMimeInfo(const std::vector<std::string>& folders) {
        // Types whose globs were dropped by the folders read so far. Folders come with the one
        // that counts most first, so the set only affects the later ones.
        std::set<std::string> noGlobs;
        for (const std::string& folder : folders) {
            std::set<std::string> declaredHere;
            readGlobs(readWhole(folder + "/globs2"), globs_, declaredHere, noGlobs);
            // Merged only after this folder's globs are read; doing it earlier would drop the
            // folder's own globs too.
            noGlobs.insert(declaredHere.begin(), declaredHere.end());
            readMagic(readWhole(folder + "/magic"), magic_);
            // Kept in a named string because the lines are views into it and must stay valid
            // through the loop.
            const std::string aliases = readWhole(folder + "/aliases");
            for (std::string_view line : lines(aliases)) {
                const std::size_t space = line.find(' ');
                // emplace keeps an existing entry, so for an alias given twice the folder that
                // counts more wins. The parents below are gathered from all folders instead.
                if (space != std::string_view::npos)
                    aliases_.emplace(std::string(line.substr(0, space)),
                                     std::string(line.substr(space + 1)));
            }
            const std::string subclasses = readWhole(folder + "/subclasses");
            for (std::string_view line : lines(subclasses)) {
                const std::size_t space = line.find(' ');
                if (space != std::string_view::npos)
                    parents_[std::string(line.substr(0, space))].emplace_back(
                        line.substr(space + 1));
            }
        }
        // The highest priority first; among equals, the folder that counts more first.
        std::stable_sort(magic_.begin(), magic_.end(), [](const MagicRule& a, const MagicRule& b) {
            return a.priority > b.priority;
        });
        // Finds the furthest any rule reaches: offset 100, range 10 and a 4-byte value ask for 114
        // bytes.
        for (const MagicRule& rule : magic_)
            for (const Matchlet& m : rule.matchlets)
                sniffLength_ = std::max(sniffLength_, m.offset + m.range + m.value.size());
        // Keeps the length between 4096 bytes, so the text test has a fair sample even when the
        // rules are short, and the upper limit.
        sniffLength_ = std::min(std::max<std::size_t>(sniffLength_, 4096), kLongestSniff);
    }

    ContentTypeGuess guess(std::string_view name, std::string_view head) const override {
        ContentTypeGuess guess;
        guess.byName = byName(name);
        // Cut to sniffLength_, so a caller passing more bytes gets the same answer as one passing
        // exactly that many. A shorter head is used whole.
        guess.byContent = byContent(head.substr(0, sniffLength_));
        // A single type from the name settles it, even when the bytes say otherwise; byContent is
        // still filled in for the caller.
        if (guess.byName.size() == 1) {
            guess.chosen = guess.byName.front();
            return guess;
        }
        // A desktop entry counts as one only under its own name: an opener never takes
        // bytes alone for a launcher.
        const std::string sniffed =
            guess.byContent == "application/x-desktop" ? "text/plain" : guess.byContent;
        if (guess.byName.empty()) {
            guess.chosen = sniffed;
            return guess;
        }
        // Names that tie: the first that is a kind of what the bytes are.
        guess.chosen = guess.byName.front();
        // If the name ties between an image type and a text type and the bytes are plain text, the
        // text type is chosen. When none fits, the first one set above stands.
        for (const std::string& type : guess.byName)
            if (isA(type, sniffed)) {
                guess.chosen = type;
                break;
            }
        return guess;
    }

    std::size_t sniffLength() const override { return sniffLength_; }

    bool isA(std::string_view type, std::string_view ancestor) const override {
        // Both ends go through the aliases, so an old name and its current one compare as equal.
        const std::string wanted = canonical(ancestor);
        std::vector<std::string> pending{canonical(type)};
        std::unordered_set<std::string> seen;
        while (!pending.empty()) {
            std::string current = std::move(pending.back());
            pending.pop_back();
            if (current == wanted)
                return true;
            // Types already visited are skipped, so a loop in the subclass data cannot keep the
            // search running and shared ancestors are expanded once.
            if (!seen.insert(current).second)
                continue;
            if (const auto found = parents_.find(current); found != parents_.end())
                for (const std::string& parent : found->second)
                    pending.push_back(canonical(parent));
            // These two rules hold without an entry in the database. The inode/ types stand for
            // things such as folders, which are not byte streams.
            if (current.starts_with("text/") && current != "text/plain")
                pending.emplace_back("text/plain");
            if (current != "application/octet-stream" && !current.starts_with("inode/"))
                pending.emplace_back("application/octet-stream");
        }
        return false;
    }

  private:
    // One lookup only: the alias's target is taken as final, and a type with no alias is returned
    // unchanged.
    std::string canonical(std::string_view type) const {
        const auto found = aliases_.find(std::string(type));
        return found == aliases_.end() ? std::string(type) : found->second;
    }

    std::vector<std::string> byName(std::string_view name) const {
        // Both forms are made once, since each glob picks one by its own case flag: "README" is
        // compared as written or as "readme".
        const std::string exact(name);
        const std::string lower = lowerASCII(name);
        std::vector<const Glob*> found;
        // A literal name wins over every pattern.
        for (const Glob& glob : globs_) {
            if (glob.kind == Glob::Kind::literal &&
                glob.pattern == (glob.caseSensitive ? exact : lower))
                found.push_back(&glob);
        }
        // Patterns are tried only when no literal matched, so weight plays no part between a
        // literal and a pattern.
        if (found.empty()) {
            for (const Glob& glob : globs_) {
                const std::string& subjectText = glob.caseSensitive ? exact : lower;
                if (glob.kind == Glob::Kind::suffix) {
                    if (subjectText.size() >= glob.suffix.size() &&
                        subjectText.ends_with(glob.suffix))
                        found.push_back(&glob);
                } else if (glob.kind == Glob::Kind::pattern) {
                    if (::fnmatch(glob.pattern.c_str(), subjectText.c_str(), 0) == 0)
                        found.push_back(&glob);
                }
            }
        }
        if (found.empty())
            return {};
        // The heaviest globs, of those the longest.
        int weight = 0;
        for (const Glob* glob : found)
            weight = std::max(weight, glob->weight);
        // For "a.tar.gz", the globs "*.gz" and "*.tar.gz" of equal weight both match; their
        // lengths are 4 and 8, so only the second is kept.
        std::size_t longest = 0;
        for (const Glob* glob : found)
            if (glob->weight == weight)
                longest = std::max(longest, glob->pattern.size());
        std::vector<std::string> types;
        for (const Glob* glob : found) {
            if (glob->weight != weight || glob->pattern.size() != longest)
                continue;
            std::string type = canonical(glob->type);
            // Duplicates are removed after the aliases are resolved. Two globs naming one type in
            // different ways then give a single result, which guess takes without looking for a
            // tie.
            if (std::find(types.begin(), types.end(), type) == types.end())
                types.push_back(std::move(type));
        }
        return types;
    }

    std::string byContent(std::string_view data) const {
        if (data.empty())
            return "application/x-zerosize";
        // The rules are sorted by priority, so the first match is the best one and the search can
        // stop.
        for (const MagicRule& rule : magic_)
            if (ruleMatches(rule, data))
                return canonical(rule.type);
        return looksLikeText(data) ? "text/plain" : "application/octet-stream";
    }

    // In folder order, which byName keeps, so among tied types the one from the folder that counts
    // more comes first.
    std::vector<Glob> globs_;
    std::vector<MagicRule> magic_;
    std::unordered_map<std::string, std::string> aliases_;
    std::unordered_map<std::string, std::vector<std::string>> parents_;
    // Set at the end of the constructor, once all the magic is read.
    std::size_t sniffLength_ = 0;
};

// Relative and empty entries are passed over, the rest keep their order: "/a::b:/c" gives
// "/a/mime" and "/c/mime".
void appendMimeFolders(std::string_view list, std::vector<std::string>& into) {
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string_view folder = list.substr(start, end - start);
        if (!folder.empty() && folder.front() == '/')
            into.push_back(std::string(folder) + "/mime");
        start = end + 1;
    }
}

}  // namespace

// The user's own folder comes first, ahead of the system's, and load gives the earlier folders
// precedence.
std::vector<std::string> ContentTypes::desktopMimeFolders() {
    std::vector<std::string> folders;
    // Only absolute folders count, as the desktop reads them.
    if (const char* home = std::getenv("XDG_DATA_HOME"); home != nullptr && home[0] == '/')
        folders.push_back(std::string(home) + "/mime");
    else
        folders.push_back(homeDirectory() + "/.local/share/mime");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // A variable that is set but empty counts as unset and gives the default list.
    appendMimeFolders(dirs != nullptr && dirs[0] != '\0' ? dirs : "/usr/local/share:/usr/share",
                      folders);
    return folders;
}

std::unique_ptr<ContentTypes> ContentTypes::load(const std::vector<std::string>& mimeFolders) {
    return std::make_unique<SharedMimeInfo>(mimeFolders);
}

const ContentTypes& ContentTypes::desktop() {
    // Built on the first call, and the language makes concurrent first callers wait for it. Later
    // changes to the environment or the database files are not seen by this process.
    static const std::unique_ptr<ContentTypes> loaded = load(desktopMimeFolders());
    return *loaded;
}

}  // namespace brivane::platform
