// A message output that discards what it is given: silences the toolkit's
// command-line messages during a quiet parse.
#pragma once

#include <wx/msgout.h>

class NullMessageOutput : public wxMessageOutput {
public:
    void Output(const wxString&) override {}
};
