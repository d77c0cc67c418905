// The reader's "Book Display Settings": theme, typeface, alignment, font
// size and line height of the built-in viewer page, kept as the engine's
// preferences "epub_theme", "epub_typeface", "epub_alignment",
// "epub_fontscale" and "epub_linescale", which the page reads from the
// playback server.
#pragma once

#include "ui/layouts/VellMoviesFrames.h"

namespace YEX {
class Preferences;
}

class VPReaderSettingsDialog : public ReaderSettingsDialog {
public:
    VPReaderSettingsDialog(wxWindow* parent, YEX::Preferences* preferences);

    // OK: stores all five preferences.
    bool TransferDataFromWindow() override;

    wxChoice* GetThemeChoice() const { return m_themeChoice; }
    wxChoice* GetTypefaceChoice() const { return m_typefaceChoice; }
    wxChoice* GetAlignmentChoice() const { return m_alignmentChoice; }
    wxSpinCtrl* GetFontSizeSpin() const { return m_fontSizeSpin; }
    wxSpinCtrl* GetLineHeightSpin() const { return m_lineHeightSpin; }

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnInitDialog(wxInitDialogEvent& event) override;

private:
    YEX::Preferences* m_preferences;
};
