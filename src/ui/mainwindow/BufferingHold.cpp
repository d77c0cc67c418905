#include "ui/mainwindow/BufferingHold.h"

BufferingHold::Step BufferingHold::progress(unsigned playback, int percent) {
    if (playback != m_playback) {
        m_playback = playback;
        m_waiting = 0;
    }
    if (percent < 100) {
        ++m_waiting;
        return STEP_SHOW;
    }
    if (m_waiting > 0) {
        --m_waiting;
    }
    // An end without a wait told before still starts the hold, so that a
    // message shown for it never stays.
    return m_waiting == 0 ? STEP_HOLD : STEP_NONE;
}
