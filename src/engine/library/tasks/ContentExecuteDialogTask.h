// "ContentExecuteDialog": sends a dialog that the service describes with
// the user's values; the message is the service's answer. A registration
// signs the new account in; the request of a password reset remembers the
// e-mail address, and its final step signs in with it and the new
// password, then updates the library.
#pragma once

#include "library/tasks/ContentTask.h"
#include "net/WebDialogFields.h"

namespace YEX {

class ContentManager;

class ContentExecuteDialogTask : public ContentTask {
public:
    ContentExecuteDialogTask(ContentManager& manager, const WebDialogFields& fields);

protected:
    ~ContentExecuteDialogTask() override;
    void runTask() override;

private:
    ContentManager& _manager;
    WebDialogFields _fields;
};

} // namespace YEX
