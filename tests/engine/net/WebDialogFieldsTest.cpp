// Dialogs that the service describes, against the fake service: the
// fields as loaded (unknown and missing types), the option lists and their
// malformed forms, and what an execution sends back.
#include "net/WebDialogFields.h"

#include "fakes/FakeDistributionService.h"
#include "net/ContentHelperSOAP.h"
#include "net/SOAPException.h"
#include "net/WebDataStorePoco.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

using QeraFake::FakeDistributionService;
using QeraFake::ServiceState;
using QeraFake::SoapNode;
using YEX::WebDialogField;
using YEX::WebDialogFields;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// An empty type or values argument leaves that element out altogether, so the "none" field below
// has no Type child rather than an empty one. The description is made from the id, "about mail"
// for "mail", and the load test checks for exactly that text.
SoapNode field(const std::string& id, const std::string& type, const std::string& name, const std::string& values) {
    SoapNode node("clsFieldItem");
    node.add("ID", id);
    if (!type.empty())
        node.add("Type", type);
    node.add("Name", name).add("Description", "about " + id);
    if (!values.empty())
        node.add("Values", values);
    return node;
}

class WebDialogFieldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The client can be made only once the fake service has a URL. It gets the bare address of
        // store, and members are destroyed last to first, so client must stay declared below both
        // of them to go before they do.
        client.reset(new YEX::ContentHelperSOAP(service.url()));
        client->soap.dataStore = &store;
    }

    FakeDistributionService service;
    YEX::WebDataStorePoco store;
    std::unique_ptr<YEX::ContentHelperSOAP> client;
};

TEST(WebDialogFieldTest, OptionLists) {
    struct Case {
        std::string values;
        Pairs pairs;
    };
    // Each expected pair is value first and label second, the reverse of the text: "a=1" gives
    // {"1", "a"}. Blanks around both parts are trimmed, text after a second "=" is dropped, and a
    // lone "=" is one pair of empty strings, while an empty list has no pairs.
    const std::vector<Case> cases = {
        {"a=1&b=2", {{"1", "a"}, {"2", "b"}}},
        {"  a = 1 &b=2  ", {{"1", "a"}, {"2", "b"}}},
        {"", {}},
        {"same=1&other=1", {{"1", "same"}, {"1", "other"}}},
        {"a=1=ignored", {{"1", "a"}}},
        {"=", {{"", ""}}},
    };
    for (const Case& c : cases) {
        WebDialogField f("choice", WebDialogField::ComboBox, "Pick", "", c.values);
        EXPECT_EQ(c.pairs, f.getUnsortedValues()) << c.values;
        // The collection keeps entries that share a name, so "same=1&other=1" still counts two,
        // both under "1". The loop checks only that the values are there, since the collection
        // need not follow the order of the list.
        Poco::Net::NameValueCollection sorted = f.getValues();
        EXPECT_EQ(c.pairs.size(), sorted.size()) << c.values;
        for (const auto& pair : c.pairs)
            EXPECT_TRUE(sorted.has(pair.first)) << c.values;
    }
    // Each part between "&" signs needs a "=", and a trailing "&" leaves an empty last part
    // without one. The constructor takes such text; the exception comes from either getter, when
    // the list is parsed.
    for (const std::string malformed : {"a=1&", "a=1&b", "plain", "&"}) {
        WebDialogField f("choice", WebDialogField::ComboBox, "Pick", "", malformed);
        EXPECT_THROW(f.getUnsortedValues(), Poco::RangeException) << malformed;
        EXPECT_THROW(f.getValues(), Poco::RangeException) << malformed;
    }
}

TEST(WebDialogFieldTest, TheSevenTypesAndTheDefault) {
    const std::map<std::string, WebDialogField::FieldType> expected = {
        {"Text", WebDialogField::Text},         {"Password", WebDialogField::Password},
        {"EMail", WebDialogField::EMail},       {"CheckBox", WebDialogField::CheckBox},
        {"ComboBox", WebDialogField::ComboBox}, {"Link", WebDialogField::Link},
        {"Label", WebDialogField::Label}};
    // The whole map is compared, so a type added to the engine fails here until it is listed
    // above. The loop then checks the way back from type to name.
    EXPECT_EQ(expected, WebDialogField::getFieldTypesMap());
    for (const auto& entry : expected)
        EXPECT_EQ(entry.first, WebDialogField::getFieldTypeName(entry.second));
    EXPECT_EQ(WebDialogField::Label, WebDialogField().type);
}

