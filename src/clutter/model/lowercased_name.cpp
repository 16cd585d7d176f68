/*
 * Lower-cases ASCII letters in place; the first byte of 0x80 or above sends the whole original
 * name through the Unicode routine instead.
 */
#include "clutter/model/lowercased_name.h"

#include "platform/text/text.h"

namespace brivane {

std::string lowercasedName(std::string_view name) {
    std::string result(name);
    for (char& c : result) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return platform::lowercased(name);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

}  // namespace brivane
