// The player's media control: the toolkit's control with access to the
// back end it created, whose item and playback server the main window sets
// before it loads.
#pragma once

#include <wx/mediactrl.h>

class ContentItemMediaBackend;

class VPMediaCtrl : public wxMediaCtrl {
public:
    VPMediaCtrl() = default;

    // The back end made from the class name; null when the creation failed.
    wxMediaBackend* GetBackend() const { return m_imp; }
    // The same when it knows items and servers (every back end of ours).
    ContentItemMediaBackend* GetContentItemBackend() const;
};
