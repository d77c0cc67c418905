// The account and service tasks of the content manager, followed the way
// the task dialogs follow them (ContentManagerTaskHelper), against the
// fake distribution service: redeeming codes, support requests with and
// without a report (checked with unzip), server-described dialogs with
// their parking keys and the two steps of a password reset, registration
// and device registration; and how failures reach the followers.
#include "library/ContentManagerDelegate.h"
#include "library/SupportReportCreator.h"
#include "net/SOAPException.h"
#include "support/ServiceLibrary.h"
#include "support/TaskFollower.h"
#include "support/TestSupport.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/NObserver.h>
#include <Poco/Net/NetException.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using namespace QeraTest;
using QeraFake::ServiceState;
using QeraFake::SoapNode;
using YEX::ContentManager;
using YEX::WebDialogField;
using YEX::WebDialogFields;

namespace {

SoapNode dialogNode(const std::string& title, const std::vector<SoapNode>& fields) {
    SoapNode node("dialog");
    node.add("sTitle", title).add("sIconURL", "").add("sButtonText", "OK");
    for (const SoapNode& f : fields)
        node.add(f);
    return node;
}

SoapNode fieldNode(const std::string& id, const std::string& type) {
    return SoapNode("clsFieldItem").add("ID", id).add("Type", type).add("Name", id);
}

// The service's dialogs of registration and password reset.
void addDialogs(QeraFake::FakeDistributionService& service) {
    service.withState([](ServiceState& s) {
        s.dialogs["Register"] =
            dialogNode("Create an account", {fieldNode("mail", "EMail"), fieldNode("pw", "Password")});
        s.dialogs["RequestResetPassword"] = dialogNode("Forgot your password?", {fieldNode("mail", "EMail")});
        s.dialogs["ExecuteResetPassword"] =
            dialogNode("Choose a new password", {fieldNode("code", "Text"), fieldNode("pw", "Password")});
        s.dialogMessages["RequestResetPassword"] = "We sent you an e-mail";
        s.dialogMessages["ExecuteResetPassword"] = "Your password was changed";
        s.dialogMessages["Register"] = "Welcome";
    });
}

// A task that ends the way a test wants: by throwing, or with a result.
class ScriptedTask : public YEX::ContentTask {
public:
    ScriptedTask(const std::string& name, std::function<void(ScriptedTask&)> body)
        : YEX::ContentTask(name), _body(std::move(body)) {}
    void runTask() override { _body(*this); }

private:
    std::function<void(ScriptedTask&)> _body;
};

class AccountTasksTest : public ::testing::Test {
protected:
    // Prepares a dialog through its task and takes out what was parked.
    WebDialogFields prepared(const std::string& dialogId) {
        TaskOutcome outcome =
            follower.run(ContentManager::TASK_PREPARE_DIALOG, [&] { lib.manager.prepareDialog(dialogId); });
        EXPECT_TRUE(outcome.finished);
        EXPECT_FALSE(outcome.failed) << outcome.message;
        return lib.manager.getDialogFields(outcome.message);
    }

    TaskOutcome execute(const WebDialogFields& dialog) {
        return follower.run(ContentManager::TASK_EXECUTE_DIALOG, [&] { lib.manager.executeDialog(dialog); });
    }

