// A disc or link meta file (".vlli"): XML with the root "MetaVellDVD" and
// one child element per key, read into a name/value collection whose names
// are compared without regard to letter case (insertion order kept, a key
// may occur more than once; look-ups give the first).
#pragma once

#include <Poco/Net/NameValueCollection.h>

#include <string>

namespace YEX {

class VellMetaFile : public Poco::Net::NameValueCollection {
public:
    static const std::string VELL_VERSION_REQUIRED; // "VersionNeeded"
    static const std::string VELL_ACTION;           // "Action"
    static const std::string VELL_DOWNLOAD_URL;     // "VellUrl"
    static const std::string VELL_CONTENT_ID;       // "ContentID"
    static const std::string VELL_FILENAME;         // "LocalFileName"
    static const std::string VELL_RETURN_URL;       // "ReturnUrl"
    static const std::string REPORT_DOWNLOAD_COMPLETE; // "DownloadComplete"
    static const std::string META_BASE_PATH;        // "MetaBasePath"
    static const std::string ACTION_DOWNLOAD;       // "download", also the action of a file without one
    static const std::string ACTION_SHOW;
    static const std::string ACTION_PLAY;
    static const std::string ACTION_IMPORT;
    static const std::string ACTION_STREAM;
    static const std::string ACTION_EXPORT;
    static const std::string ACTION_BURN;

    VellMetaFile();
    virtual ~VellMetaFile();

    // Reads the meta file at a local path and sets "MetaBasePath" to its
    // folder (with a trailing "/"). An http address (or "vltp", which
    // stands for it) is refused with "Unsupported URL scheme"; a file that
    // cannot be opened throws Poco's file exception.
    void loadUrl(const std::string& path);
    // Replaces the collection by the keys of the XML text. Another root
    // (or anything before the root but the declaration) throws
    // "Invalid VellMetaFile"; malformed XML the parser's exception.
    void loadData(const std::string& xml);

    // "Action", or "download" when there is none.
    const std::string& action() const;
    // The action equals the text, without regard to ASCII case.
    bool isAction(const std::string& action) const;
    // "VersionNeeded" in decimal ("," as thousands separator); 0 without
    // it; Poco::SyntaxException when it is no number.
    int requiredVersion() const;

    // Base64 as Poco writes it: "=" padding, CR LF after every 72 characters.
    static std::string encodeBase64(const std::string& bytes);
};

} // namespace YEX
