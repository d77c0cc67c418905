// Service dialogs prepared, executed and taken on several threads at once:
// every prepared dialog gets a key of its own and is taken exactly once,
// and the remembered e-mail is written by the execute tasks while the
// user interface reads it. Built also under ThreadSanitizer, which reports
// the parked dialogs or the remembered e-mail touched without the lock.
#include "support/ServiceLibrary.h"

#include "net/WebDialogFields.h"

#include <Poco/Exception.h>

#include <atomic>
#include <set>
#include <thread>

using namespace QeraTest;
using QeraFake::ServiceState;
using QeraFake::SoapNode;
using YEX::ContentManager;

TEST(ServiceDialogConcurrencyTest, DialogsPreparedAndTakenAtOnceKeepTheirKeys) {
    ServiceLibrary lib;
    lib.service.withState([](ServiceState& s) {
        SoapNode dialog("dialog");
        dialog.add("sTitle", "Forgot your password?");
        dialog.add(SoapNode("clsFieldItem").add("ID", "mail").add("Type", "EMail").add("Name", "E-mail"));
        s.dialogs["RequestResetPassword"] = dialog;
    });
    const int rounds = 4;
    const int perRound = 4;
    std::set<std::string> taken;
    std::atomic<bool> reading{true};
    // The user interface reads the remembered address meanwhile.
    std::thread reader([&] {
        while (reading.load()) {
            lib.manager.getDisplayUserCredentials();
        }
    });
    int next = 0;
    for (int round = 0; round < rounds; ++round) {
        lib.recorder.clear();
        for (int i = 0; i < perRound; ++i) {
            lib.manager.prepareDialog("RequestResetPassword");
            YEX::WebDialogFields request("RequestResetPassword");
            request.fields.emplace_back("mail", YEX::WebDialogField::EMail, "", "",
                                        "user" + std::to_string(i) + "@example.org");
            lib.manager.executeDialog(request);
        }
        ASSERT_TRUE(waitUntil(
            [&] {
                return lib.recorder.events("finished:ContentPrepareDialog").size() == perRound &&
                       lib.recorder.events("finished:ContentExecuteDialog").size() == perRound;
            },
            60000));
        EXPECT_TRUE(lib.recorder.events("failed:").empty());
        // Each key of the round is taken once; a second take is refused.
        for (int i = 0; i < perRound; ++i, ++next) {
            const std::string key = "RequestResetPassword_" + std::to_string(next);
            EXPECT_EQ("RequestResetPassword", lib.manager.getDialogFields(key).dialogId) << key;
            EXPECT_TRUE(taken.insert(key).second);
            EXPECT_THROW(lib.manager.getDialogFields(key), Poco::Exception);
        }
    }
    reading = false;
    reader.join();
    EXPECT_EQ(static_cast<std::size_t>(rounds * perRound), taken.size());
    EXPECT_NE(std::string::npos, lib.manager.getRememberedEmail().find("@example.org"));
}
