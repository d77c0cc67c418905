#include "ui/viewers/VPReaderSettingsDialog.h"

#include "ui/common/StringHelpers.h"

#include "library/database/Preferences.h"

#include <Poco/Exception.h>

#include <wx/choice.h>
#include <wx/log.h>
#include <wx/spinctrl.h>

namespace {

// The stored value of each choice's items, item 0 ("Default") first.
const char* const THEMES[] = {"", "day", "night", "sepia"};
const char* const TYPEFACES[] = {"", "sans", "serif"};
const char* const ALIGNMENTS[] = {"", "left", "justify"};

template <size_t N> int itemOf(const char* const (&values)[N], const std::string& stored) {
    for (size_t i = 1; i < N; ++i) {
        if (stored == values[i]) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

template <size_t N> std::string valueOf(const char* const (&values)[N], int item) {
    return item > 0 && static_cast<size_t>(item) < N ? values[item] : "";
}

// A scale stored as 0, absent or no number shows 100 %.
int scaleOf(int stored) { return stored == 0 ? 100 : stored; }

} // namespace

VPReaderSettingsDialog::VPReaderSettingsDialog(wxWindow* parent, YEX::Preferences* preferences)
    : ReaderSettingsDialog(parent, wxID_ANY, _("Book Display Settings"), wxDefaultPosition, wxSize(-1, -1),
                           wxDEFAULT_DIALOG_STYLE),
      m_preferences(preferences) {}

void VPReaderSettingsDialog::OnInitDialog(wxInitDialogEvent& event) {
    if (m_preferences != nullptr) {
        try {
            m_themeChoice->SetSelection(itemOf(THEMES, m_preferences->read("epub_theme")));
            m_typefaceChoice->SetSelection(itemOf(TYPEFACES, m_preferences->read("epub_typeface")));
            m_alignmentChoice->SetSelection(itemOf(ALIGNMENTS, m_preferences->read("epub_alignment")));
            m_fontSizeSpin->SetValue(scaleOf(m_preferences->readInt("epub_fontscale")));
            m_lineHeightSpin->SetValue(scaleOf(m_preferences->readInt("epub_linescale")));
        } catch (const Poco::Exception& e) {
            // Preferences that cannot be read leave the defaults shown.
            wxLogError("%s", wxStrFromStd(e.displayText()));
        }
    }
    event.Skip();
}

bool VPReaderSettingsDialog::TransferDataFromWindow() {
    if (!ReaderSettingsDialog::TransferDataFromWindow()) {
        return false;
    }
    if (m_preferences == nullptr) {
        return true;
    }
    try {
        m_preferences->write("epub_theme", valueOf(THEMES, m_themeChoice->GetSelection()));
        m_preferences->write("epub_typeface", valueOf(TYPEFACES, m_typefaceChoice->GetSelection()));
        m_preferences->write("epub_alignment", valueOf(ALIGNMENTS, m_alignmentChoice->GetSelection()));
        m_preferences->write("epub_fontscale", m_fontSizeSpin->GetValue());
        m_preferences->write("epub_linescale", m_lineHeightSpin->GetValue());
    } catch (const Poco::Exception& e) {
        wxLogError("%s", wxStrFromStd(e.displayText()));
    }
    return true;
}

void VPReaderSettingsDialog::OnClose(wxCloseEvent& event) { event.Skip(); }
