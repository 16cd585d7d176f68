/*
 * Runs an expat parser over a whole in-memory document and turns its C callbacks into calls on an
 * XmlSaxHandler. One Context on parseXml's stack reaches the callbacks through expat's user
 * pointer and carries the handler, the CDATA text gathered so far and the reason for a refusal.
 * Callbacks run inside XML_Parse, so they refuse by stopping the parser, and the parse loop turns
 * that into the returned error.
 */
#include "platform/xml/xml_sax_parser.h"

#include <expat.h>

#include <algorithm>
#include <memory>

namespace brivane::platform {
namespace {

struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

struct Context {
    XML_Parser parser = nullptr;
    XmlSaxHandler* handler = nullptr;
    bool inCdata = false;
    std::string cdata;
    std::string refusal;

    // Keeps the first reason if called again. XML_FALSE makes the stop final, so XML_Parse returns
    // an error status and the loop in parseXml ends.
    void refuse(std::string why) {
        if (refusal.empty())
            refusal = std::move(why);
        XML_StopParser(parser, XML_FALSE);
    }
};

Context& contextOf(void* user) {
    return *static_cast<Context*>(user);
}

void onStart(void* user, const XML_Char* name, const XML_Char** attributes) {
    XmlAttributes map;
    // Expat passes names and values alternately up to a null: x="1" y="2" arrives as x, 1, y, 2,
    // null, hence the step of two.
    for (const XML_Char** a = attributes; a != nullptr && a[0] != nullptr; a += 2)
        map.emplace(a[0], a[1] != nullptr ? a[1] : "");
    contextOf(user).handler->startElement(name, map);
}

void onEnd(void* user, const XML_Char* name) {
    contextOf(user).handler->endElement(name);
}

void onCharacters(void* user, const XML_Char* text, int length) {
    Context& context = contextOf(user);
    // Expat may split one section over several calls, so the pieces are joined until onCdataEnd.
    if (context.inCdata)
        context.cdata.append(text, static_cast<std::size_t>(length));
    else
        context.handler->characters(std::string_view(text, static_cast<std::size_t>(length)));
}

void onCdataStart(void* user) {
    Context& context = contextOf(user);
    context.inCdata = true;
    context.cdata.clear();
}

void onCdataEnd(void* user) {
    Context& context = contextOf(user);
    context.inCdata = false;
    // The handler gets a view of this buffer, which is cleared right after, so it must copy what
    // it keeps.
    context.handler->cdataBlock(context.cdata);
    context.cdata.clear();
}

void onDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    contextOf(user).refuse("document type declarations are not accepted");
}

void onEntityDeclaration(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                         const XML_Char*, const XML_Char*, const XML_Char*) {
    contextOf(user).refuse("entity declarations are not accepted");
}

}  // namespace

XmlParseResult parseXml(std::string_view document, XmlSaxHandler& handler) {
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
    if (!parser)
        return {false, "the XML parser could not be created"};
    Context context;
    context.parser = parser.get();
    context.handler = &handler;
    XML_SetUserData(parser.get(), &context);
    XML_SetElementHandler(parser.get(), &onStart, &onEnd);
    XML_SetCharacterDataHandler(parser.get(), &onCharacters);
    XML_SetCdataSectionHandler(parser.get(), &onCdataStart, &onCdataEnd);
    XML_SetStartDoctypeDeclHandler(parser.get(), &onDoctype);
    XML_SetEntityDeclHandler(parser.get(), &onEntityDeclaration);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    // Fed in pieces so a length always fits the parser's int.
    constexpr std::size_t chunk = 1u << 20;
    std::size_t offset = 0;
    // Runs once even for an empty document, so expat gets its final call and reports the missing
    // root element.
    do {
        const std::size_t length = std::min(chunk, document.size() - offset);
        // Of 2,500,000 bytes, two pieces of 1,048,576 go in first, then 402,848 marked as last.
        const bool last = offset + length == document.size();
        if (XML_Parse(parser.get(), document.data() + offset, static_cast<int>(length),
                      last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
            // After a refusal expat's own code says only that parsing was aborted, so the stored
            // reason comes first.
            std::string why = !context.refusal.empty()
                                  ? context.refusal
                                  : std::string(XML_ErrorString(XML_GetErrorCode(parser.get())));
            why += " at line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) +
                   ", column " + std::to_string(XML_GetCurrentColumnNumber(parser.get()));
            return {false, std::move(why)};
        }
        offset += length;
    } while (offset < document.size());
    return {true, {}};
}

}  // namespace brivane::platform
