// A compact busy indicator: a spinning throbber and a short text on a dark
// grey ground, shown over the view while an activity runs.
#pragma once

#include <wx/window.h>

class wxAnimationCtrl;
class wxStaticText;

class wxPDFViewActivityPanel : public wxWindow {
public:
    wxPDFViewActivityPanel() = default;
    wxPDFViewActivityPanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                           const wxSize& size = wxDefaultSize, long style = 0,
                           const wxString& name = wxASCII_STR(wxPanelNameStr))
    {
        Create(parent, id, pos, size, style, name);
    }
    ~wxPDFViewActivityPanel() override = default;

    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0,
                const wxString& name = wxASCII_STR(wxPanelNameStr));

    // Shows the text literally (an ampersand is no mnemonic) and fits the panel to it.
    void SetText(const wxString& text);
    wxString GetText() const;
    wxAnimationCtrl* GetAnimationCtrl() const { return m_animation; }

private:
    wxAnimationCtrl* m_animation = nullptr;
    wxStaticText* m_label = nullptr;
};
