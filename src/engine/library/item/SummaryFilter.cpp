#include "library/item/SummaryFilter.h"

#include <Poco/Ascii.h>
#include <Poco/String.h>

#include <vector>

namespace YEX {

namespace {

// White space as the HTML tokenizer knows it (a vertical tab is none).
bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool isAllowedTag(const std::string& name) {
    static const char* const allowed[] = {"a", "b", "i", "p", "br", "strong", "ul", "ol", "li", "table", "tr", "th", "td"};
    for (const char* tag : allowed) {
        if (name == tag) {
            return true;
        }
    }
    return false;
}

// Attributes whose value the browser follows or loads as an address.
bool isLinkAttribute(const std::string& lowerName) {
    return lowerName == "href" || lowerName == "src" || lowerName == "action" || lowerName == "formaction" ||
           lowerName == "background" || lowerName == "xlink:href" || lowerName == "cite" || lowerName == "data" ||
           lowerName == "poster" || lowerName == "lowsrc" || lowerName == "dynsrc";
}

bool isSafeLinkTarget(const std::string& value) {
    std::string::size_type start = 0;
    while (start < value.size() && static_cast<unsigned char>(value[start]) <= ' ') {
        ++start;
    }
    const std::string target = Poco::toLower(value.substr(start));
    return target.compare(0, 7, "http://") == 0 || target.compare(0, 8, "https://") == 0 ||
           target.compare(0, 7, "mailto:") == 0;
}

// One attribute of a tag, as offsets into the text holding the tag.
struct TagAttribute {
    std::string::size_type separatorStart = 0; // white space and "/" before the name
    std::string::size_type nameStart = 0;
    std::string::size_type nameEnd = 0;
    bool hasValue = false;
    char quote = 0; // the quote around the value, 0 when unquoted
    std::string::size_type valueStart = 0;
    std::string::size_type valueEnd = 0;
    std::string::size_type end = 0; // just past the value (or the name)
};

struct TagToken {
    std::string::size_type nameStart = 0;
    std::string::size_type nameEnd = 0;
    std::vector<TagAttribute> attributes;
    std::string::size_type trailerStart = 0; // white space and "/" before the ">"
    std::string::size_type close = 0;        // offset of the ">"
};

// Reads the tag whose "<" is at pos the way a browser's tokenizer reads a
// start tag, so that the filter and the web view agree on where every
// attribute and the tag itself end: after the name, an attribute name runs
// to white space, "/", ">" or "=" (a "=" in first place belongs to the
// name); a quote opens a value only right after "name [ws] = [ws]"; an
// unquoted value runs to white space or ">", and that ">" ends the tag; a
// quoted value runs to its matching quote. False when the text ends first.
bool readTag(const std::string& text, std::string::size_type pos, TagToken& tag) {
    const std::string::size_type size = text.size();
    std::string::size_type i = pos + 1;
    if (i < size && text[i] == '/') {
        ++i;
    }
    tag.nameStart = i;
    while (i < size && !isHtmlSpace(text[i]) && text[i] != '/' && text[i] != '>') {
        ++i;
    }
    tag.nameEnd = i;
    tag.attributes.clear();
    for (;;) {
        const std::string::size_type separatorStart = i;
        while (i < size && (isHtmlSpace(text[i]) || text[i] == '/')) {
            ++i;
        }
        if (i >= size) {
            return false;
        }
        if (text[i] == '>') {
            tag.trailerStart = separatorStart;
            tag.close = i;
            return true;
        }
        TagAttribute attr;
        attr.separatorStart = separatorStart;
        attr.nameStart = i;
        ++i; // the first character is part of the name, even a "="
        while (i < size && !isHtmlSpace(text[i]) && text[i] != '/' && text[i] != '>' && text[i] != '=') {
            ++i;
        }
        attr.nameEnd = i;
        attr.end = i;
        std::string::size_type look = i;
        while (look < size && isHtmlSpace(text[look])) {
            ++look;
        }
        if (look < size && text[look] == '=') {
            attr.hasValue = true;
            ++look;
            while (look < size && isHtmlSpace(text[look])) {
                ++look;
            }
            if (look >= size) {
                return false;
            }
            if (text[look] == '"' || text[look] == '\'') {
                attr.quote = text[look];
                const std::string::size_type closeQuote = text.find(attr.quote, look + 1);
                if (closeQuote == std::string::npos) {
                    return false;
                }
                attr.valueStart = look + 1;
                attr.valueEnd = closeQuote;
                attr.end = closeQuote + 1;
            } else {
                attr.valueStart = look;
                while (look < size && !isHtmlSpace(text[look]) && text[look] != '>') {
                    ++look;
                }
                attr.valueEnd = look;
                attr.end = look;
            }
            i = attr.end;
        }
        tag.attributes.push_back(attr);
    }
}

// An attribute name every HTML parser reads alike. Names cannot be
// escaped, so an attribute with any other name is left out.
bool isPlainAttributeName(const std::string& name) {
    for (char c : name) {
        if (!Poco::Ascii::isAlphaNumeric(c) && c != '-' && c != '_' && c != ':' && c != '.') {
            return false;
        }
    }
    return !name.empty();
}

// An unquoted value that reads the same to every HTML parser: printable
// ASCII without quotes, "<", ">" or "`", and no leading "=".
bool isPlainUnquotedValue(const std::string& value) {
    if (value.empty() || value[0] == '=') {
        return false;
    }
    for (char c : value) {
        if (c <= ' ' || c > '~' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`') {
            return false;
        }
    }
    return true;
}

// The value between double quotes. Character references read the same
// quoted and unquoted, so only the characters that could end or confuse
// the quoted form are written as references.
std::string quotedValue(const std::string& value) {
    std::string result = "\"";
    for (char c : value) {
        if (c == '"') {
            result += "&quot;";
        } else if (c == '<') {
            result += "&lt;";
        } else if (c == '>') {
            result += "&gt;";
        } else {
            result += c;
        }
    }
    result += '"';
    return result;
}

bool keepAttribute(const std::string& text, const TagAttribute& attr) {
    const std::string rawName = text.substr(attr.nameStart, attr.nameEnd - attr.nameStart);
    if (!isPlainAttributeName(rawName)) {
        return false;
    }
    const std::string name = Poco::toLower(rawName);
    if (name.compare(0, 2, "on") == 0) {
        return false;
    }
    if (isLinkAttribute(name)) {
        return attr.hasValue && isSafeLinkTarget(text.substr(attr.valueStart, attr.valueEnd - attr.valueStart));
    }
    return true;
}

// The tag with event handlers, unsafe link targets and unreadable names cut
// out. What is kept is written as it stands where that form is read alike
// by every parser; an attribute that lost its neighbour keeps a blank in
// front of it, and an unquoted value that is not plain is put in quotes.
std::string writeTag(const std::string& text, std::string::size_type pos, const TagToken& tag) {
    std::string result = text.substr(pos, tag.nameEnd - pos);
    for (const TagAttribute& attr : tag.attributes) {
        if (!keepAttribute(text, attr)) {
            continue;
        }
        if (attr.separatorStart == attr.nameStart) {
            result += ' ';
        } else {
            result.append(text, attr.separatorStart, attr.nameStart - attr.separatorStart);
        }
        result.append(text, attr.nameStart, attr.nameEnd - attr.nameStart);
        if (!attr.hasValue) {
            continue;
        }
        const std::string value = text.substr(attr.valueStart, attr.valueEnd - attr.valueStart);
        if (attr.quote != 0 || isPlainUnquotedValue(value)) {
            result.append(text, attr.nameEnd, attr.end - attr.nameEnd);
        } else {
            result += '=';
            result += quotedValue(value);
        }
    }
    result.append(text, tag.trailerStart, tag.close - tag.trailerStart);
    result += '>';
    return result;
}

} // namespace

std::string SummaryFilter::filter(const std::string& summary) {
    std::string result;
    result.reserve(summary.size());
    std::string::size_type pos = 0;
    TagToken tag;
    while (pos < summary.size()) {
        const char c = summary[pos];
        if (c != '<') {
            result += c;
            ++pos;
            continue;
        }
        if (!readTag(summary, pos, tag)) {
            break; // a tag still open at the end is dropped
        }
        const std::string name = Poco::toLower(summary.substr(tag.nameStart, tag.nameEnd - tag.nameStart));
        if (isAllowedTag(name)) {
            result += writeTag(summary, pos, tag);
        }
        pos = tag.close + 1;
    }
    return result;
}

} // namespace YEX
