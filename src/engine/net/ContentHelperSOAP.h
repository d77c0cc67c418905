// The typed client of the distribution service: one method per action of
// its web service. Every action raises what SOAPRequest::execute raises.
// Actions that return a request hand over the executed call with its
// resultName and itemName set; the caller reads its items with
// getResultEnum and deletes it.
#pragma once

#include "net/SOAPObject.h"

#include <Poco/Timestamp.h>
#include <Poco/Types.h>

#include <istream>
#include <map>
#include <string>
#include <vector>

namespace YEX {

// Declared by name only. Code that reads or deletes a returned object must include
// net/SOAPRequest.h or net/ShareInformation.h, because deleting an incomplete type can skip its
// destructor.
class SOAPRequest;
class ShareInformation;

// Used when a client is made with an empty URL.
extern const std::string ContentHelperSOAP_DefaultEndPoint;

// Keeps no answer between actions; the soap object is its sole member. Raw pointers that come
// back, SOAPRequest and ShareInformation alike, belong to the caller, while the other results are
// plain values that stay valid without the client.
class ContentHelperSOAP {
public:
    // One record of SyncCloudData, used in both directions: the same three fields are written for
    // local changes and filled from the answer.
    struct CloudData {
        std::string name;        // "ID"
        std::string content;     // "data"
        // Sent in whole seconds, so a time that makes the round trip can come back slightly
        // earlier than the local one.
        Poco::Timestamp modified; // "date"
    };

    // One entry in the list of AuthenticatePurchase. The fields are sent as they are; nothing here
    // checks the signature or demands that a field is filled.
    struct PurchaseAuthentification {
        std::string projectId; // "ProjectID"
        // Starts at 0 because a plain int would otherwise be undefined; an entry left untouched is
        // sent as "0".
        int licenseId = 0;     // "LicenseID"
        std::string vendorId;  // "VendorID"
        std::string signature; // "Signature"
    };

    // Handed to the soap object together with the end point when a client is made.
    static const std::string SOAP_NAMESPACE;

    // Content types ("eContentType").
    static const std::string ContentTypeUnknown;
    static const std::string ContentTypevellDVD;
    static const std::string ContentTypeSilverlight;
    static const std::string ContentTypeWebProject;
    static const std::string ContentTypeSoftware;
    static const std::string ContentTypeAudioCollection;
    static const std::string ContentTypePhysisch;
    static const std::string ContentTypevellPackage;
    static const std::string ContentTypeProjectCollection;
    static const std::string ContentTypevellDVD_HD;
    static const std::string ContentTypeSmartTV_Video;
    static const std::string ContentTypeSmartTV_Audio;
    static const std::string ContentTypeProjectBased;
    static const std::string ContentTypeeBook;
    static const std::string ContentTypeVR;
    // Store vendors ("vendorType").
    static const std::string VendorTypeiTunes;
    static const std::string VendorTypeGooglePlay;
    static const std::string VendorTypeWeb;
    // Server-described dialogs ("Dialog").
    static const std::string DialogRegister;
    static const std::string DialogRequestResetPassword;
    static const std::string DialogExecuteResetPassword;
    // Local upload types ("LocalUploadType", "FileType").
    static const std::string lutUnknown;
    static const std::string lutMovie;
    static const std::string lutTrailer;
    static const std::string lutSoftware;
    static const std::string lutMobileMovie;
    static const std::string lutMobileTrailer;
    static const std::string lutAudioCollection;
    static const std::string lutAudioCollectionPreview;
    static const std::string lutDVD;
    static const std::string lutVellPackage;
    static const std::string lutVellPackagePreview;
    static const std::string lutMovieHD;
    static const std::string lutMovieSmartTV;
    static const std::string lutAudioSmartTV;
    static const std::string lutMovieSmartTV_HD;
    static const std::string lutEPub;
    static const std::string lutMovieVR;
    // Licence type of a download ("LicenseType").
    static const std::string LicenseTypePlay;
    // Download report statuses ("Status" of ReportEx2).
    static const std::string ReportStatusUnknown;
    static const std::string ReportStatusCancel;
    static const std::string ReportStatusFailed;
    static const std::string ReportStatusComplete;
    static const std::string ReportStatusSpeed;
    // Share types ("shareType").
    static const std::string ShareNone;
    static const std::string ShareSocial;

