#include "ui/dialogs/FocusKeeper.h"

#include <wx/toplevel.h>

bool FocusKeeper::FocusInDialog(wxWindow* focus) const {
    return focus != nullptr && wxGetTopLevelParent(focus) == wxGetTopLevelParent(m_fallback);
}

void FocusKeeper::Park(const std::vector<wxWindow*>& controls) {
    m_parked = nullptr;
    wxWindow* focus = wxWindow::FindFocus();
    bool inControls = false;
    for (wxWindow* control : controls) {
        for (wxWindow* w = focus; w != nullptr && !w->IsTopLevel(); w = w->GetParent()) {
            if (w == control) {
                inControls = true;
                m_parked = control;
                break;
            }
        }
    }
    if (inControls || !FocusInDialog(focus)) {
        m_fallback->SetFocus();
    }
}

void FocusKeeper::Restore() {
    wxWindow* parked = m_parked;
    m_parked = nullptr;
    if (parked == nullptr || !parked->IsEnabled() || !parked->IsShown()) {
        return;
    }
    wxWindow* focus = wxWindow::FindFocus();
    if (focus == m_fallback || !FocusInDialog(focus)) {
        parked->SetFocus();
    }
}
