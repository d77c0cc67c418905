// Answers one request of the playback server: finds the published set the
// path belongs to, decides by the item's content type where the bytes come
// from (a movie's MP4 data, the remuxed stream, an audio chapter, a package
// or EPUB entry, a file held in memory), answers byte ranges with 206 and
// "Content-Range", and copies the data in 16 KiB chunks: bytes stored in
// a package on disk are sent from the set's open file by the kernel, other
// sources are read into a buffer and sent a chunk at a time.
//
// Only requests addressed to the server's own authority ("Host:
// 127.0.0.1:5359") are answered; any other Host, which is what a web page
// reaching the port through a rebound DNS name sends, gets 403; so does a
// request for the reader files without the set's reader token, and a
// write of the resume file that a browser sends for a page of another site
// (an Origin other than the server's, or Sec-Fetch-Site cross-site or
// same-site). The answers of a set with a content security policy carry it.
#pragma once

#include "playback/PlaybackHTTPServerParams.h"
#include "playback/PlaybackResponseBody.h"
#include "playback/PublishedParamsList.h"

#include <Poco/Mutex.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/SharedPtr.h>
#include <Poco/Types.h>

#include <istream>
#include <ostream>
#include <string>

namespace Poco {
namespace Net {
class HTTPServerRequest;
class HTTPServerResponse;
} // namespace Net
} // namespace Poco

namespace YEX {

class PlaybackRequestHandler : public Poco::Net::HTTPRequestHandler {
public:
    static const std::size_t CHUNK_SIZE = 16384;

    explicit PlaybackRequestHandler(const Poco::SharedPtr<PublishedParamsList>& published);
    ~PlaybackRequestHandler() override;

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;

    // The MIME type of an extension, compared byte for byte; "text/plain"
    // for any the table lacks.
    static std::string getMimeType(const std::string& extension);

    // Status, "text/plain; charset=utf-8", and three lines: "Error", the
    // status with its reason, "Url: " with the request URI as received.
    static void sendErrorResponse(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                                  Poco::Net::HTTPResponse::HTTPStatus status);

    // A reason phrase made of an error's text: line breaks (which would
    // end the status line and start a header of the client's choosing)
    // and other control characters become spaces.
    static std::string reasonFromText(const std::string& text);
    // Whether a request target's path and query decode (a bad escape such
    // as "%zz" does not): such a request is answered 400.
    static bool targetDecodes(const std::string& target);

    // Copies count bytes from position in the input to the output, one
    // chunk at a time, each seek and read under the mutex (when given) and
    // every write outside it; position advances by what was copied. Stops
    // with false when the output has failed (the client went away), the
    // server is stopping, or the input ends before the count.
    bool copyStreamData(std::istream& in, PlaybackResponseBody& out, Poco::Int64& position, Poco::Mutex* mutex,
                        Poco::Int64 count) const;

private:
    void answer(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    // Entry streams: stored ones seek to the first byte, deflated ones are
    // read up to it and discarded.
    bool copyEntryData(std::istream& entry, bool seekable, PlaybackResponseBody& out, Poco::Int64 first,
                       Poco::Int64 count) const;
    // count bytes of the stored file from offset, sent by the kernel in
    // chunks, each after a look at whether the server still runs.
    bool sendStoredData(const QeraPlatform::File& file, PlaybackResponseBody& out, Poco::Int64 offset,
                        Poco::Int64 count) const;
    // The stream is null when the set has a stored file to send from.
    void handleVideoRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                            bool withBody, const PlaybackHTTPServerParams& params, std::istream* stream,
                            Poco::Int64 first, Poco::Int64 end) const;
    void handleEntryRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                            bool withBody, const PlaybackHTTPServerParams& params, const ZipArchiveFile& entry,
                            bool plainZip, Poco::Int64 first, Poco::Int64 end) const;

    Poco::SharedPtr<PublishedParamsList> _published;
};

} // namespace YEX
