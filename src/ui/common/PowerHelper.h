// Keeps the machine (or the display) from idle sleep while a download, an
// export to a device or a playback runs. Each requester says what it needs;
// the process holds one assertion of the strongest kind that any of them
// still needs (display over system), and none once all allow sleep.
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

    // Who asks: one requester's allow never drops what another still needs.
    enum Requester {
        REQUESTER_DOWNLOADS,
        REQUESTER_PLAYBACK,
        REQUESTER_EXPORT,
        REQUESTER_COUNT,
    };

    // From any thread. Repeating a request changes nothing; a state above
    // POWER_PREVENT_DISPLAY_SLEEP does nothing. A kind that the desktop
    // refused is not asked for again until the needed kind changes; the
    // first refusal is logged as an error (which the toolkit shows in a
    // box), later ones as debug messages. A kind whose service the desktop
    // lacks (SleepPrevention::Result::NO_SERVICE) is not asked for again
    // until that service appears, and is then taken at once if it is still
    // needed; the first such failure is logged as a warning for the log
    // alone (JournalOnlyLog), later ones as debug messages.
    static void Update(PowerState state, Requester requester);

    // The desktop service that holds the assertions (not owned); none
    // makes Update do nothing. The application sets it at start-up and
    // clears it before the service goes; clearing it forgets every request
    // (the service drops what it holds when it goes) and stops watching
    // for its services.
    static void SetSleepPrevention(QeraPlatform::SleepPrevention* service);

    // An assertion is held or being taken.
    static bool IsAssertionActive();
    // Its kind, POWER_ALLOW_SLEEP when none is held or being taken.
    static PowerState ActiveState();
};
