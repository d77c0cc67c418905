// The drag of the position slider, from the first move of its thumb to the
// release of the mouse button, so that one drag seeks exactly once.
//
// The slider tells a release at every release of the button over it: also
// when nothing was dragged (a click on the slider while it is disabled, in
// a pause or a disc menu), and once more after it lost the mouse capture in
// the middle of a drag. Only the first release after the thumb moved ends a
// drag.
#pragma once

class PositionSliderDrag {
public:
    // The thumb moved: the click that starts a drag, or a move during it.
    void track() { m_dragging = true; }
    // The button was released: true for the release that ends a drag, false
    // when no drag is under way.
    bool release() {
        const bool ended = m_dragging;
        m_dragging = false;
        return ended;
    }
    bool isDragging() const { return m_dragging; }

private:
    bool m_dragging = false;
};
