// Reads arbitrary bytes as the body of a web-service answer the way a call
// does once the answer came as SOAP: the document from the stream, the
// fault's text, the result and its items by the call's paths, numbers and
// flags. Only the XML layer's and the number parser's errors may come out.
#include "net/SOAPObject.h"
#include "net/SOAPRequest.h"

#include <Poco/Exception.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // No call is sent: the service's address is never reached.
    static YEX::SOAPObject service("http://127.0.0.1:9/Service.asmx", "http://tempuri.org/");
    const std::string body(reinterpret_cast<const char*>(data), size);
    YEX::SOAPRequest request(service, "GetContent");
    request.resultName = "GetContentResult";
    request.itemName = "ContentItem";
    try {
        std::istringstream in(body);
        request.response = new YEX::XMLDoc(in);
    } catch (const Poco::Exception&) {
        // Not XML: the call reports the parser's error.
        return 0;
    }
    request.response->get("/soap:Envelope/soap:Body/soap:Fault/soap:Reason/soap:Text");
    request.result();
    request.getParam("version");
    request.getParamBool("success");
    try {
        request.resultInt();
    } catch (const Poco::SyntaxException&) {
        // A result that is no number.
    }
    int count = 0;
    for (YEX::XMLEnum items = request.getResultEnum(); !items.done() && count < 64; items.next(), ++count) {
        items.get("ContentID");
        items.get("Title");
        items.getInt("ContentType", 0);
        items.getInt("Version", 0);
        items.getTimestamp("LastChange");
        items.getBool("Deleted");
        YEX::XMLEnum pictures(items, "Pictures/Picture");
        for (int n = 0; !pictures.done() && n < 16; pictures.next(), ++n) {
            pictures.get("URL");
            pictures.getInt("Type", 0);
        }
    }
    return 0;
}
