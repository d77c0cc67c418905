// The callbacks through which the DVD navigation helper reports to the
// media back end. They come on whichever thread runs the helper's step: a
// pool thread during an asynchronous load, the caller's thread for ticks,
// input and synchronous loads. An implementation moves them to its own
// thread before it touches a window.
#pragma once

#include "playback/RemuxNavHelper.h"

namespace YEX {

class NavHelperDelegate {
public:
    virtual ~NavHelperDelegate() = default;

    // The player's position in milliseconds.
    virtual int getCurrentPosition() = 0;
    // false at the start of every subpicture reset and when the content is
    // released, true at its end: the back end starts or stops its position
    // ticks and overlay refresh.
    virtual void needUpdates(RemuxNavHelper* helper, bool on) = 0;
    // The overlay changed (new picture, new highlight, overlay cleared).
    virtual void subpictureChanged(RemuxNavHelper* helper) = 0;
    // After every change of the navigation state; on STATE_LOADED the back
    // end plays the prepared segment.
    virtual void navigationStateChanged(RemuxNavHelper::NavigationState state) = 0;
    // A new current chapter, at most once a second during play.
    virtual void chapterChanged(int chapter) {}
    virtual void buttonHintModeChanged(bool on) {}
    // A cell command asks the player to jump to a position in milliseconds.
    virtual void changePlaybackPosition(int position) {}
};

} // namespace YEX
