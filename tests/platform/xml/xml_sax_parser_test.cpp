/*
 * Runs parseXml on documents held in memory and checks both its result and the events it sends to
 * a handler. Recorder turns those events into lines of text, so a whole parse can be compared with
 * a list of strings. The tests with bad input look at the failure flag and, in some cases, at the
 * error message or the events that came before the stop.
 */
#include "platform/xml/xml_sax_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brivane::platform {
namespace {

// Writes every event as one line.
class Recorder : public XmlSaxHandler {
  public:
    void startElement(std::string_view name, const XmlAttributes& attributes) override {
        std::string line = "start " + std::string(name);
        for (const auto& [key, value] : attributes)
            line += " " + key + "=" + value;
        // Pending text came before this tag, so it has to be pushed before the tag's own line.
        flushText();
        events.push_back(line);
    }
    // Text is only gathered here, since a SAX parser may deliver one run in pieces: "1", "&" and
    // "2" still end up as the single event "text 1&2".
    void characters(std::string_view text) override { text_ += text; }
    void cdataBlock(std::string_view bytes) override {
        flushText();
        events.push_back("cdata " + std::string(bytes));
    }
    void endElement(std::string_view name) override {
        flushText();
        events.push_back("end " + std::string(name));
    }
    // Empty text adds no event, so two tags in a row leave no blank text line between them. Text
    // gathered after the last tag or CDATA event stays in text_.
    void flushText() {
        if (!text_.empty())
            events.push_back("text " + text_);
        text_.clear();
    }
    std::vector<std::string> events;

  private:
    std::string text_;
};

TEST(XmlSaxParserTest, NamesKeepTheirPrefixAndTextIsDecoded) {
    Recorder recorder;
    const auto result =
        parseXml(R"(<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">)"
                 R"(<item><sparkle:version>1&amp;2</sparkle:version>)"
                 R"(<enclosure sparkle:shortVersionString="1.0" length="5"/>)"
                 R"(<description><![CDATA[<b>notes</b>]]></description></item></rss>)",
                 recorder);
    EXPECT_TRUE(result.succeeded) << result.error;
    // The enclosure writes its length attribute last, but the expected line has it first:
    // attributes are listed in key order, not document order.
    EXPECT_EQ(
        recorder.events,
        (std::vector<std::string>{
            "start rss xmlns:sparkle=http://www.andymatuschak.org/xml-namespaces/sparkle",
            "start item", "start sparkle:version", "text 1&2", "end sparkle:version",
            "start enclosure length=5 sparkle:shortVersionString=1.0", "end enclosure",
            "start description", "cdata <b>notes</b>", "end description", "end item", "end rss"}));
}

TEST(XmlSaxParserTest, HostileDocumentsStopWithoutExpandingAnything) {
    // Fully expanded, lol2 would be ten times lol1, and each lol1 ten times "lol": 100 copies, or
    // 300 characters.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">]>"
        "<rss><item>&lol2;</item></rss>";
    const std::string external =
        "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>"
        "<rss><item>&xxe;</item></rss>";
    const std::string undeclared = "<rss><item>&xxe;</item></rss>";
    for (const std::string& document : {laughs, external, undeclared}) {
        Recorder recorder;
        const auto result = parseXml(document, recorder);
        EXPECT_FALSE(result.succeeded);
        EXPECT_FALSE(result.error.empty());
        for (const auto& event : recorder.events)
            EXPECT_EQ(event.find("lol"), std::string::npos) << event;
        // The password file normally has an entry starting with "root:", so finding that in an
        // event would mean the external entity had been read.
        for (const auto& event : recorder.events)
            EXPECT_EQ(event.find("root:"), std::string::npos) << event;
    }
}

TEST(XmlSaxParserTest, EventsBeforeAnErrorStand) {
    Recorder recorder;
    const auto result = parseXml("<rss><item></item><item><broken></rss>", recorder);
    EXPECT_FALSE(result.succeeded);
    EXPECT_NE(result.error.find("line"), std::string::npos);
    // Events 0 to 2 are "start rss", "start item" and "end item". The count is a lower bound,
    // leaving open how much of the second item is reported before the error.
    ASSERT_GE(recorder.events.size(), 3u);
    EXPECT_EQ(recorder.events[2], "end item");
}

TEST(XmlSaxParserTest, EmptyAndNonXmlInputFail) {
    for (const char* document : {"", "not xml at all", "{\"json\": true}"}) {
        Recorder recorder;
        EXPECT_FALSE(parseXml(document, recorder).succeeded) << document;
    }
}

}  // namespace
}  // namespace brivane::platform