TEST_F(WebDialogFieldsTest, LoadReadsEveryFieldInOrder) {
    service.withState([](ServiceState& s) {
        SoapNode dialog("Register");
        dialog.add("sTitle", "Create an account").add("sIconURL", "https://example.org/i.png");
        dialog.add("sButtonText", "Register");
        dialog.add(field("mail", "EMail", "E-mail", "preset@example.org"));
        dialog.add(field("pw", "Password", "Password", ""));
        dialog.add(field("news", "CheckBox", "News", "1"));
        dialog.add(field("country", "ComboBox", "Country", "Germany=DE&France=FR"));
        dialog.add(field("odd", "Slider", "Odd", ""));
        dialog.add(field("none", "", "No type", ""));
        dialog.add(field("terms", "Link", "Terms", "https://example.org/terms"));
        dialog.add(field("note", "Label", "Note", ""));
        s.dialogs["Register"] = dialog;
    });
    WebDialogFields dialog("Register");
    dialog.load(client.get());
    EXPECT_EQ("Create an account", dialog.title);
    EXPECT_EQ("https://example.org/i.png", dialog.iconURL);
    EXPECT_EQ("Register", dialog.buttonText);
    std::vector<std::pair<std::string, int>> read;
    for (const WebDialogField& f : dialog.fields)
        read.emplace_back(f.id, static_cast<int>(f.type));
    // The numbers pin the enumerators. The unknown "Slider" and the missing type both load as 0,
    // which is none of the six types named in the dialog, so a loaded field without a known type
    // does not become a Label as a default-constructed one does.
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"mail", 2}, {"pw", 1}, {"news", 3}, {"country", 4},
                                                       {"odd", 0}, {"none", 0}, {"terms", 5}, {"note", 6}}),
              read);
    EXPECT_EQ("about mail", dialog.fields[0].description);
    EXPECT_EQ("preset@example.org", dialog.getValueForFirstFieldOfType(WebDialogField::EMail));
    EXPECT_EQ((Pairs{{"DE", "Germany"}, {"FR", "France"}}), dialog.fields[3].getUnsortedValues());
    // Without a field of the wanted type the value is an empty string, both for a dialog with no
    // fields and for one that has only a label. findWithType gives end() there, so its result must
    // be compared before it is used.
    EXPECT_EQ("", WebDialogFields().getValueForFirstFieldOfType(WebDialogField::Password));
    WebDialogFields labels("X");
    labels.fields.emplace_back("l", WebDialogField::Label, "L", "", "");
    EXPECT_TRUE(labels.findWithType(WebDialogField::Password) == labels.fields.end());
    EXPECT_EQ("", labels.getValueForFirstFieldOfType(WebDialogField::Password));

    // A dialog the service does not know is its fault.
    WebDialogFields unknown("Nope");
    EXPECT_THROW(unknown.load(client.get()), YEX::SOAPException);
}

TEST_F(WebDialogFieldsTest, ExecuteSendsEveryFieldWithoutDescriptionOrEmptyValues) {
    service.withState([](ServiceState& s) { s.dialogMessages["Register"] = "Welcome aboard"; });
    WebDialogFields dialog("Register");
    // The tooltips are filled in so that a description that was sent would show up among the child
    // names. "nick" has an empty value and "news" the value "0", to tell the two apart.
    dialog.fields.emplace_back("mail", WebDialogField::EMail, "E-mail", "tooltip", "new@example.org");
    dialog.fields.emplace_back("pw", WebDialogField::Password, "Password", "tooltip", "secret");
    dialog.fields.emplace_back("news", WebDialogField::CheckBox, "News", "tooltip", "0");
    dialog.fields.emplace_back("nick", WebDialogField::Text, "Nickname", "tooltip", "");
    dialog.fields.emplace_back("note", WebDialogField::Label, "Read this", "", "");
    EXPECT_EQ("Welcome aboard", dialog.execute(client.get()));

    auto calls = service.callsTo("ExecuteDialog");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("", calls[0].protocolError);
    EXPECT_EQ("Register", calls[0].params.value("Dialog"));
    const SoapNode* items = calls[0].params.child("FieldItems");
    ASSERT_NE(nullptr, items);
    std::vector<std::vector<std::string>> sent;
    for (const SoapNode* item : items->all("clsFieldItem"))
        sent.push_back(item->childNames());
    using Names = std::vector<std::string>;
    // The order of the children counts here as well as their names. Values is left out for the
    // empty nickname and the label, and Description is missing throughout.
    EXPECT_EQ((std::vector<Names>{{"Type", "ID", "Name", "Values"},
                                  {"Type", "ID", "Name", "Values"},
                                  {"Type", "ID", "Name", "Values"},
                                  {"Type", "ID", "Name"},
                                  {"Type", "ID", "Name"}}),
              sent);
    // "0" is a value like any other: an unticked check box is sent, and only the empty string
    // drops the element.
    EXPECT_EQ("0", items->all("clsFieldItem")[2]->value("Values"));
    EXPECT_EQ("CheckBox", items->all("clsFieldItem")[2]->value("Type"));
    // The service opened the account.
    service.withState([](ServiceState& s) { EXPECT_EQ("secret", s.accounts["new@example.org"]); });
}

} // namespace
