#include "playback/PlaybackHTTPServerParams.h"

#include <Poco/Exception.h>
#include <Poco/NumberFormatter.h>
#include <Poco/UUIDGenerator.h>

namespace YEX {

const std::string PlaybackHTTPServerParams::SERVER_HOST = "127.0.0.1";
const unsigned short PlaybackHTTPServerParams::SERVER_PORT = 5359;

PlaybackHTTPServerParams::PlaybackHTTPServerParams(ContentItem* item, ContentItemDataAccessType accessType)
    : _item(item),
      _contentType(item != nullptr ? item->getContentType() : ContentItem::CT_UNKNOWN),
      _accessType(accessType) {
    setRequestId(Poco::UUIDGenerator::defaultGenerator().createRandom().toString());
}

PlaybackHTTPServerParams::~PlaybackHTTPServerParams() = default;

void PlaybackHTTPServerParams::setRequestId(const std::string& id) {
    _requestId = id;
    _baseURL = "http://" + SERVER_HOST + ":" + Poco::NumberFormatter::format(SERVER_PORT) + "/" + id;
    switch (_contentType) {
    case ContentItem::CT_AUDIO_COLLECTION:
        _playURL = _baseURL + "/play.mp3";
        break;
    case ContentItem::CT_PACKAGE:
    case ContentItem::CT_EPUB:
        _playURL = _baseURL + "/";
        break;
    case ContentItem::CT_DVD:
        _playURL = _baseURL + (_accessType == CIDAT_REMUX ? "/play.mov" : "/play.velldvd");
        break;
    default:
        _playURL = _baseURL + "/play.mov";
        break;
    }
}

void PlaybackHTTPServerParams::initFileInformation() {
    throw Poco::NotImplementedException("Preparing an item for the playback server is not there yet");
}

void PlaybackHTTPServerParams::initPackageFileInformation() {
    throw Poco::NotImplementedException("Preparing a package for the playback server is not there yet");
}

} // namespace YEX
