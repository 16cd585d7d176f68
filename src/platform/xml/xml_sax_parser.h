// A streaming XML reader: the handler hears element starts and ends, character data and
// CDATA blocks in document order, with names exactly as written (prefix kept, namespaces
// not resolved). Documents from the network are untrusted, so a document type
// declaration or an entity declaration stops the parse: no DTD is read, no entity is
// expanded beyond the five predefined ones, and nothing external is ever loaded.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace brivane::platform {

using XmlAttributes = std::map<std::string, std::string, std::less<>>;

class XmlSaxHandler {
  public:
    virtual ~XmlSaxHandler() = default;
    virtual void startElement(std::string_view /*name*/, const XmlAttributes& /*attributes*/) {}
    // Text between tags, entity references decoded; one run may arrive in pieces.
    virtual void characters(std::string_view /*text*/) {}
    // The whole content of one CDATA section.
    virtual void cdataBlock(std::string_view /*bytes*/) {}
    virtual void endElement(std::string_view /*name*/) {}
};

struct XmlParseResult {
    bool succeeded = false;
    // Why the parse stopped, with line and column; empty on success.
    std::string error;
};

// Parses one whole document. Events already delivered before an error stand.
XmlParseResult parseXml(std::string_view document, XmlSaxHandler& handler);

}  // namespace brivane::platform
