// The about box: name, version, copyright and the maker's link. Eight
// clicks on the version open a hidden chooser of the service environment
// and the beta update channel; the choice goes into the user settings and
// to the engine at once.
#pragma once

#include "ui/layouts/VellMoviesFrames.h"

namespace YEX {
class ContentManager;
}

class VellMoviesAboutDialog : public AboutDialog {
public:
    // manager: the engine that a chosen environment is handed to; it must
    // outlive the dialog.
    VellMoviesAboutDialog(wxWindow* parent, YEX::ContentManager& manager);

    // The copyright line as shown: "(c)" and "(C)" become the sign.
    static wxString CopyrightText(const std::string& copyright);

    // The click that opens the chooser.
    // The maker link's URL for its shown address: the HTTP scheme in front
    // of an address without one.
    static wxString LinkURL(const wxString& address);

    static constexpr int CLICKS_TO_CHOOSER = 8;

    void SetLogo(const wxBitmap& logo);

protected:
    void OnAppVersionClick(wxMouseEvent& event) override;

private:
    void ChooseEnvironment();

    YEX::ContentManager& m_manager;
    int m_clicks = 0;
};

// The about command: shows the box modally over the parent.
void ShowAboutDialog(wxWindow* parent, YEX::ContentManager& manager);
