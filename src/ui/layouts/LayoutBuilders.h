// Small builders shared by the layouts: colours, labels, menu items, nested
// panels, and a dialog's white content panel and standard buttons.
#pragma once

#include <wx/button.h>
#include <wx/colour.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace layout_builders {

const wxColour WHITE(255, 255, 255);
const wxColour BLACK(0, 0, 0);

inline wxColour System(wxSystemColour index) { return wxSystemSettings::GetColour(index); }

// A label with its accelerator: the translated text, a tab, and the
// accelerator as it stands, so that no translation can change the key.
inline wxString WithAccelerator(const wxString& translated, const char* accelerator) {
    return translated + wxT("\t") + wxString::FromAscii(accelerator);
}

inline wxMenuItem* AppendItem(wxMenu* menu, int id, const wxString& label, wxItemKind kind, bool enabled) {
    wxMenuItem* item = new wxMenuItem(menu, id, label, wxEmptyString, kind);
    menu->Append(item);
    if (!enabled) {
        item->Enable(false);
    }
    return item;
}

inline wxStaticText* NewStaticText(wxWindow* parent, const wxString& text, long style = 0,
                            const wxSize& size = wxDefaultSize) {
    wxStaticText* label = new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, size, style);
    label->Wrap(-1);
    return label;
}

// A nested panel, once its children are in place.
inline void SetPanelSizer(wxPanel* panel, wxSizer* sizer) {
    panel->SetSizer(sizer);
    panel->Layout();
    sizer->Fit(panel);
}

// The white panel that holds a dialog's content.
inline wxPanel* NewContentPanel(wxDialog* dialog) {
    wxPanel* panel = new wxPanel(dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    panel->SetBackgroundColour(WHITE);
    return panel;
}

// A standard button of the dialog, with the toolkit's stock label.
inline wxButton* NewStdButton(wxDialog* dialog, wxStdDialogButtonSizer* sizer, wxWindowID id) {
    wxButton* button = new wxButton(dialog, id);
    sizer->AddButton(button);
    return button;
}

inline void FinishDialog(wxDialog* dialog, wxSizer* top) {
    dialog->SetSizer(top);
    dialog->Layout();
    top->Fit(dialog);
    dialog->Centre(wxBOTH);
}

} // namespace layout_builders
