// The info bar's notice for each kind of user action the engine asks for,
// and for the window's own notices:
// message, icon flag and buttons (untranslated keys), and which buttons a
// notice leaves on the bar for the next one to take off.
#pragma once

#include <vector>

namespace InfoBarNotice {

enum ButtonId {
    ID_DISMISS = 1, // only closes the bar
    ID_SIGN_IN = 1000,
    ID_REDEEM_CODE = 1001,
    ID_UPDATE_CONTENT = 1002,
    ID_SOFTWARE_UPDATE = 1501,
};

// The window's own notices, beside the engine's user action types.
enum OwnNotice {
    NOTICE_SOFTWARE_UPDATE_FAILED = 100, // Retry runs the update check again
};

struct Button {
    int id;
    const char* label;
};

struct Notice {
    const char* message = nullptr; // null: the type has no notice
    int icon = 0;
    std::vector<Button> buttons;
};

Notice For(int actionType);
// The ids of the buttons that the notice of that type put on the bar.
std::vector<int> ButtonsOf(int actionType);

} // namespace InfoBarNotice
