// "ContentAccountUpdateTask": with both login and password given, signs
// them in and stores them; then, when a login is stored, starts an update
// task whatever the manager's status (the stored account is signed in
// again there when its session has lapsed). A refused sign-in or a network
// error fails the task and starts nothing.
#pragma once

#include "library/tasks/ContentTask.h"

#include <string>

namespace YEX {

class ContentManager;

class ContentAccountUpdateTask : public ContentTask {
public:
    ContentAccountUpdateTask(ContentManager& manager, const std::string& login, const std::string& password);

protected:
    ~ContentAccountUpdateTask() override;
    void runTask() override;

private:
    ContentManager& _manager;
    std::string _login;
    std::string _password;
};

} // namespace YEX
