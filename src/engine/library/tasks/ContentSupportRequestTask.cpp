/*
 * Sends the user's message and, if a report builder was handed over, finishes that report and
 * attaches its file. The steps depend on their order: the manager's part goes in before the report
 * is closed, and the file is read after that. An exception while sending skips the removal at the
 * end.
 */
#include "library/tasks/ContentSupportRequestTask.h"

#include "library/ContentManager.h"
#include "library/SupportReportCreator.h"
#include "net/ContentHelperSOAP.h"

#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/Path.h>

namespace YEX {

ContentSupportRequestTask::ContentSupportRequestTask(ContentManager& manager, const std::string& email,
                                                     const std::string& subject, const std::string& message,
                                                     SupportReportCreator* report)
    : ContentTask(ContentManager::TASK_SUPPORT_REQUEST), _manager(manager), _email(email), _subject(subject),
      _message(message), _report(report) {}

ContentSupportRequestTask::~ContentSupportRequestTask() = default;

void ContentSupportRequestTask::runTask() {
    std::unique_ptr<ContentHelperSOAP> client(_manager.createContentHelper(ContentManager::LOGIN_WHEN_STORED));
    resultMessage.clear();
    std::string url; // the answer's "sURL" is not used
    if (!_report) {
        resultMessage = client->SendSupportRequest(_email, _subject, _message, nullptr, std::string(), url);
        return;
    }
    _report->addContentManager(_manager);
    _report->close();
    const std::string path = _report->getReportPath();
    {
        Poco::FileInputStream attachment(path, std::ios::in | std::ios::binary);
        resultMessage =
            client->SendSupportRequest(_email, _subject, _message, &attachment, Poco::Path(path).getFileName(), url);
    }
    // The builder is destroyed first, so it no longer exists when its file is deleted.
    _report.reset();
    Poco::File(path).remove();
}

} // namespace YEX