    // Makes no call to the service by itself. Explicit, so that a string is not turned into a
    // client by accident.
    explicit ContentHelperSOAP(const std::string& url);
    ~ContentHelperSOAP();
    // A client cannot be copied; the tasks hold it in a std::unique_ptr, which gives it one clear
    // owner.
    ContentHelperSOAP(const ContentHelperSOAP&) = delete;
    ContentHelperSOAP& operator=(const ContentHelperSOAP&) = delete;

    // Returns the version text and overwrites serverTime once the call has succeeded.
    std::string CheckVersion(Poco::Timestamp& serverTime);
    void Login(const std::string& email, const std::string& password);
    // version is input and output: keep the returned value if the next call should continue from
    // it.
    SOAPRequest* GetContent(const std::vector<std::string>& contentTypes, int startIndex, int endIndex,
                            const Poco::Timestamp& newerThan, int pictureWidth, int pictureHeight, int& version);
    SOAPRequest* GetInvalidContent(const std::vector<std::string>& contentTypes, const Poco::Timestamp& newerThan);
    SOAPRequest* GetShopsEx(const std::string& vendorType);
    SOAPRequest* GetSubscriptions();
    // Returns a new object rather than a request, so there are no items to walk, but the caller
    // still has to delete it.
    ShareInformation* GetShareInformation(const std::string& shareType, Poco::UInt64 projectId,
                                          const std::string& serverXML, int rating);
    // Returns the URL; fileType is an output and its former content is not sent.
    std::string GetDownloadURL(Poco::UInt64 projectId, const std::string& localUploadType, int screenSize,
                               const std::string& serverXML, const std::string& licenseType, std::string& fileType);
    // downloadSize is limited to 32 bits and speed to an unsigned int, so larger values have to be
    // reduced by the caller.
    int ReportEx2(Poco::UInt64 projectId, const std::string& localUploadType, Poco::UInt32 downloadSize,
                  const std::string& machineName, const std::string& guid, const std::string& status,
                  const std::string& serverXML, unsigned speed, const std::string& url);
    void RegisterDevice(const std::string& machineName, const std::string& cloudType, const std::string& guid,
                        bool doRegister);
    // The three strings are outputs for the dialog's frame; the fields themselves are the items of
    // the returned request.
    SOAPRequest* GetDialogFields(const std::string& dialog, std::string& title, std::string& iconURL,
                                 std::string& buttonText);
    // False means that the service refused the code, with the reason in message. Do not treat it
    // like an exception, which leaves message unchanged.
    bool UnlockCode(const std::string& code, std::string& message, const std::string& pid);
    // changed may be empty, which makes the call a pure fetch. since is passed to the service, and
    // no filtering by date happens on this side.
    std::vector<CloudData> SyncCloudData(const std::vector<CloudData>& changed, const Poco::Timestamp& since);
    // attachment is borrowed, not owned: the caller opens it and closes it after the call. url is
    // filled from the answer beside the returned text.
    std::string SendSupportRequest(const std::string& email, const std::string& subject, const std::string& message,
                                   std::istream* attachment, const std::string& attachmentFileName, std::string& url);
    // Names are unique in the returned map; for a repeated name the last value counts.
    std::map<std::string, std::string> ActivateActionToken(const std::string& token);
    SOAPRequest* GetShopItems(const std::string& vendorType, int shopId, int categoryId, const std::string& projectId,
                              int startIndex, int maxCount, const std::string& searchQuery);
    // Returns the service's answer as text and leaves its meaning to the caller.
    std::string AuthenticatePurchase(const std::string& vendorType, int shopId,
                                     const std::vector<PurchaseAuthentification>& purchases);
    SOAPRequest* GetBlogArticles(int shopId, const Poco::Timestamp& since, int count);

    // Present for completeness; nothing calls them yet.
    std::string GetTagging(Poco::Int64 projectId);
    SOAPRequest* GetShops();
    void ReportEx(Poco::UInt64 projectId, const std::string& localUploadType, Poco::UInt32 downloadSize,
                  const std::string& machineName, const std::string& guid, const std::string& status,
                  const std::string& serverXML);
    void Hello(bool firstStart, const Poco::Timestamp& date, const std::string& previousVersion, std::string& message,
               std::string& url, std::string& pictureURL, std::string& messageType);
    void RemoveCloudData(const std::string& searchId);

    // Every action builds its request from this object, so it carries what the calls of one client
    // have in common. It is public, and a change made to it from outside concerns the actions that
    // follow.
    SOAPObject soap;

private:
    // Executes request and hands it over, or deletes it and rethrows.
    static SOAPRequest* executed(SOAPRequest* request, const std::string& resultName, const std::string& itemName);
};

} // namespace YEX
