// Line breaks for texts that must fit a width, such as the labels a service
// sends: the toolkit's own wrapping breaks only at spaces, so that one long
// word kept its whole width and pushed a dialog's buttons off the screen.
#pragma once

#include <wx/string.h>

#include <functional>

class wxControl;

// The text with line breaks put in so that no line is wider than maxWidth
// as `width` measures it: at spaces where a line can end there, inside a
// word that is wider than a line by itself. Nothing of the text is lost
// but the spaces a break replaces. Every line holds at least one
// character, so that a width below one glyph's still ends.
wxString BreakIntoLines(const wxString& text, int maxWidth, const std::function<int(const wxString&)>& width);

// Sets the label of the control (a static text or a check box) to the
// text broken to maxWidth in the control's font, shown as it is: an "&" in
// it is no mnemonic.
void SetBrokenLabel(wxControl* control, const wxString& text, int maxWidth);