    ServiceLibrary lib;
    TaskFollower follower{lib.manager};
};

TEST_F(AccountTasksTest, FailureTextsOfThrowingTasks) {
    struct Case {
        std::function<void()> raise;
        std::string text;
    };
    const std::vector<Case> cases = {
        {[] { throw Poco::Net::HTTPException("Service Unavailable"); }, "HTTP Exception: Service Unavailable"},
        {[] { throw Poco::Net::ConnectionRefusedException("127.0.0.1:1"); },
         "Connection refused: 127.0.0.1:1"},
        {[] { throw YEX::SOAPException("The code is blocked"); }, "The code is blocked"},
        {[] { throw Poco::Exception("Unknown dialogId", "Register_7"); }, "Unknown dialogId: Register_7"},
    };
    for (const Case& c : cases) {
        TaskOutcome outcome = follower.run("Scripted", [&] {
            lib.manager.start(new ScriptedTask("Scripted", [&](ScriptedTask&) { c.raise(); }));
        });
        ASSERT_TRUE(outcome.finished) << c.text;
        EXPECT_TRUE(outcome.failed) << c.text;
        EXPECT_EQ(1, outcome.result) << c.text;
        EXPECT_EQ(c.text, outcome.message);
        EXPECT_TRUE(YEX::ContentManagerDelegate::isContentTaskResultError(YEX::TASK_RESULT_FAILED));
    }
    // A later run of the same name that succeeds clears the failure.
    TaskOutcome outcome = follower.run("Scripted", [&] {
        lib.manager.start(new ScriptedTask("Scripted", [](ScriptedTask& t) {
            t.result = YEX::TASK_RESULT_CODE_REFUSED;
            t.resultMessage = "used";
        }));
    });
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(3, outcome.result);
    EXPECT_EQ("used", outcome.message);
    EXPECT_FALSE(YEX::ContentManagerDelegate::isContentTaskResultError(YEX::TASK_RESULT_CODE_REFUSED));
    EXPECT_FALSE(YEX::ContentManagerDelegate::isContentTaskResultError(YEX::TASK_RESULT_SUCCESS));
}

TEST_F(AccountTasksTest, OnlyTheFollowedTaskReachesTheHelper) {
    // Nothing followed: neither the start nor the end of a task arrives.
    follower.stopMonitorTask();
    lib.manager.start(new ScriptedTask("Other", [](ScriptedTask& t) { t.resultMessage = "x"; }));
    ASSERT_TRUE(lib.recorder.waitFor("finished:Other"));
    EXPECT_EQ(0, follower.starts());
    EXPECT_EQ("", follower.message());

    // Following another name: an update's start and end do not arrive.
    TaskOutcome outcome = follower.run("Followed", [&] {
        lib.manager.update();
        ASSERT_TRUE(lib.recorder.waitFor("finished:ContentUpdateTask"));
        lib.manager.start(new ScriptedTask("Followed", [](ScriptedTask& t) { t.resultMessage = "mine"; }));
    });
    EXPECT_EQ(1, follower.starts());
    EXPECT_EQ(1, follower.finishes());
    EXPECT_EQ("mine", outcome.message);
}

// A follower that holds the end of the first run it follows, after the
// run's failure has reached it, until it has heard a second run start.
// The notification centre lets a notification pass an observer only when
// no other notification is inside it; this follower's start and end are
// two observers, so the second start passes while the first end waits.
class HeldFollower : public TaskFollower {
public:
    using TaskFollower::TaskFollower;
    ~HeldFollower() override { stopObserving(); }
    void contentTaskFinished(const Poco::AutoPtr<Poco::TaskFinishedNotification>& notification) override {
        if (isFollowed(notification->task()->name()) && !_held.exchange(true)) {
            _holding = true;
            EXPECT_TRUE(waitUntil([&] { return starts() == 2; }));
        }
        TaskFollower::contentTaskFinished(notification);
    }
    bool waitForHeldEnd() { return waitUntil([&] { return _holding.load(); }); }
    void follow(const std::string& name) { _name = name; }

private:
    bool isFollowed(const std::string& name) const { return name == _name; }
    std::string _name;
    std::atomic<bool> _held{false};
    std::atomic<bool> _holding{false};
};

TEST_F(AccountTasksTest, ASecondRunThatStartsBeforeTheFirstHasEndedLeavesTheFirstItsFailure) {
    HeldFollower late(lib.manager);
    late.follow("Twice");
    // Released at the latest when the test ends, so that the manager's
    // destructor does not wait for the second run for ever.
    struct Release {
        std::promise<void> promise;
        void operator()() {
            if (!done.exchange(true))
                promise.set_value();
        }
        ~Release() { (*this)(); }
        std::atomic<bool> done{false};
    } release;
    std::shared_future<void> released = release.promise.get_future().share();
    TaskOutcome first = late.run("Twice", [&] {
        lib.manager.start(new ScriptedTask("Twice", [](ScriptedTask&) { throw Poco::Exception("Refused"); }));
        ASSERT_TRUE(late.waitForHeldEnd());
        lib.manager.start(new ScriptedTask("Twice", [released](ScriptedTask& t) {
            released.wait();
            t.resultMessage = "second";
        }));
    });
    ASSERT_TRUE(first.finished);
    EXPECT_TRUE(first.failed);
    EXPECT_EQ(1, first.result);
    EXPECT_EQ("Refused", first.message);
    // The second run ends as what it is.
    release();
    ASSERT_TRUE(waitUntil([&] { return late.finishes() == 2; }));
    EXPECT_FALSE(late.failedFlag());
    EXPECT_EQ("second", late.message());
}

// Counts what a delegate receives.
class CountingDelegate : public YEX::ContentManagerDelegate {
public:
    CountingDelegate(ContentManager& m, bool events, bool tasks) : YEX::ContentManagerDelegate(m, events, tasks) {}
    ~CountingDelegate() override { stopObserving(); }
    void onStatusChanged(const ContentManager::Status&) override { ++statuses; }
    void onContentTaskFinished(const std::string& name, ContentManager::ContentTaskResult, const std::string&) override {
        if (name == ContentManager::TASK_UPDATE)
            ++updates;
    }
    std::atomic<int> statuses{0};
    std::atomic<int> updates{0};
};

// A follower that holds the delivery of the update's end in the
// delegate's handler, which runs first inside the follower's own handler.
struct HeldDelivery {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
};

// The delivery that the follower below holds; a global, since the
// follower's own members are gone while it is held.
HeldDelivery* heldDelivery = nullptr;

class HoldingFollower : public YEX::ContentManagerTaskHelper {
public:
    explicit HoldingFollower(ContentManager& m) : YEX::ContentManagerTaskHelper(m) {}
    void onContentTaskFinished(const std::string& name, ContentManager::ContentTaskResult, const std::string&) override {
        if (name != ContentManager::TASK_UPDATE)
            return;
        HeldDelivery& held = *heldDelivery;
        std::unique_lock<std::mutex> lock(held.mutex);
        held.entered = true;
        held.changed.notify_all();
        held.changed.wait(lock, [&] { return held.released; });
    }
};

// Whether the thread waits in the kernel for a lock (a futex).
bool waitsOnALock(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    return in >> number && number == SYS_futex;
}

// A follower destroyed on one thread while a task's thread delivers a task's
// end to it: the destruction waits for the delivery before the follower's
// own lock and runs are gone. Before, they went first, and the delivery
// went on in a follower already torn down to its base (UndefinedBehavior-
// Sanitizer: "member access within address ... which does not point to an
// object of type 'YEX::ContentManagerTaskHelper'").
TEST_F(AccountTasksTest, AFollowerDestroyedDuringATaskEndsDeliveryWaitsForIt) {
    HeldDelivery held;
    heldDelivery = &held;
    auto* follower = new HoldingFollower(lib.manager);
    follower->monitorTask(ContentManager::TASK_UPDATE);
    lib.update();
    bool entered = false;
    {
        std::unique_lock<std::mutex> lock(held.mutex);
        entered = held.changed.wait_for(lock, std::chrono::milliseconds(HANG_GUARD_MS), [&] { return held.entered; });
    }
    if (!entered) {
        delete follower;
        heldDelivery = nullptr;
        FAIL() << "the update's end never reached the follower";
    }
    std::atomic<pid_t> destroyer{0};
    std::atomic<bool> destroyed{false};
    std::thread destruction([&] {
        destroyer = static_cast<pid_t>(::syscall(SYS_gettid));
        delete follower;
        destroyed = true;
    });
    auto release = [&] {
        {
            std::lock_guard<std::mutex> lock(held.mutex);
            held.released = true;
        }
        held.changed.notify_all();
        if (destruction.joinable())
            destruction.join();
        heldDelivery = nullptr;
    };
    // The destruction has reached the wait for the delivery.
    const bool waiting = waitUntil([&] { return destroyer.load() != 0 && waitsOnALock(destroyer.load()); });
    const bool destroyedWhileHeld = destroyed.load();
    release();
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(destroyedWhileHeld);
    EXPECT_TRUE(destroyed.load());
}

TEST_F(AccountTasksTest, DelegatesReceiveWhatTheySubscribedTo) {
    CountingDelegate none(lib.manager, false, false);
    CountingDelegate events(lib.manager, true, false);
    CountingDelegate tasks(lib.manager, false, true);
    CountingDelegate both(lib.manager, true, true);
    lib.update();
    // The recorder hears the end first; the delegates hear it after it.
    ASSERT_TRUE(waitUntil([&] { return tasks.updates.load() == 1 && both.updates.load() == 1; }));
    EXPECT_EQ(0, none.statuses.load() + none.updates.load());
    EXPECT_EQ(2, events.statuses.load()); // updating, then ready
    EXPECT_EQ(0, events.updates.load());
    EXPECT_EQ(0, tasks.statuses.load());
    EXPECT_EQ(1, tasks.updates.load());
    EXPECT_EQ(2, both.statuses.load());
    EXPECT_EQ(1, both.updates.load());
}

TEST_F(AccountTasksTest, RedeemingCodes) {
    lib.signIn();
    lib.service.withState([](ServiceState& s) {
        s.codes["GOOD-1"] = {true, "Enjoy the film"};
        s.codes["USED-1"] = {false, "This code was used already"};
    });
    lib.recorder.clear();
    TaskOutcome accepted =
        follower.run(ContentManager::TASK_REDEEM_CODE, [&] { lib.manager.redeemCode("GOOD-1", "4711"); });
    EXPECT_FALSE(accepted.failed);
    EXPECT_EQ(0, accepted.result);
    EXPECT_EQ("Enjoy the film", accepted.message);
    // The accepted code updates the library.
    EXPECT_TRUE(lib.recorder.waitFor("finished:ContentUpdateTask"));
    auto unlock = lib.service.callsTo("UnlockCode");
    ASSERT_EQ(1u, unlock.size());
    EXPECT_EQ("4711", unlock[0].params.value("PID"));
    EXPECT_EQ("", unlock[0].protocolError);
    ASSERT_TRUE(waitUntil([&] { return lib.manager.getStatus() == ContentManager::STATUS_READY; }));

    for (const auto& code : std::vector<std::pair<std::string, std::string>>{
             {"USED-1", "This code was used already"}, {"NOPE", "This code is not valid."}}) {
        lib.recorder.clear();
        TaskOutcome refused =
            follower.run(ContentManager::TASK_REDEEM_CODE, [&] { lib.manager.redeemCode(code.first, ""); });
        EXPECT_FALSE(refused.failed);
        EXPECT_EQ(3, refused.result);
        EXPECT_EQ(code.second, refused.message);
        EXPECT_TRUE(lib.recorder.events("started:ContentUpdateTask").empty());
    }
    // The project id is optional: an empty one is not sent.
    EXPECT_FALSE(lib.service.callsTo("UnlockCode").back().params.has("PID"));

    lib.service.failAction("UnlockCode", "Codes cannot be redeemed now");
    TaskOutcome fault = follower.run(ContentManager::TASK_REDEEM_CODE, [&] { lib.manager.redeemCode("GOOD-1", ""); });
    EXPECT_TRUE(fault.failed);
    EXPECT_EQ(1, fault.result);
    EXPECT_NE(std::string::npos, fault.message.find("Codes cannot be redeemed now")) << fault.message;
    EXPECT_EQ(0u, fault.message.find("Codes")) << "a service fault is shown as its own text: " << fault.message;
    lib.service.failAction("UnlockCode", "");

    lib.service.setHttpFailure(503);
    TaskOutcome http = follower.run(ContentManager::TASK_REDEEM_CODE, [&] { lib.manager.redeemCode("GOOD-1", ""); });
    lib.service.setHttpFailure(0);
    EXPECT_TRUE(http.failed);
    EXPECT_EQ(0u, http.message.find("HTTP Exception: ")) << http.message;
}

TEST_F(AccountTasksTest, SupportRequestWithoutReport) {
    TaskOutcome outcome = follower.run(ContentManager::TASK_SUPPORT_REQUEST, [&] {
        lib.manager.sendSupportRequest("someone@example.org", "No sound", "Since today", nullptr);
    });
    EXPECT_FALSE(outcome.failed) << outcome.message;
    EXPECT_EQ("OK", outcome.message);
    auto calls = lib.service.callsTo("SendSupportRequest");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("", calls[0].protocolError);
    EXPECT_EQ((std::vector<std::string>{"sEMail", "sSubject", "sMessage"}), calls[0].params.childNames());
}

TEST_F(AccountTasksTest, SupportRequestSendsTheReportAndRemovesIt) {
    lib.signIn();
    lib.service.withState([](ServiceState& s) { s.supportResult = "Ticket 42"; });
    const std::string info = lib.dir.file("VellInfo.txt");
    // Large enough for many Base64 lines.
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text += "line " + std::to_string(i * 7919 % 10007) + "\n";
    writeFile(info, text);
    const std::string reportPath = lib.dir.file("report.zip");
    auto* report = new YEX::SupportReportCreator(reportPath);
    report->add(info);

    TaskOutcome outcome = follower.run(ContentManager::TASK_SUPPORT_REQUEST, [&] {
        lib.manager.sendSupportRequest("me@example.com", "Crash", "At start", report);
    });
    ASSERT_FALSE(outcome.failed) << outcome.message;
    EXPECT_EQ("Ticket 42", outcome.message);
    EXPECT_FALSE(Poco::File(reportPath).exists()) << "the report does not stay on disk once sent";

    auto calls = lib.service.callsTo("SendSupportRequest");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("", calls[0].protocolError);
    EXPECT_EQ("report.zip", calls[0].params.value("sAttachmentFilename"));
    std::string zip;
    lib.service.withState([&](ServiceState& s) { zip = s.supportRequests.at(0).value("DecodedAttachment"); });
    const std::string received = lib.dir.file("received.zip");
    writeFile(received, zip);
    CommandResult test = runShell("unzip -t " + shellQuote(received));
    EXPECT_EQ(0, test.exitCode) << test.output;
    CommandResult list = runShell("unzip -Z1 " + shellQuote(received));
    EXPECT_EQ("VellInfo.txt\nContentManager.txt\n", list.output);
    CommandResult summary = runShell("unzip -p " + shellQuote(received) + " ContentManager.txt");
    EXPECT_EQ(0u, summary.output.find("Account: me@example.com\r\nContent Path: " + lib.contentPath + "\r\n"))
        << summary.output;
    EXPECT_NE(std::string::npos, summary.output.find("\r\nCloud Status: Available\r\n\r\n0 Items:\r\n================\r\n"))
        << summary.output;
    CommandResult same = runShell("unzip -p " + shellQuote(received) + " VellInfo.txt");
    EXPECT_EQ(text, same.output);
}

TEST_F(AccountTasksTest, AFailedSupportRequestLeavesTheFinishedReport) {
    lib.service.failAction("SendSupportRequest", "Support is closed");
    const std::string reportPath = lib.dir.file("kept.zip");
    TaskOutcome outcome = follower.run(ContentManager::TASK_SUPPORT_REQUEST, [&] {
        lib.manager.sendSupportRequest("a@example.org", "S", "M", new YEX::SupportReportCreator(reportPath));
    });
    EXPECT_TRUE(outcome.failed);
    EXPECT_NE(std::string::npos, outcome.message.find("Support is closed"));
    ASSERT_TRUE(Poco::File(reportPath).exists());
    CommandResult test = runShell("unzip -t " + shellQuote(reportPath));
    EXPECT_EQ(0, test.exitCode) << test.output;
}

TEST_F(AccountTasksTest, ParkedDialogsKeepTheirKeysAndAreTakenOnce) {
    addDialogs(lib.service);
    auto prepare = [&](const std::string& id) {
        TaskOutcome outcome = follower.run(ContentManager::TASK_PREPARE_DIALOG, [&] { lib.manager.prepareDialog(id); });
        EXPECT_FALSE(outcome.failed) << outcome.message;
        return outcome.message;
    };
    EXPECT_EQ("Register_0", prepare("Register"));
    EXPECT_EQ("Register_1", prepare("Register"));
    WebDialogFields first = lib.manager.getDialogFields("Register_0");
    EXPECT_EQ("Create an account", first.title);
    EXPECT_EQ(2u, first.fields.size());
    // One dialog still waits; the next key must not be that one's.
    EXPECT_EQ("Register_2", prepare("Register"));
    EXPECT_EQ("Register", lib.manager.getDialogFields("Register_1").dialogId);
    EXPECT_EQ("Register", lib.manager.getDialogFields("Register_2").dialogId);
    try {
        lib.manager.getDialogFields("Register_1");
        FAIL() << "a dialog is taken once";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ("Unknown dialogId: Register_1", e.displayText().substr(e.displayText().find("Unknown")));
        EXPECT_EQ("Unknown dialogId: Register_1", e.message());
    }
    EXPECT_THROW(lib.manager.getDialogFields("Never_0"), Poco::Exception);

    // A dialog the service refuses to describe is not parked.
    TaskOutcome refused =
        follower.run(ContentManager::TASK_PREPARE_DIALOG, [&] { lib.manager.prepareDialog("Missing"); });
    EXPECT_TRUE(refused.failed);
    EXPECT_THROW(lib.manager.getDialogFields("Missing_3"), Poco::Exception);
}

TEST_F(AccountTasksTest, DialogsPreparedAtOnceGetKeysOfTheirOwn) {
    addDialogs(lib.service);
    const int count = 8;
    for (int i = 0; i < count; ++i)
        lib.manager.prepareDialog("Register");
    ASSERT_TRUE(waitUntil([&] { return lib.recorder.events("finished:ContentPrepareDialog").size() == count; }));
    EXPECT_TRUE(lib.recorder.events("failed:").empty());
    for (int i = 0; i < count; ++i)
        EXPECT_EQ("Register", lib.manager.getDialogFields("Register_" + std::to_string(i)).dialogId) << i;
}

TEST_F(AccountTasksTest, PasswordResetInTwoSteps) {
    addDialogs(lib.service);
    // Step one, anonymous: the address is remembered.
    WebDialogFields request = prepared("RequestResetPassword");
    ASSERT_EQ(1u, request.fields.size());
    request.fields[0].values = ServiceLibrary::EMAIL;
    TaskOutcome sent = execute(request);
    EXPECT_FALSE(sent.failed) << sent.message;
    EXPECT_EQ("We sent you an e-mail", sent.message);
    EXPECT_EQ(ServiceLibrary::EMAIL, lib.manager.getDisplayUserCredentials());

    // Step two without a stored login: no second request, fields as loaded.
    lib.service.clearCalls();
    WebDialogFields reset = prepared("ExecuteResetPassword");
    EXPECT_TRUE(lib.service.callsTo("ExecuteDialog").empty());
    ASSERT_EQ(2u, reset.fields.size());
    EXPECT_EQ("code", reset.fields[0].id);
    for (const auto& call : lib.service.callsTo("GetDialogFields"))
        EXPECT_EQ("", call.cookie) << "the reset dialogs are asked for anonymously";

    reset.fields[0].values = "123456";
    reset.fields[1].values = "new pw";
    lib.recorder.clear();
    TaskOutcome changed = execute(reset);
    EXPECT_FALSE(changed.failed) << changed.message;
    EXPECT_EQ("Your password was changed", changed.message);
    // Signed in with the remembered address and the new password; an update follows.
    EXPECT_EQ(ServiceLibrary::EMAIL, lib.manager.doGetUserCredentials());
    EXPECT_TRUE(lib.recorder.waitFor("finished:ContentUpdateTask"));
    lib.service.withState([](ServiceState& s) { EXPECT_EQ("new pw", s.accounts[ServiceLibrary::EMAIL]); });
}

TEST_F(AccountTasksTest, PreparingTheResetWithAStoredLoginAsksAgainAndShowsTheAnswer) {
    addDialogs(lib.service);
    lib.signIn();
    lib.service.clearCalls();
    WebDialogFields reset = prepared("ExecuteResetPassword");
    auto executed = lib.service.callsTo("ExecuteDialog");
    ASSERT_EQ(1u, executed.size());
    EXPECT_EQ("", executed[0].protocolError);
    EXPECT_EQ("RequestResetPassword", executed[0].params.value("Dialog"));
    const SoapNode* item = executed[0].params.child("FieldItems")->child("clsFieldItem");
    EXPECT_EQ("EMail", item->value("Type"));
    EXPECT_EQ(ServiceLibrary::EMAIL, item->value("Values"));
    ASSERT_EQ(3u, reset.fields.size());
    EXPECT_EQ("requestLabel", reset.fields[0].id);
    EXPECT_EQ(WebDialogField::Label, reset.fields[0].type);
    EXPECT_EQ("We sent you an e-mail", reset.fields[0].name);
    EXPECT_EQ(ServiceLibrary::EMAIL, lib.manager.getRememberedEmail());
}

TEST_F(AccountTasksTest, RegisteringSignsTheNewAccountInOnlyWithAPassword) {
    addDialogs(lib.service);
    WebDialogFields form = prepared("Register");
    form.fields[0].values = "new@example.org";
    TaskOutcome noPassword = execute(form);
    EXPECT_TRUE(noPassword.failed == false) << noPassword.message;
    EXPECT_EQ("Welcome", noPassword.message);
    EXPECT_TRUE(lib.service.callsTo("Login").empty());
    EXPECT_EQ("", lib.manager.doGetUserCredentials());

    form.fields[0].values = "other@example.org";
    form.fields[1].values = "their pw";
    TaskOutcome registered = execute(form);
    EXPECT_FALSE(registered.failed) << registered.message;
    EXPECT_EQ("other@example.org", lib.manager.doGetUserCredentials());

    // The service refuses an address it knows: the task fails with its text.
    TaskOutcome again = execute(form);
    EXPECT_TRUE(again.failed);
    EXPECT_NE(std::string::npos, again.message.find("exists already")) << again.message;
}

TEST_F(AccountTasksTest, AccountAndDeviceTasks) {
    // No account and empty fields: success, sign-in asked for, no update.
    lib.recorder.clear();
    TaskOutcome none = follower.run(ContentManager::TASK_ACCOUNT_UPDATE, [&] { lib.manager.login("", ""); });
    EXPECT_FALSE(none.failed);
    EXPECT_EQ(0, none.result);
    EXPECT_EQ(1u, lib.recorder.events("action:1:").size());
    EXPECT_TRUE(lib.recorder.events("started:ContentUpdateTask").empty());

    TaskOutcome wrong =
        follower.run(ContentManager::TASK_ACCOUNT_UPDATE, [&] { lib.manager.login(ServiceLibrary::EMAIL, "bad"); });
    EXPECT_TRUE(wrong.failed);
    EXPECT_NE(std::string::npos, wrong.message.find("Invalid e-mail address or password")) << wrong.message;

    lib.signIn();
    TaskOutcome device = follower.run(ContentManager::TASK_REGISTER_DEVICE,
                                      [&] { lib.manager.registerDeviceAsync("Desk", "ABCDEF01"); });
    EXPECT_FALSE(device.failed) << device.message;
    lib.service.withState([](ServiceState& s) { EXPECT_EQ("Desk", s.devices["ABCDEF01"]); });
}

} // namespace
