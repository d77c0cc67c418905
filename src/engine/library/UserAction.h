// Something the user must do, raised by the content manager's
// userActionRequired event.
#pragma once

#include <string>

namespace YEX {

struct UserAction {
    enum ActionType {
        ACTION_NONE = 0,
        ACTION_SIGNIN_REQUIRED = 1,
        ACTION_AUTHENTICATION_FAILED = 2,
        ACTION_CLOUD_UPDATE_FAILED = 3,
        ACTION_LOCAL_SCAN_FAILED = 4,   // never raised by the engine
        ACTION_SOFTWARE_UPDATE_REQUIRED = 5,
        ACTION_CREDENTIALS_CHANGED = 6,
        ACTION_SHOW_SIGNIN = 7,
        ACTION_SHOW_REGISTRATION = 8,
    };

    UserAction() = default;
    UserAction(ActionType aType, const std::string& aMessage, const std::string& aDetails)
        : type(aType), message(aMessage), details(aDetails) {}

    ActionType type = ACTION_NONE;
    std::string message;
    std::string details;
};

} // namespace YEX
