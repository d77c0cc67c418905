// The General page of the preferences: the content folder, recommended
// content and news, anonymous usage data. Every change takes effect at once.
#pragma once

#include "ui/layouts/VellMoviesFrames.h"

#include <functional>

namespace YEX {
class ContentManager;
}

class VPPrefPanelGeneral : public PrefPanelGeneral {
public:
    // Makes a folder the engine's content folder (and that of later starts).
    using Activate = std::function<void(const wxString& folder)>;

    VPPrefPanelGeneral(wxWindow* parent, YEX::ContentManager& manager, Activate activate);

    bool TransferDataToWindow() override;

    // Moves the content into the folder and points the engine at it; false
    // (with the error logged) when the folder is refused or the move could
    // not start. Files are renamed; onto another file system the importer
    // moves them in the background with its progress, and the engine
    // follows once all have arrived. Nothing is lost on failure or cancel:
    // renamed files go back and the engine returns to the old folder.
    bool UpdateContentPath(const wxString& folder);
    // Whether a background move is running.
    bool IsMoving() const { return m_moving; }

    const wxString& GetCurrentContentPath() const { return m_currentContentPath; }

protected:
    void OnContentDirChanged(wxFileDirPickerEvent& event) override;
    void OnRecommendationsChecked(wxCommandEvent& event) override;
    void OnUsageDataClicked(wxCommandEvent& event) override;

private:
    void OnContentTextEdited(wxCommandEvent& event);
    void OnContentTextEnter(wxCommandEvent& event);
    void OnContentTextLeft(wxFocusEvent& event);
    void MoveEnded(const wxString& folder);

    YEX::ContentManager& m_manager;
    Activate m_activate;
    wxString m_currentContentPath;
    bool m_contentTextEdited = false; // typed since the last move
    bool m_moving = false;
};
