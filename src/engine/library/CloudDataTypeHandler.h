// One synchronised user-data value as the three columns of the library
// database: 0 the name, 1 the content, 2 the modified time in whole seconds
// since the epoch. A NULL column reads as the default record's field, so a
// vector of values binds and extracts as one row each.
#pragma once

#include "base/EpochSeconds.h"
#include "net/ContentHelperSOAP.h"

#include <Poco/Data/TypeHandler.h>

namespace Poco {
namespace Data {

template <>
class TypeHandler<YEX::ContentHelperSOAP::CloudData> {
public:
    typedef YEX::ContentHelperSOAP::CloudData CloudData;

    static std::size_t size() { return 3; }

    // The SQLite binder hands each value to the statement as it is bound,
    // so the seconds may live on this stack frame only.
    static void bind(std::size_t pos, const CloudData& obj, AbstractBinder::Ptr binder,
                     AbstractBinder::Direction dir) {
        const Poco::Int64 modified = YEX::toEpochSeconds(obj.modified);
        TypeHandler<std::string>::bind(pos++, obj.name, binder, dir);
        TypeHandler<std::string>::bind(pos++, obj.content, binder, dir);
        TypeHandler<Poco::Int64>::bind(pos++, modified, binder, dir);
    }

    static void prepare(std::size_t pos, const CloudData& obj, AbstractPreparator::Ptr preparator) {
        const Poco::Int64 anySeconds = 0;
        TypeHandler<std::string>::prepare(pos++, obj.name, preparator);
        TypeHandler<std::string>::prepare(pos++, obj.content, preparator);
        TypeHandler<Poco::Int64>::prepare(pos++, anySeconds, preparator);
    }

    static void extract(std::size_t pos, CloudData& obj, const CloudData& defVal, AbstractExtractor::Ptr extractor) {
        CloudData row(defVal);
        Poco::Int64 modified = 0;
        TypeHandler<std::string>::extract(pos++, row.name, defVal.name, extractor);
        TypeHandler<std::string>::extract(pos++, row.content, defVal.content, extractor);
        TypeHandler<Poco::Int64>::extract(pos++, modified, YEX::toEpochSeconds(defVal.modified), extractor);
        row.modified = YEX::fromEpochSeconds(modified);
        obj = row;
    }

private:
    TypeHandler() = delete;
};

} // namespace Data
} // namespace Poco
