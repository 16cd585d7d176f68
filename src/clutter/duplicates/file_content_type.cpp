/*
 * Sorts files by name into developer artifacts and user content, two separate answers drawn from
 * separate tables. The developer check works on the name alone and never touches the disk. The
 * content check looks the lowercased extension up in a table built on first use, and opens the
 * file only for the ambiguous "ts". The answers can overlap: a ".ts" name is a developer artifact
 * by its extension, while the same file is user content when its bytes show a transport stream.
 */
#include "clutter/duplicates/file_content_type.h"

#include "clutter/model/lowercased_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/unique_fd.h"
#include "platform/text/text.h"

namespace brivane {

namespace {

// Lowercase and without the dot, because the lookup compares them with a lowercased extension. The
// array size has to follow the number of entries.
constexpr std::array<std::string_view, 76> kDeveloperExtensions = {
    "js",  "mjs",   "cjs", "jsx",   "ts",   "tsx",  "map",  "vue",   "svelte", "wat",   "py",
    "pyc", "pyo",   "pyi", "pyx",   "pyd",  "c",    "cc",   "cpp",   "cxx",    "h",     "hh",
    "hpp", "hxx",   "m",   "mm",    "java", "kt",   "kts",  "scala", "groovy", "class", "jar",
    "war", "swift", "go",  "rs",    "rb",   "php",  "cs",   "vb",    "fs",     "elm",   "dart",
    "lua", "ex",    "exs", "erl",   "hs",   "clj",  "cljs", "r",     "jl",     "nim",   "pl",
    "pm",  "tcl",   "ml",  "mli",   "sh",   "bash", "zsh",  "fish",  "ps1",    "psm1",  "bat",
    "cmd", "lock",  "so",  "dylib", "a",    "o",    "dll",  "lib",   "rlib",   "pdb",
};

// Matched against the end of the whole lowercased name, since an extension starts at the last dot:
// "site.min.css" has the extension "css", which is not listed above, so only its suffix marks it.
constexpr std::array<std::string_view, 6> kBundleSuffixes = {
    ".d.ts", ".min.js", ".min.mjs", ".min.css", ".bundle.js", ".chunk.js",
};

// Each extension's content type, named by the user-content type it conforms to first
// (in the order of that list). Source code has no entry: it is not user content.
const std::unordered_map<std::string, std::string_view>& userContentByExtension() {
    // Built once, on the first call, and only read afterwards. The types are views of string
    // literals, so a view handed to a caller stays valid after the lookup.
    static const std::unordered_map<std::string, std::string_view> table = [] {
        std::unordered_map<std::string, std::string_view> map;
        const auto add = [&map](std::string_view type, std::initializer_list<const char*> exts) {
            // emplace keeps an existing entry, so an extension listed under two types would stay
            // with the one added first.
            for (const char* ext : exts)
                map.emplace(ext, type);
        };
        add("public.image", {"jpg",  "jpeg", "jpe", "png",  "gif", "heic", "heif", "webp", "tif",
                             "tiff", "bmp",  "ico", "icns", "psd", "svg",  "raw",  "dng",  "cr2",
                             "cr3",  "nef",  "arw", "orf",  "rw2", "avif", "jxl",  "tga",  "exr"});
        add("public.audio", {"mp3", "m4a", "aac", "wav", "aif", "aiff", "flac", "ogg", "oga",
                             "opus", "wma", "alac", "mid", "midi", "caf", "m4b", "m4r"});
        add("public.movie", {"mp4", "m4v", "mov", "avi", "mkv", "webm", "wmv", "flv", "mpg", "mpeg",
                             "m2ts", "mts", "3gp", "3g2", "ogv", "vob", "qt"});
        add("public.archive", {"zip", "tar", "gz", "tgz", "bz2", "tbz", "xz", "txz", "7z", "rar",
                               "zst", "lz", "lzma", "cpio", "xip", "sit", "sitx"});
        add("public.disk-image", {"dmg", "iso", "img", "sparseimage", "sparsebundle", "toast"});
        add("com.apple.installer-package-archive", {"pkg", "mpkg"});
        add("com.adobe.pdf", {"pdf"});
        add("com.apple.iwork.pages.pages", {"pages"});
        add("com.apple.iwork.numbers.numbers", {"numbers"});
        add("com.apple.iwork.keynote.key", {"key"});
        add("org.openxmlformats.wordprocessingml.document", {"docx"});
        add("org.openxmlformats.spreadsheetml.sheet", {"xlsx"});
        add("org.openxmlformats.presentationml.presentation", {"pptx"});
        add("com.microsoft.word.doc", {"doc"});
        add("com.microsoft.excel.xls", {"xls"});
        add("com.microsoft.powerpoint.ppt", {"ppt"});
        add("public.font", {"ttf", "otf", "ttc", "woff", "woff2", "dfont"});
        add("public.text", {"txt", "text", "md", "markdown", "rtf", "csv", "tsv", "html", "htm",
                            "xml", "json", "yaml", "yml", "log", "odt", "ods", "odp", "epub"});
        return map;
    }();
    return table;
}

// ".ts" is both TypeScript and an MPEG transport stream; a stream has its sync byte at
// the start of the first two 188-byte packets.
bool isTransportStream(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe.
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        return false;
    // Offsets 0 to 188: one whole packet and the first byte of the next.
    unsigned char bytes[189];
    std::size_t filled = 0;
    // A read may return fewer bytes than asked, so each round continues at the offset reached. End
    // of file or an error ends the loop, and a file under 189 bytes is then not a stream.
    while (filled < sizeof bytes) {
        const ssize_t count =
            ::pread(fd.get(), bytes + filled, sizeof bytes - filled, static_cast<off_t>(filled));
        if (count <= 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    return filled == sizeof bytes && bytes[0] == 0x47 && bytes[188] == 0x47;
}

}  // namespace

bool isDeveloperArtifact(const platform::FileURL& url) {
    return isDeveloperArtifactName(url.lastPathComponent());
}

bool isDeveloperArtifactName(std::string_view name) {
    // The views point into the constant array, which outlives the set.
    static const std::unordered_set<std::string_view> extensions(kDeveloperExtensions.begin(),
                                                                 kDeveloperExtensions.end());
    // The extension as a URL gives it: none for ".hidden" or "name.".
    const std::size_t dot = name.rfind('.');
    // The tests on the dot run before substr, so a name with no dot never reaches it. "App.JS"
    // yields "js" and matches; "archive.tar.gz" yields "gz" and goes on to the suffixes.
    if (dot != std::string_view::npos && dot != 0 && dot + 1 != name.size() &&
        extensions.contains(lowercasedName(name.substr(dot + 1))))
        return true;
    const std::string lowered = lowercasedName(name);
    for (const std::string_view suffix : kBundleSuffixes) {
        if (lowered.ends_with(suffix))
            return true;
    }
    return false;
}

std::optional<std::string_view> userContentTypeOf(const platform::FileURL& url) {
    const std::string extension = lowercasedName(url.pathExtension());
    // Answered before the lookup, as the table has no "ts" entry. A file that cannot be opened or
    // read gives no type, just like source code.
    if (extension == "ts")
        return isTransportStream(url.path()) ? std::optional<std::string_view>("public.movie")
                                             : std::nullopt;
    const auto& table = userContentByExtension();
    if (const auto found = table.find(extension); found != table.end())
        return found->second;
    return std::nullopt;
}

// Costs a file read for a ".ts" name, as the type lookup does.
bool isUserContentType(const platform::FileURL& url) {
    return userContentTypeOf(url).has_value();
}

}  // namespace brivane
