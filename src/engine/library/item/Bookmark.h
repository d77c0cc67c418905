// A place in an item: a reader bookmark, or where playback or reading
// stopped. A value type; copies share the data buffer.
#pragma once

#include <Poco/Data/LOB.h>
#include <Poco/Data/TypeHandler.h>

#include <string>

namespace YEX {

class Bookmark {
public:
    // Empty title, position 0, chapter 0, empty data.
    Bookmark() = default;
    Bookmark(int position, int chapter);
    // An empty bookmark filled from the query of a URL (parseURL).
    explicit Bookmark(const std::string& url);

    // Reads the form fields "bookmark_title" ("null" means none),
    // "bookmark_data" and "bookmark_position" of the URL's query; the
    // chapter stays as it is. A position that is no number leaves it.
    void parseURL(const std::string& url);

    const std::string& getTitle() const { return title; }
    int getPosition() const { return position; }
    int getChapter() const { return chapter; }
    std::string getDataString() const;
    void setData(const std::string& bytes) { data = Poco::Data::CLOB(bytes); }

    std::string title;
    int position = 0;
    int chapter = 0;
    Poco::Data::CLOB data;
};

} // namespace YEX

namespace Poco {
namespace Data {

// A bookmark as three columns: position, chapter, data. The title has no
// column; a NULL column reads as the default bookmark's field.
template <>
class TypeHandler<YEX::Bookmark> {
public:
    static std::size_t size() { return 3; }

    static void bind(std::size_t pos, const YEX::Bookmark& obj, AbstractBinder::Ptr binder,
                     AbstractBinder::Direction dir) {
        TypeHandler<int>::bind(pos++, obj.position, binder, dir);
        TypeHandler<int>::bind(pos++, obj.chapter, binder, dir);
        TypeHandler<CLOB>::bind(pos++, obj.data, binder, dir);
    }

    static void prepare(std::size_t pos, const YEX::Bookmark& obj, AbstractPreparator::Ptr preparator) {
        TypeHandler<int>::prepare(pos++, obj.position, preparator);
        TypeHandler<int>::prepare(pos++, obj.chapter, preparator);
        TypeHandler<CLOB>::prepare(pos++, obj.data, preparator);
    }

    static void extract(std::size_t pos, YEX::Bookmark& obj, const YEX::Bookmark& defVal,
                        AbstractExtractor::Ptr extractor) {
        int position = 0;
        int chapter = 0;
        CLOB data;
        TypeHandler<int>::extract(pos++, position, defVal.position, extractor);
        TypeHandler<int>::extract(pos++, chapter, defVal.chapter, extractor);
        TypeHandler<CLOB>::extract(pos++, data, defVal.data, extractor);
        obj.position = position;
        obj.chapter = chapter;
        obj.data = data;
    }

private:
    TypeHandler() = delete;
};

} // namespace Data
} // namespace Poco
