// The event that carries a content-disc path to the main window: queued on
// the application object, whose handler the main window binds.
#pragma once

#include <wx/event.h>

wxDECLARE_EVENT(wxEVT_CONTENTPATH, wxCommandEvent);
