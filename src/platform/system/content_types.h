// The types the desktop gives files, from the shared MIME-info database it reads itself
// (the "mime" folders of the data directories): by a file's name (its globs), by its first
// bytes (its magic, else text or binary), and the one an opener settles on from both.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::platform {

struct ContentTypeGuess {
    // The types the name's best globs give (several when they tie); none when no glob
    // matches the name.
    std::vector<std::string> byName;
    // The type of the bytes: the best magic match, else "text/plain" for text,
    // "application/octet-stream" for other bytes and "application/x-zerosize" for none.
    std::string byContent;
    // What an opener takes from both: the name's one type; the content's type when the
    // name has none (a desktop entry's then only plain text); of the name's several, the
    // first that is a kind of the content's type, else the first.
    std::string chosen;
};

class ContentTypes {
  public:
    virtual ~ContentTypes() = default;

    // `head` is the file's first bytes, sniffLength() of them or all it has.
    virtual ContentTypeGuess guess(std::string_view name, std::string_view head) const = 0;
    // How many first bytes the content rules look at.
    virtual std::size_t sniffLength() const = 0;
    // Whether `type` is `ancestor` or a kind of it (by the database's subclasses, aliases,
    // and its rules that every text is plain text and everything a byte stream).
    virtual bool isA(std::string_view type, std::string_view ancestor) const = 0;

    // The database the user's desktop reads, loaded once.
    static const ContentTypes& desktop();
    // The database in these "mime" folders, the one that counts most first.
    static std::unique_ptr<ContentTypes> load(const std::vector<std::string>& mimeFolders);
    // The "mime" folders of the data directories, as the desktop finds them.
    static std::vector<std::string> desktopMimeFolders();
};

}  // namespace brivane::platform
