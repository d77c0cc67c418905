#include "base/XMLDoc.h"

#include <Poco/DateTime.h>
#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeParser.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/NumberParser.h>
#include <Poco/String.h>

#include <cstring>

namespace YEX {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Consumes exactly count digits at pos.
bool digits(const std::string& s, std::size_t& pos, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, ++pos) {
        if (pos >= s.size() || !isDigit(s[pos]))
            return false;
    }
    return true;
}

bool literal(const std::string& s, std::size_t& pos, const char* choices) {
    if (pos < s.size() && s[pos] != '\0' && std::strchr(choices, s[pos])) {
        ++pos;
        return true;
    }
    return false;
}

// Poco's date parser reads almost any text as some date (a single letter
// becomes the year 0), so the text is first checked for the ISO 8601 form
// that the engine's data uses: YYYY-MM-DD, optionally followed by
// THH:MM[:SS[.fraction]] and an offset Z or +HH[:MM]. Ranges are left to
// the parser.
bool hasISO8601Form(const std::string& s) {
    std::size_t pos = 0;
    if (!digits(s, pos, 4) || !literal(s, pos, "-") || !digits(s, pos, 2) || !literal(s, pos, "-") ||
        !digits(s, pos, 2))
        return false;
    if (pos == s.size())
        return true;
    if (!literal(s, pos, "Tt ") || !digits(s, pos, 2) || !literal(s, pos, ":") || !digits(s, pos, 2))
        return false;
    if (literal(s, pos, ":")) {
        if (!digits(s, pos, 2))
            return false;
        if (literal(s, pos, ".,")) {
            if (!digits(s, pos, 1))
                return false;
            while (pos < s.size() && isDigit(s[pos]))
                ++pos;
        }
    }
    if (pos == s.size())
        return true;
    if (literal(s, pos, "Zz"))
        return pos == s.size();
    if (!literal(s, pos, "+-") || !digits(s, pos, 2))
        return false;
    if (pos == s.size())
        return true;
    literal(s, pos, ":");
    return digits(s, pos, 2) && pos == s.size();
}

// A path without "/" that does not begin with "@" names a child element
// by its exact (qualified) name; it is never read as XPath, so ".", "*",
// "text()" and "Title[2]" name children that no document has.
bool namesChild(const std::string& path) { return path.find('/') == std::string::npos && path.compare(0, 1, "@") != 0; }

pugi::xpath_node_set inDocumentOrder(pugi::xpath_node_set nodes) {
    nodes.sort();
    return nodes;
}

// A folder opens like a file but cannot be read; it is refused here
// because the parser would report a misleading error.
void refuseDirectory(const std::string& path) {
    if (Poco::File(path).isDirectory())
        throw Poco::OpenFileException(path, "is a directory");
}

} // namespace

// --- XMLValues

XMLValues::~XMLValues() = default;

std::string XMLValues::nodeText(const pugi::xpath_node& node) {
    if (node.attribute())
        return node.attribute().value();
    // pugixml's child value: the text of the first text or CDATA child. A
    // text node has no child, so it gives "" like any node without one.
    return node.node().child_value();
}

std::string XMLValues::get(const std::string& xpath) const { return nodeText(selectSingleNode(xpath)); }

int XMLValues::getInt(const std::string& xpath, int defaultValue) const {
    int value = 0;
    return Poco::NumberParser::tryParse(get(xpath), value, ',') ? value : defaultValue;
}

double XMLValues::getDouble(const std::string& xpath) const {
    double value = 0;
    return Poco::NumberParser::tryParseFloat(get(xpath), value, '.', ',') ? value : 0.0;
}

bool XMLValues::getBool(const std::string& xpath) const { return get(xpath) == "true"; }

bool XMLValues::parseTimestamp(const std::string& text, Poco::Timestamp& result) {
    std::string trimmed = Poco::trim(text);
    if (!hasISO8601Form(trimmed))
        return false;
    Poco::DateTime dateTime;
    int offset = 0;
    if (!Poco::DateTimeParser::tryParse(Poco::DateTimeFormat::ISO8601_FRAC_FORMAT, trimmed, dateTime, offset))
        return false;
    dateTime.makeUTC(offset);
    result = dateTime.timestamp();
    return true;
}

Poco::Timestamp XMLValues::getTimestamp(const std::string& xpath) const {
    Poco::Timestamp result;
    if (!parseTimestamp(get(xpath), result))
        result.update();
    return result;
}

// --- XMLDoc

XMLDoc::XMLDoc(const std::string& textOrPath, bool isFile) {
    if (isFile) {
        Poco::FileInputStream in(textOrPath);
        refuseDirectory(textOrPath);
        checkParseResult(_doc.load(in, pugi::parse_default, pugi::encoding_auto));
    } else {
        // load_string takes the text as UTF-8, up to its first zero byte.
        checkParseResult(_doc.load_string(textOrPath.c_str(), pugi::parse_default));
    }
}

XMLDoc::XMLDoc(std::istream& in) { checkParseResult(_doc.load(in, pugi::parse_default, pugi::encoding_auto)); }

XMLDoc::XMLDoc(std::istream& in, pugi::xml_encoding encoding) {
    checkParseResult(_doc.load(in, pugi::parse_default, encoding));
}

bool XMLDoc::isWideText(const std::string& data) {
    auto startsWith = [&data](const char* bytes, std::size_t n) {
        return data.size() >= n && data.compare(0, n, bytes, n) == 0;
    };
    return startsWith("\xFE\xFF", 2) || startsWith("\xFF\xFE", 2) || startsWith("\x00\x00\xFE\xFF", 4) ||
           startsWith("\x00<", 2) || startsWith("<\x00", 2) || startsWith("\x00\x00\x00<", 4);
}

void XMLDoc::checkParseResult(const pugi::xml_parse_result& result) {
    if (result.status != pugi::status_ok)
        throw Poco::Exception("XML Error", result.description());
}

bool XMLDoc::saveToFile(const std::string& path) const {
    return _doc.save_file(path.c_str(), "\t", pugi::format_default, pugi::encoding_utf8);
}

pugi::xpath_node XMLDoc::selectSingleNode(const std::string& xpath) const {
    pugi::xpath_query query(xpath.c_str());
    return query.evaluate_node(_doc);
}

pugi::xpath_node_set XMLDoc::selectNodes(const std::string& xpath) const {
    pugi::xpath_query query(xpath.c_str());
    return inDocumentOrder(query.evaluate_node_set(_doc));
}

// --- XMLEnum

XMLEnum::XMLEnum(const XMLValues& context, const std::string& xpath) : _nodes(context.selectNodes(xpath)) {}

bool XMLEnum::next() {
    if (done())
        return false;
    ++_index;
    return !done();
}

pugi::xpath_node XMLEnum::current() const { return done() ? pugi::xpath_node() : _nodes[_index]; }

std::string XMLEnum::getNodeValue() const { return nodeText(current()); }

pugi::xpath_node XMLEnum::selectSingleNode(const std::string& xpath) const {
    if (namesChild(xpath)) {
        for (pugi::xml_node child = current().node().first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element && xpath == child.name())
                return pugi::xpath_node(child);
        }
        return pugi::xpath_node();
    }
    pugi::xpath_query query(xpath.c_str());
    return done() ? pugi::xpath_node() : query.evaluate_node(_nodes[_index]);
}

pugi::xpath_node_set XMLEnum::selectNodes(const std::string& xpath) const {
    pugi::xpath_query query(xpath.c_str());
    if (done())
        return pugi::xpath_node_set();
    return inDocumentOrder(query.evaluate_node_set(_nodes[_index]));
}

} // namespace YEX
