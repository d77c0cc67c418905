// The check on the worker: the update information, the version comparison,
// the package download into a private folder and its signature check.
#include "softwareupdate/SUPackageSignature.h"
#include "softwareupdate/SUUpdateChecker.h"

#include "base/LicenseVersion.h"
#include "base/URI.h"
#include "base/XMLDoc.h"
#include "net/WebRequestPoco.h"

#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/MessageHeader.h>
#include <Poco/Path.h>
#include <Poco/String.h>

#include <wx/config.h>
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Also the step at which a cancel is noticed and progress is reported.
const std::size_t DOWNLOAD_BLOCK = 65536;

// The channel goes right after the first "Component=": Component=Player
// asks for Component=_BETA_Player on the channel "beta".
std::string withReleaseChannel(const std::string& url, const std::string& channel) {
    static const std::string marker = "Component=";
    const std::size_t at = url.find(marker);
    if (channel.empty() || at == std::string::npos) {
        return url;
    }
    std::string result = url;
    // For "x?Component=Player" the marker is found at 2 and is 10 characters long, so the channel
    // goes in at 12.
    result.insert(at + marker.size(), "_" + Poco::toUpper(channel) + "_");
    return result;
}

// The last component of a name that may carry folders of either kind.
std::string lastComponent(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    // Either slash counts: "a/b\c.pkg" gives "c.pkg". A name that ends in a slash gives "", which
    // Prepare refuses.
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The name the package asks for: Content-Disposition's "filename", else the
// last segment of the URI's path.
std::string packageFileName(const Poco::Net::HTTPResponse& response, const Poco::URI& uri) {
    if (response.has("Content-disposition")) {
        std::string disposition;
        Poco::Net::NameValueCollection parameters;
        Poco::Net::MessageHeader::splitParameters(response.get("Content-disposition"), disposition, parameters);
        if (parameters.has("filename")) {
            // An empty "filename" is returned as it is, without falling back to the URI.
            return lastComponent(parameters.get("filename"));
        }
    }
    std::vector<std::string> segments;
    uri.getPathSegments(segments);
    return segments.empty() ? std::string() : lastComponent(segments.back());
}

// A fresh folder that only this user can enter, with a trailing separator;
// empty when none could be made.
std::string makeDownloadFolder() {
    std::string pattern = Poco::Path::temp() + "YEXXXXXXX";
    // mkdtemp overwrites the last six X in place, so it needs a writable buffer that ends in a
    // null character.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        wxLogDebug("Software Update: no download folder: %s", std::strerror(errno));
        return std::string();
    }
    return std::string(name.data()) + "/";
}

// A new empty file with a unique name in the folder; empty when none.
std::string makeTemporaryFile(const std::string& folder) {
    std::string pattern = folder + "download-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        return std::string();
    }
    // mkstemp has created the file, which reserves the name; Prepare opens it again by that name.
    close(fd);
    return std::string(name.data());
}

} // namespace

