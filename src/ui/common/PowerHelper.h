// Keeps the machine (or the display) from idle sleep while a download, an
// export to a device or a playback runs: one assertion for the whole
// process, taken by the first request to prevent sleep and dropped by the
// next request to allow it, whoever made either.
#pragma once

namespace QeraPlatform {
class SleepPrevention;
}

class PowerHelper {
public:
    enum PowerState {
        POWER_ALLOW_SLEEP = 0,
        POWER_PREVENT_SYSTEM_SLEEP = 1,
        POWER_PREVENT_DISPLAY_SLEEP = 2,
    };

    // From any thread. A prevent request while an assertion is held keeps
    // it as it is, even when it is of the other kind; a state above
    // POWER_PREVENT_DISPLAY_SLEEP does nothing.
    static void Update(PowerState state);

    // The desktop service that holds the assertions (not owned); none
    // makes Update do nothing. The application sets it at start-up and
    // clears it before the service goes.
    static void SetSleepPrevention(QeraPlatform::SleepPrevention* service);

    static bool IsAssertionActive();

private:
    static unsigned int _pmAssertionID;
    static bool _pmAssertionActive;
};
