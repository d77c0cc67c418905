/*
 * Turns calls with C++ types into SOAP requests and the answers back into values. An action builds
 * a SOAPRequest from the shared soap object, adds its parameters, executes it and then reads the
 * answer. Short answers are copied into return values and reference parameters, and the request
 * dies with the method; lists go through executed(), which hands the live request to the caller.
 * No action catches anything, so an exception from execute() leaves the reference outputs as they
 * were.
 */
#include "net/ContentHelperSOAP.h"

#include "base/SimpleXMLDoc.h"
#include "base/XMLDoc.h"
#include "net/ShareInformation.h"
#include "net/SOAPRequest.h"

#include <Poco/DateTimeFormatter.h>

#include <memory>

namespace YEX {

// These strings are built during static initialisation. A global object in another source file
// must not create a client in its constructor, because the order between source files is not fixed
// and the strings may not exist yet.
const std::string ContentHelperSOAP_DefaultEndPoint = "https://service.qera-player.example/MobileHelper.asmx";
const std::string ContentHelperSOAP::SOAP_NAMESPACE = "http://services.qera-player.example/";

// The texts go to the service as they stand, so spelling and case matter. Each is the constant's
// name without its prefix, except ContentTypeVR, whose text is "vellDVD_VR".
const std::string ContentHelperSOAP::ContentTypeUnknown = "Unknown";
const std::string ContentHelperSOAP::ContentTypevellDVD = "vellDVD";
const std::string ContentHelperSOAP::ContentTypeSilverlight = "Silverlight";
const std::string ContentHelperSOAP::ContentTypeWebProject = "WebProject";
const std::string ContentHelperSOAP::ContentTypeSoftware = "Software";
const std::string ContentHelperSOAP::ContentTypeAudioCollection = "AudioCollection";
const std::string ContentHelperSOAP::ContentTypePhysisch = "Physisch";
const std::string ContentHelperSOAP::ContentTypevellPackage = "vellPackage";
const std::string ContentHelperSOAP::ContentTypeProjectCollection = "ProjectCollection";
const std::string ContentHelperSOAP::ContentTypevellDVD_HD = "vellDVD_HD";
const std::string ContentHelperSOAP::ContentTypeSmartTV_Video = "SmartTV_Video";
const std::string ContentHelperSOAP::ContentTypeSmartTV_Audio = "SmartTV_Audio";
const std::string ContentHelperSOAP::ContentTypeProjectBased = "ProjectBased";
const std::string ContentHelperSOAP::ContentTypeeBook = "eBook";
const std::string ContentHelperSOAP::ContentTypeVR = "vellDVD_VR";
const std::string ContentHelperSOAP::VendorTypeiTunes = "iTunes";
const std::string ContentHelperSOAP::VendorTypeGooglePlay = "GooglePlay";
const std::string ContentHelperSOAP::VendorTypeWeb = "Web";
// ContentPrepareDialogTask compares its dialog id with the two reset texts to choose an anonymous
// sign-in, so an id must match them exactly.
const std::string ContentHelperSOAP::DialogRegister = "Register";
const std::string ContentHelperSOAP::DialogRequestResetPassword = "RequestResetPassword";
const std::string ContentHelperSOAP::DialogExecuteResetPassword = "ExecuteResetPassword";
// Unlike the content types, these texts keep the prefix: the value equals the constant's name.
const std::string ContentHelperSOAP::lutUnknown = "lutUnknown";
const std::string ContentHelperSOAP::lutMovie = "lutMovie";
const std::string ContentHelperSOAP::lutTrailer = "lutTrailer";
const std::string ContentHelperSOAP::lutSoftware = "lutSoftware";
const std::string ContentHelperSOAP::lutMobileMovie = "lutMobileMovie";
const std::string ContentHelperSOAP::lutMobileTrailer = "lutMobileTrailer";
const std::string ContentHelperSOAP::lutAudioCollection = "lutAudioCollection";
const std::string ContentHelperSOAP::lutAudioCollectionPreview = "lutAudioCollectionPreview";
const std::string ContentHelperSOAP::lutDVD = "lutDVD";
const std::string ContentHelperSOAP::lutVellPackage = "lutVellPackage";
const std::string ContentHelperSOAP::lutVellPackagePreview = "lutVellPackagePreview";
const std::string ContentHelperSOAP::lutMovieHD = "lutMovieHD";
const std::string ContentHelperSOAP::lutMovieSmartTV = "lutMovieSmartTV";
const std::string ContentHelperSOAP::lutAudioSmartTV = "lutAudioSmartTV";
const std::string ContentHelperSOAP::lutMovieSmartTV_HD = "lutMovieSmartTV_HD";
const std::string ContentHelperSOAP::lutEPub = "lutEPub";
const std::string ContentHelperSOAP::lutMovieVR = "lutMovieVR";
const std::string ContentHelperSOAP::LicenseTypePlay = "Play";
// Same text as ContentTypeUnknown, but for a different parameter; the two are kept apart so that
// one can change without the other.
const std::string ContentHelperSOAP::ReportStatusUnknown = "Unknown";
const std::string ContentHelperSOAP::ReportStatusCancel = "Cancel";
const std::string ContentHelperSOAP::ReportStatusFailed = "Failed";
const std::string ContentHelperSOAP::ReportStatusComplete = "Complete";
const std::string ContentHelperSOAP::ReportStatusSpeed = "Speed";
// The share types keep their "Share" prefix in the text, while the report statuses above drop
// theirs.
const std::string ContentHelperSOAP::ShareNone = "ShareNone";
const std::string ContentHelperSOAP::ShareSocial = "ShareSocial";

namespace {

// Formats in UTC with whole seconds, so fractions are lost. Poco writes %z as "Z" for UTC: the
// timestamp 0 becomes "1970-01-01T00:00:00Z".
std::string isoDate(const Poco::Timestamp& t) { return Poco::DateTimeFormatter::format(t, "%Y-%m-%dT%H:%M:%S%z"); }

} // namespace

// An empty URL selects the default end point; any other text is used unchecked. The namespace is
// the same in both cases.
ContentHelperSOAP::ContentHelperSOAP(const std::string& url)
    : soap(url.empty() ? ContentHelperSOAP_DefaultEndPoint : url, SOAP_NAMESPACE) {}

ContentHelperSOAP::~ContentHelperSOAP() = default;

// Common end of the actions that return a list. It takes ownership of request on entry, so a
// caller must not touch its old pointer afterwards and continues with the returned one, which is
// the same object.
SOAPRequest* ContentHelperSOAP::executed(SOAPRequest* request, const std::string& resultName,
                                         const std::string& itemName) {
    // If execute() throws, this owner deletes the request while the exception passes on to the
    // caller.
    std::unique_ptr<SOAPRequest> owned(request);
    owned->execute();
    // Both names steer how the answer is read, not what is sent, so they can be set after the
    // call. An empty resultName keeps the request's own default, while itemName is replaced in any
    // case.
    if (!resultName.empty())
        owned->resultName = resultName;
    owned->itemName = itemName;
    return owned.release();
}

std::string ContentHelperSOAP::CheckVersion(Poco::Timestamp& serverTime) {
    SOAPRequest request(soap, "CheckVersion");
    request.execute();
    // The time is a member that is read after execute(), separate from the version text that
    // result() returns.
    serverTime = request.serverTime;
    return request.result();
}

// There is no return value: a caller learns of a failed sign-in through an exception or not at
// all.
void ContentHelperSOAP::Login(const std::string& email, const std::string& password) {
    SOAPRequest request(soap, "Login");
    request.addParam("sEMail", email);
    request.addParam("sPassword", password);
    request.execute();
}

// The version travels both ways: the caller's value is sent and then replaced by the one in the
// answer. If the call throws, the caller keeps its old value.
SOAPRequest* ContentHelperSOAP::GetContent(const std::vector<std::string>& contentTypes, int startIndex, int endIndex,
                                           const Poco::Timestamp& newerThan, int pictureWidth, int pictureHeight,
                                           int& version) {
    // Held by a smart pointer because work remains after the call: should reading the version
    // throw, the request is still deleted.
    std::unique_ptr<SOAPRequest> request(new SOAPRequest(soap, "GetContent"));
    request->addParam("ContentTypes", "eContentType", contentTypes);
    request->addParam("iStartIndex", startIndex);
    request->addParam("iEndIndex", endIndex);
    // Parameter names are part of the service's interface and are sent with exactly this spelling.
    request->addParam("dtNewerThen", newerThan);
    request->addParam("iPicWidth", pictureWidth);
    request->addParam("iPicHeight", pictureHeight);
    request->addParam("iVersion", version);
    // release() gives the request up before executed() takes it over. If executed() throws, this
    // pointer is already empty and nothing is deleted twice.
    request.reset(executed(request.release(), "Content", "MyContent"));
    version = request->getParamInt("iVersion");
    return request.release();
}

// Uses the same result and item names as GetContent, so a caller can walk both answers in the same
// way.
SOAPRequest* ContentHelperSOAP::GetInvalidContent(const std::vector<std::string>& contentTypes,
                                                  const Poco::Timestamp& newerThan) {
    auto* request = new SOAPRequest(soap, "GetInvalidContent");
    request->addParam("ContentTypes", "eContentType", contentTypes);
    request->addParam("dtNewerThen", newerThan);
    return executed(request, "Content", "MyContent");
}

SOAPRequest* ContentHelperSOAP::GetShopsEx(const std::string& vendorType) {
    auto* request = new SOAPRequest(soap, "GetShopsEx");
    request->addParam("vendorType", vendorType);
    return executed(request, "Shops", "stShops");
}

SOAPRequest* ContentHelperSOAP::GetSubscriptions() {
    return executed(new SOAPRequest(soap, "GetSubscriptions"), "Subscription", "stSubscription");
}

// Copies five texts out of the answer into a new object, which the caller must delete. The request
// itself is local and ends here.
ShareInformation* ContentHelperSOAP::GetShareInformation(const std::string& shareType, Poco::UInt64 projectId,
                                                         const std::string& serverXML, int rating) {
    SOAPRequest request(soap, "GetShareInformation");
    request.addParam("shareType", shareType);
    request.addParam("iProjectID", projectId);
    request.addParam("sServerXML", serverXML);
    request.addParam("iRating", rating);
    request.execute();
    // The slash steps from the result element down to a child, as this answer is a structure and
    // not a single text.
    std::string url = request.getParam("GetShareInformationResult/URL");
    std::string imageURL = request.getParam("GetShareInformationResult/ImageURL");
    std::string defaultText = request.getParam("GetShareInformationResult/DefaultText");
    std::string defaultSubject = request.getParam("GetShareInformationResult/DefaultSubject");
    std::string postURL = request.getParam("GetShareInformationResult/PostURL");
    return new ShareInformation(url, imageURL, defaultText, defaultSubject, postURL);
}

// The answer has two parts: the URL is the result proper, and the file type comes from a parameter
// beside it.
std::string ContentHelperSOAP::GetDownloadURL(Poco::UInt64 projectId, const std::string& localUploadType,
                                              int screenSize, const std::string& serverXML,
                                              const std::string& licenseType, std::string& fileType) {
    SOAPRequest request(soap, "GetDownloadURL");
    request.addParam("iProjectID", projectId);
    request.addParam("LocalUploadType", localUploadType);
    request.addParam("iScreenSize", screenSize);
    request.addParam("sServerXML", serverXML);
    request.addParam("LicenseType", licenseType);
    request.execute();
    fileType = request.getParam("FileType");
    return request.result();
}

// The size is a 32-bit number. A caller with a larger one must deal with it beforehand, because
// the conversion keeps the low 32 bits: 4294967296 bytes would be reported as 0.
int ContentHelperSOAP::ReportEx2(Poco::UInt64 projectId, const std::string& localUploadType, Poco::UInt32 downloadSize,
                                 const std::string& machineName, const std::string& guid, const std::string& status,
                                 const std::string& serverXML, unsigned speed, const std::string& url) {
    SOAPRequest request(soap, "ReportEx2");
    request.addParam("iProjectID", projectId);
    request.addParam("LocalUploadType", localUploadType);
    request.addParam("lDownloadSize", static_cast<unsigned>(downloadSize));
    request.addParam("sMachineName", machineName);
    request.addParam("sGUID", guid);
    request.addParam("Status", status);
    request.addParam("sServerXML", serverXML);
    request.addParam("lSpeed", speed);
    request.addParam("sURL", url);
    request.execute();
    return request.resultInt();
}

// One action serves both directions: doRegister tells the service whether to add or to remove the
// device.
void ContentHelperSOAP::RegisterDevice(const std::string& machineName, const std::string& cloudType,
                                       const std::string& guid, bool doRegister) {
    SOAPRequest request(soap, "RegisterDevice");
    request.addParam("sMachineName", machineName);
    request.addParam("CloudType", cloudType);
    request.addParam("sGUID", guid);
    request.addParamBool("Register", doRegister);
    request.execute();
}

SOAPRequest* ContentHelperSOAP::GetDialogFields(const std::string& dialog, std::string& title, std::string& iconURL,
                                                std::string& buttonText) {
    auto* request = new SOAPRequest(soap, "GetDialogFields");
    request->addParam("Dialog", dialog);
    // From here on the pointer is the one that executed() returned. The three texts describe the
    // dialog as a whole and are read beside the item list, which the caller walks itself.
    request = executed(request, "FieldItem", "clsFieldItem");
    title = request->getParam("sTitle");
    iconURL = request->getParam("sIconURL");
    buttonText = request->getParam("sButtonText");
    return request;
}

bool ContentHelperSOAP::UnlockCode(const std::string& code, std::string& message, const std::string& pid) {
    SOAPRequest request(soap, "UnlockCode");
    request.addParam("sCode", code);
    request.addParam("PID", pid);
    request.execute();
    // The message is filled for both outcomes. A refused code is a normal answer that returns
    // false, and ContentRedeemCodeTask turns it into its own result; exceptions remain for calls
    // that failed.
    message = request.getParam("sMessage");
    return request.resultBool();
}

// Sends the local changes and fetches the service's records in one call. With no changes the data
// node is still sent, just without records, and the call only fetches.
std::vector<ContentHelperSOAP::CloudData> ContentHelperSOAP::SyncCloudData(const std::vector<CloudData>& changed,
                                                                           const Poco::Timestamp& since) {
    SOAPRequest request(soap, "SyncCloudData");
    Poco::XML::AutoPtr<Poco::XML::Element> data = request.addParamNode("data");
    for (const auto& value : changed) {
        // createElement returns a node that the caller owns. The AutoPtr gives up that reference
        // at the end of the pass, and appendChild has by then taken one for the tree.
        Poco::XML::AutoPtr<Poco::XML::Element> record = request.document->createElement("CloudData");
        data->appendChild(record);
        setChildNodeValue(record, "ID", value.name);
        setChildNodeValue(record, "data", value.content);
        setChildNodeValue(record, "date", isoDate(value.modified));
    }
    request.addParam("since", since);
    request.execute();
    // The result name stays at its default here; the item name alone tells getResultEnum which
    // elements to walk.
    request.itemName = "CloudData";
    std::vector<CloudData> values;
    // Values are copied out one by one because the request, and the answer with it, ends with this
    // method. No items give an empty vector.
    for (XMLEnum items = request.getResultEnum(); !items.done(); items.next())
        values.push_back(CloudData{items.get("ID"), items.get("data"), items.getTimestamp("date")});
    return values;
}

std::string ContentHelperSOAP::SendSupportRequest(const std::string& email, const std::string& subject,
                                                  const std::string& message, std::istream* attachment,
                                                  const std::string& attachmentFileName, std::string& url) {
    SOAPRequest request(soap, "SendSupportRequest");
    request.addParam("sEMail", email);
    request.addParam("sSubject", subject);
    request.addParam("sMessage", message);
    // The stream must stay open and readable until this method returns. ContentSupportRequestTask
    // passes null together with an empty file name when there is no report.
    request.addParamBase64("Attachment", attachment);
    request.addParam("sAttachmentFilename", attachmentFileName);
    request.execute();
    url = request.getParam("sURL");
    return request.result();
}

std::map<std::string, std::string> ContentHelperSOAP::ActivateActionToken(const std::string& token) {
    SOAPRequest request(soap, "ActivateActionToken");
    request.addParam("sActionToken", token);
    request.execute();
    request.itemName = "NameValue";
    std::map<std::string, std::string> values;
    // Assignment through the index lets a repeated name overwrite the earlier one: "a" with 1 and
    // then "a" with 2 leaves 2. The map also sorts by name, so the order of the answer is lost.
    for (XMLEnum items = request.getResultEnum(); !items.done(); items.next())
        values[items.get("Name")] = items.get("Value");
    return values;
}

// Pages by start and maximum count, unlike GetContent, which takes a start and an end index. The
// two must not be mixed up when a caller computes the next page.
SOAPRequest* ContentHelperSOAP::GetShopItems(const std::string& vendorType, int shopId, int categoryId,
                                             const std::string& projectId, int startIndex, int maxCount,
                                             const std::string& searchQuery) {
    auto* request = new SOAPRequest(soap, "GetShopItems");
    request->addParam("vendorType", vendorType);
    request->addParam("ShopID", shopId);
    request->addParam("CategoryID", categoryId);
    request->addParam("ProjectID", projectId);
    request->addParam("StartIndex", startIndex);
    request->addParam("MaxCount", maxCount);
    request->addParam("SearchQuery", searchQuery);
    return executed(request, "shopCategory", "ShopCategory");
}

std::string ContentHelperSOAP::AuthenticatePurchase(const std::string& vendorType, int shopId,
                                                    const std::vector<PurchaseAuthentification>& purchases) {
    SOAPRequest request(soap, "AuthenticatePurchase");
    request.addParam("vendorType", vendorType);
    request.addParam("shopID", shopId);
    Poco::XML::AutoPtr<Poco::XML::Element> list = request.addParamNode("purchases");
    // One record is added for each purchase, all under one list node, so the whole batch goes out
    // in a single call with a single answer. An empty vector sends an empty list.
    for (const auto& purchase : purchases) {
        Poco::XML::AutoPtr<Poco::XML::Element> record = request.document->createElement("PurchaseAuthentification");
        list->appendChild(record);
        setChildNodeValue(record, "ProjectID", purchase.projectId);
        // Child values are text, so the number is converted to decimal: 42 becomes "42".
        setChildNodeValue(record, "LicenseID", std::to_string(purchase.licenseId));
        setChildNodeValue(record, "VendorID", purchase.vendorId);
        setChildNodeValue(record, "Signature", purchase.signature);
    }
    request.execute();
    return request.result();
}

SOAPRequest* ContentHelperSOAP::GetBlogArticles(int shopId, const Poco::Timestamp& since, int count) {
    auto* request = new SOAPRequest(soap, "GetBlogArticles");
    request->addParam("shopID", shopId);
    request->addParam("dateTime", since);
    request->addParam("numItems", count);
    // Ownership passes to the caller as with the other lists; the count is sent as given, without
    // a check of its range.
    return executed(request, "shopArticles", "BlogArticle");
}

std::string ContentHelperSOAP::GetTagging(Poco::Int64 projectId) {
    SOAPRequest request(soap, "GetTagging");
    request.addParam("iProjectID", projectId);
    request.execute();
    return request.result();
}

// Reads its answer under the same names as GetShopsEx but sends no vendor.
SOAPRequest* ContentHelperSOAP::GetShops() { return executed(new SOAPRequest(soap, "GetShops"), "Shops", "stShops"); }

// Sends the fields of ReportEx2 without speed and URL, and ignores the result value that ReportEx2
// returns.
void ContentHelperSOAP::ReportEx(Poco::UInt64 projectId, const std::string& localUploadType, Poco::UInt32 downloadSize,
                                 const std::string& machineName, const std::string& guid, const std::string& status,
                                 const std::string& serverXML) {
    SOAPRequest request(soap, "ReportEx");
    request.addParam("iProjectID", projectId);
    request.addParam("LocalUploadType", localUploadType);
    request.addParam("lDownloadSize", static_cast<unsigned>(downloadSize));
    request.addParam("sMachineName", machineName);
    request.addParam("sGUID", guid);
    request.addParam("Status", status);
    request.addParam("sServerXML", serverXML);
    request.execute();
}

void ContentHelperSOAP::Hello(bool firstStart, const Poco::Timestamp& date, const std::string& previousVersion,
                              std::string& message, std::string& url, std::string& pictureURL,
                              std::string& messageType) {
    SOAPRequest request(soap, "Hello");
    // Sent as the number 1 or 0, whereas RegisterDevice sends its flag with addParamBool; the two
    // forms are not interchangeable without the service agreeing.
    request.addParam("bFirstStart", firstStart ? 1 : 0);
    request.addParam("dtDate", date);
    request.addParam("sPrevVersion", previousVersion);
    request.execute();
    // The four outputs are independent texts read from parameters; the result value itself is not
    // looked at.
    message = request.getParam("sMessage");
    url = request.getParam("sURL");
    pictureURL = request.getParam("sPicURL");
    messageType = request.getParam("MessageType");
}

// Returns nothing, so a caller cannot tell from here how many records matched.
void ContentHelperSOAP::RemoveCloudData(const std::string& searchId) {
    SOAPRequest request(soap, "RemoveCloudData");
    request.addParam("searchID", searchId);
    request.execute();
}

} // namespace YEX
