/*
 * Turns bookmarks into XML and back. Loading walks the Bookmark elements and appends to the
 * vector, so a second load adds to the first and a caller that wants a fresh list empties it
 * before. Saving builds a whole document in memory from the vector and then writes it in one go;
 * the string form is the same output caught in a string stream.
 */
#include "library/item/BookmarkList.h"

#include "base/SimpleXMLDoc.h"
#include "base/XMLDoc.h"

#include <Poco/DOM/Text.h>
#include <Poco/NumberFormatter.h>

#include <sstream>

namespace YEX {

void BookmarkList::load(const std::string& xml) {
    if (xml.empty()) {
        return;
    }
    std::istringstream in(xml);
    load(in);
}

void BookmarkList::load(std::istream& in) {
    XMLDoc doc(in);
    for (XMLEnum e(doc, "/Bookmarks/Bookmark"); !e.done(); e.next()) {
        Bookmark bookmark;
        bookmark.title = e.get("Title");
        bookmark.setData(e.get("Data"));
        bookmark.chapter = e.getInt("Chapter", -1);
        bookmark.position = e.getInt("Position", -1);
        bookmarks.push_back(bookmark);
    }
}

void BookmarkList::save(std::ostream& out) const {
    SimpleXMLDoc doc("<Bookmarks/>");
    Poco::XML::AutoPtr<Poco::XML::Document> document = doc.getDocument();
    // The document owns its root, so a plain pointer is enough here. The nodes created below start
    // with a reference of their own, which AutoPtr gives back once the tree holds them.
    Poco::XML::Element* root = document->documentElement();
    for (const Bookmark& bookmark : bookmarks) {
        Poco::XML::AutoPtr<Poco::XML::Element> element = document->createElement("Bookmark");
        const std::pair<const char*, std::string> children[] = {
            {"Title", bookmark.title},
            {"Data", bookmark.getDataString()},
            {"Chapter", Poco::NumberFormatter::format(bookmark.chapter)},
            {"Position", Poco::NumberFormatter::format(bookmark.position)},
        };
        for (const auto& child : children) {
            Poco::XML::AutoPtr<Poco::XML::Element> field = document->createElement(child.first);
            Poco::XML::AutoPtr<Poco::XML::Text> text = document->createTextNode(child.second);
            field->appendChild(text);
            element->appendChild(field);
        }
        root->appendChild(element);
    }
    doc.saveToStream(out, false);
}

std::string BookmarkList::toString() const {
    std::ostringstream out;
    save(out);
    return out.str();
}

} // namespace YEX
