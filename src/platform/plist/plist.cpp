#include "platform/plist/plist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/errno_text.h"
#include "platform/plist/plist_support.h"

namespace brivane::platform {

namespace {

using namespace plist_detail;

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// '<' opens XML unless what follows, up to '>', is only hex digits and spaces: that is
// the old text form's data (`<0fbd 7788>`).
bool looksLikeXml(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && isAsciiWhitespace(text[pos]))
        ++pos;
    if (pos >= text.size() || text[pos] != '<')
        return false;
    for (++pos; pos < text.size() && text[pos] != '>'; ++pos) {
        const char c = text[pos];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && !isAsciiWhitespace(c))
            return true;
    }
    return false;
}

std::string parentFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports whether the close succeeded (it can carry a write error).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

  private:
    int fd_;
};

}  // namespace

PlistValue parsePropertyList(std::string_view bytes, PlistFormat* format,
                             const PlistLimits& limits) {
    if (bytes.empty())
        throw PlistError("The property list is empty.");
    if (startsWith(bytes, "bplist")) {
        if (format != nullptr)
            *format = PlistFormat::binary;
        if (!startsWith(bytes, "bplist00")) {
            throw PlistError("Unsupported binary property list version.");
        }
        return parseBinaryPropertyList(bytes, limits);
    }
    // Text forms may come as UTF-16 with a byte-order mark.
    std::string converted;
    std::string_view text = bytes;
    if (startsWith(bytes, "\xFE\xFF") || startsWith(bytes, "\xFF\xFE")) {
        converted = utf16BytesToUtf8(bytes.substr(2), bytes[0] == '\xFE');
        text = converted;
    } else if (startsWith(bytes, "\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    if (looksLikeXml(text)) {
        if (format != nullptr)
            *format = PlistFormat::xml;
        return parseXmlPropertyList(text, limits);
    }
    if (format != nullptr)
        *format = PlistFormat::openStep;
    return parseOpenStepPropertyList(text, limits);
}

PlistValue parsePropertyList(const PlistData& bytes, PlistFormat* format,
                             const PlistLimits& limits) {
    return parsePropertyList(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), format,
        limits);
}

std::string writePropertyList(const PlistValue& value, PlistFormat format) {
    switch (format) {
        case PlistFormat::xml:
            return writeXmlPropertyList(value);
        case PlistFormat::binary:
            return writeBinaryPropertyList(value);
        case PlistFormat::openStep:
            break;
    }
    throw PlistError("The old text property-list form cannot be written.");
}

PlistValue readPropertyListFile(const std::string& path, PlistFormat* format,
                                std::uint64_t maxFileBytes) {
    // Non-blocking, so a FIFO in place of the file cannot stall the open.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0)
        throw Error("Could not open " + path + ": " + errnoText(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throw Error("Could not read " + path + ": " + errnoText(errno));
    if (!S_ISREG(info.st_mode))
        throw Error("Could not read " + path + ": not a regular file");
    if (static_cast<std::uint64_t>(info.st_size) > maxFileBytes) {
        throw Error("Could not read " + path + ": the file is larger than " +
                    std::to_string(maxFileBytes) + " bytes");
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Error("Could not read " + path + ": " + errnoText(errno));
        if (got == 0)
            break;
        // The file may have grown since fstat.
        if (bytes.size() + static_cast<std::size_t>(got) > maxFileBytes) {
            throw Error("Could not read " + path + ": the file is larger than " +
                        std::to_string(maxFileBytes) + " bytes");
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return parsePropertyList(bytes, format);
}

void writePropertyListFileAtomically(const std::string& path, const PlistValue& value,
                                     PlistFormat format, unsigned newFilePermissions) {
    // Serialise first: a value that cannot be written leaves the disk untouched.
    const std::string bytes = writePropertyList(value, format);
    const std::string folder = parentFolder(path);
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temporary = folder + "/." + name + ".XXXXXX";
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) {
        throw Error("Could not create a temporary file in " + folder + ": " + errnoText(errno));
    }
    auto failWith = [&](const std::string& what) {
        const std::string reason = errnoText(errno);
        file.close();
        ::unlink(temporary.c_str());
        throw Error("Could not write " + path + ": " + what + ": " + reason);
    };
    struct stat existing {};
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
                            ? existing.st_mode & 07777
                            : static_cast<mode_t>(newFilePermissions & 07777);
    if (::fchmod(file.get(), mode) != 0)
        failWith("setting permissions");
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failWith("writing");
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(file.get()) != 0)
        failWith("flushing");
    if (!file.close())
        failWith("closing");
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        failWith("renaming into place");
    // Makes the rename itself durable; a folder that cannot be synced is not an error.
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

}  // namespace brivane::platform
