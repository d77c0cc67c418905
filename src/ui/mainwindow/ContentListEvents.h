// The main window's own event types: a content disc handed over by the
// application, deferred item requests, and the engine's notifications
// carried from the engine's threads to the user-interface thread.
#pragma once

#include "ui/controls/ContentItemEvent.h"

#include <wx/event.h>

wxDECLARE_EVENT(wxEVT_CONTENTPATH, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_START_ITEM_ACTION, ContentItemEvent);
wxDECLARE_EVENT(wxEVT_START_ITEM_EXPORT, ContentItemEvent);
wxDECLARE_EVENT(wxEVT_BUFFERING_PROGRESS, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_CONTENT_DATA_STATUS_CHANGED, wxThreadEvent);
wxDECLARE_EVENT(wxEVT_CM_TASK_FINISHED, wxThreadEvent);
wxDECLARE_EVENT(wxEVT_CM_TASK_STARTED, wxThreadEvent);
wxDECLARE_EVENT(wxEVT_CM_STATUS_CHANGED, wxThreadEvent);
wxDECLARE_EVENT(wxEVT_CM_CLOUD_STATUS_CHANGED, wxThreadEvent);
wxDECLARE_EVENT(wxEVT_CM_USER_ACTION_REQUIRED, wxThreadEvent);
wxDECLARE_EVENT(wxEVT_CM_CATEGORIES_UPDATED, wxThreadEvent);
wxDECLARE_EVENT(wxEVT_IMPORT_TO_LIBRARY, wxCommandEvent);