// Runs on the worker. Each early return leaves a final status behind; exceptions from the requests
// or the parsing are turned into SU_UPDATE_ERROR by Entry.
void SUUpdateChecker::Prepare() {
    const std::string infoURL = m_settings->Get("InfoURL").utf8_string();
    if (infoURL.empty()) {
        SetStatus(SU_UPDATE_ERROR, "InfoURL not specified", -1);
        return;
    }
    YEX::WebRequestPoco infoRequest(YEX::URI(withReleaseChannel(infoURL, m_releaseChannel.utf8_string())));
    YEX::XMLDoc info(infoRequest.receive());
    // Information without a format version counts as version 1.
    const int formatVersion = info.getInt("/SoftwareUpdate/FormatVersion", 1);
    if (formatVersion >= 2) {
        SetStatus(SU_UPDATE_ERROR, wxString::Format(_("Software update version %d unsupported"), formatVersion), -1);
        return;
    }
    const std::string latestVersion = info.get("/SoftwareUpdate/AppVersion");
    // Queued before the comparison and the download: once the information is read the interval
    // starts anew, even if the download fails later. A failed request does not reach this line.
    CallAfter(&SUUpdateChecker::RecordCheck);

    if (!m_force) {
        const YEX::LicenseVersion installed(m_installedVersion.utf8_string());
        const YEX::LicenseVersion latest(latestVersion);
        Poco::UInt16 installedParts[4];
        Poco::UInt16 latestParts[4];
        installed.toBinary(installedParts);
        latest.toBinary(latestParts);
        // An equal version is up to date as well; only an older installed one goes on to the
        // download.
        if (YEX::LicenseVersion::compareVersions(installedParts, latestParts) >= 0) {
            SetStatus(SU_UPDATE_UP_TO_DATE, wxString(), -1);
            return;
        }
    }

    // Relative to the information as it was finally fetched.
    Poco::URI packageURI(infoRequest.uri);
    // With the information at /updates/info.xml, "app.pkg" becomes /updates/app.pkg; an absolute
    // URL replaces the whole address.
    packageURI.resolve(info.get("/SoftwareUpdate/DownloadURL"));
    YEX::WebRequestPoco packageRequest{YEX::URI(packageURI.toString())};
    Poco::Net::HTTPResponse response;
    std::istream& body = packageRequest.receive(response);
    // The loop below reads exactly this many bytes and computes the percentage from it, so a
    // response without a length cannot be handled.
    if (!response.hasContentLength()) {
        SetStatus(SU_UPDATE_ERROR, _("Content length unknown"), -1);
        return;
    }

    const std::string folder = makeDownloadFolder();
    if (folder.empty()) {
        SetStatus(SU_UPDATE_ERROR, wxString(), -1);
        return;
    }
    m_downloadFolder = wxString::FromUTF8(folder);
    const std::string temporary = makeTemporaryFile(folder);
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (temporary.empty() || !out) {
        SetStatus(SU_UPDATE_ERROR, "Could not create update file", -1);
        return;
    }

    SetStatus(SU_UPDATE_DOWNLOADING, wxString(), 0);
    const Poco::Int64 total = response.getContentLength64();
    std::vector<char> buffer(DOWNLOAD_BLOCK);
    Poco::Int64 received = 0;
    while (received < total) {
        // The last block is cut to what remains: 150,000 bytes arrive as 65,536, 65,536 and
        // 18,928, reported as 44, 87 and 100 percent. A length of 0 skips the loop and with it the
        // division.
        const std::size_t n =
            static_cast<std::size_t>(std::min<Poco::Int64>(static_cast<Poco::Int64>(DOWNLOAD_BLOCK), total - received));
        body.read(buffer.data(), static_cast<std::streamsize>(n));
        // A connection that ends early gives a short read, so a truncated package stops here.
        if (!body || body.gcount() != static_cast<std::streamsize>(n)) {
            SetStatus(SU_UPDATE_ERROR, "HTTP read error", -1);
            return;
        }
        // Tested after the read, so a cancel takes effect once the current block has arrived.
        if (m_cancel) {
            SetStatus(SU_UPDATE_CANCELLED, wxString(), -1);
            return;
        }
        out.write(buffer.data(), static_cast<std::streamsize>(n));
        if (!out) {
            SetStatus(SU_UPDATE_ERROR, "Could not write update file", -1);
            return;
        }
        received += static_cast<Poco::Int64>(n);
        // Small steps that round to the same percentage send no further events, since SetStatus
        // compares with the stored value.
        SetStatus(SU_UPDATE_DOWNLOADING, wxString(),
                  static_cast<int>(std::lround(static_cast<double>(received) * 100.0 / static_cast<double>(total))));
    }
    SetStatus(SU_UPDATE_DOWNLOADING, wxString(), 100);
    // Closing writes out what is still buffered, so a full disk may show only now; the stream is
    // tested again before the file gets its final name.
    out.close();
    if (!out) {
        SetStatus(SU_UPDATE_ERROR, "Could not write update file", -1);
        return;
    }

    // Only a plain name inside the download folder: never "." or "..".
    const std::string name = packageFileName(response, packageRequest.uri);
    const std::string packagePath = folder + name;
    // The rename comes last in the condition and runs only for an accepted name. Both names lie in
    // the same folder, so no data is copied.
    if (name.empty() || name == "." || name == ".." || std::rename(temporary.c_str(), packagePath.c_str()) != 0) {
        SetStatus(SU_UPDATE_ERROR, "Could not rename update file", -1);
        return;
    }
    m_packagePath = wxString::FromUTF8(packagePath);
    if (!IsSupportedPackageType(m_packagePath)) {
        SetStatus(SU_UPDATE_ERROR, _("Unsupported update package"), -1);
        return;
    }
    const std::string signature = info.get("/SoftwareUpdate/Signature");
    if (signature.empty()) {
        SetStatus(SU_UPDATE_ERROR, _("Update signature could not be verified"), -1);
        return;
    }
    if (!VerifyPackage(m_packagePath, signature)) {
        return;
    }
    // Kept only after the check succeeded: RunInstallation skips its own check when a signature is
    // present. It is stored before SU_UPDATE_READY, because from that status on Install may start
    // the next worker.
    m_packageSignature = signature;
    SetStatus(SU_UPDATE_READY, wxString(), -1);
}

void SUUpdateChecker::RecordCheck() {
    // Check parses this value with the same 'T' separator; the two have to change together.
    wxConfigBase::Get()->Write("UpdateLastCheck", wxDateTime::Now().FormatISOCombined('T'));
    wxConfigBase::Get()->Flush();
}

// Called on the worker by Prepare and, for a package without a stored signature, by
// RunInstallation. On success the status stays at SU_UPDATE_VERIFYING and the caller moves it on.
bool SUUpdateChecker::VerifyPackage(const wxString& packagePath, const std::string& signature) {
    const std::string key = m_settings->Get("Key").utf8_string();
    if (key.empty()) {
        SetStatus(SU_UPDATE_ERROR, _("Update signature could not be verified"), -1);
        return false;
    }
    SetStatus(SU_UPDATE_VERIFYING, wxString(), -1);
    std::string sha1;
    // The digest is handed back for the log line only; the result rests on valid.
    const bool valid = SUPackageSignature::verify(key, signature, packagePath.utf8_string(), &sha1);
    wxLogDebug("Signature: %s SHA1: %s", wxString::FromUTF8(signature), wxString::FromUTF8(sha1));
    if (!valid) {
        SetStatus(SU_UPDATE_ERROR, _("Update signature could not be verified"), -1);
    }
    return valid;
}

bool SUUpdateChecker::IsSupportedPackageType(const wxString& path) {
    // Only the last extension counts: "a.PKG" is accepted, "a.pkg.zip" is not. The content is not
    // looked at.
    return wxFileName(path).GetExt().IsSameAs("pkg", false);
}
