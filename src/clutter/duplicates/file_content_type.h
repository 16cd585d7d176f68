// What kind of content a file holds, as far as the duplicate search needs to know:
// source code and build products, which are left alone, and the user's own documents,
// media and archives, which are searched even when their extension looks like code.
#pragma once

#include <optional>
#include <string_view>

#include "platform/core/file_url.h"

namespace brivane {

// The extension is one of the source and build-product extensions, or the name ends
// like a generated bundle (".min.js", ".d.ts", ...).
bool isDeveloperArtifact(const platform::FileURL& url);
// The same for a file's name, for a walk that has not made the file's URL.
bool isDeveloperArtifactName(std::string_view name);

// The first of the user-content types ("public.image", "public.movie", ...) the file's
// content type conforms to; none for any other file.
std::optional<std::string_view> userContentTypeOf(const platform::FileURL& url);
bool isUserContentType(const platform::FileURL& url);

}  // namespace brivane
