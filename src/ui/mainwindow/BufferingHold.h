// When the player's buffering message shows and goes while the playback
// reads a download still running.
//
// Each reader of the download tells that it waits (below 100) and later
// that its data came (100). The message shows while any reader waits and
// goes a while after the last wait ended, so that a run of short waits does
// not flicker; a wait that begins within that while keeps it up. Readers
// wait each on their own: a seek starts a new reader while the old one may
// still wait for its range, so the hold starts only when no reader waits
// any more. The waits are counted per playback: a reader that never told
// its end (its server stopped beneath it) counts no longer once the next
// playback begins.
#pragma once

class BufferingHold {
public:
    // How long the message stays after the last wait ended.
    static const int HOLD_MS = 1000;

    enum Step {
        STEP_NONE,  // nothing changes
        STEP_SHOW,  // show the message, and stop a running hold
        STEP_HOLD,  // start the hold: the message goes when it ends
    };

    // A reader of the playback of that serial waits (percent below 100) or
    // got its data (100 and above).
    Step progress(unsigned playback, int percent);
    // How many readers of the current playback wait.
    int waiting() const { return m_waiting; }

private:
    unsigned m_playback = 0;
    int m_waiting = 0;
};
