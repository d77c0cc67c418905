// "ContentSupportRequest": sends a support request, with the report (the
// manager's summary added, then closed, sent and removed) when there is
// one. The message is the service's answer. The task owns the report
// builder; a request that failed leaves a finished report at its path.
#pragma once

#include "library/tasks/ContentTask.h"

#include <memory>
#include <string>

namespace YEX {

class ContentManager;
class SupportReportCreator;

class ContentSupportRequestTask : public ContentTask {
public:
    ContentSupportRequestTask(ContentManager& manager, const std::string& email, const std::string& subject,
                              const std::string& message, SupportReportCreator* report);

protected:
    ~ContentSupportRequestTask() override;
    void runTask() override;

private:
    ContentManager& _manager;
    std::string _email;
    std::string _subject;
    std::string _message;
    std::unique_ptr<SupportReportCreator> _report;
};

} // namespace YEX
