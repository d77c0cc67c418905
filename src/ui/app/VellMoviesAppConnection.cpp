/*
 * Turns the bytes of another instance's execute request into a call on the application object.
 * OnExecute chooses the route by topic, after which DecodeText makes the text and, for a file
 * action, SplitLocalFileAction takes it apart. The action word is not checked here but in
 * executeLocalFileAction.
 */
#include "ui/app/VellMoviesAppConnection.h"

#include "ui/app/VellMoviesApp.h"
#include "ui/app/VellMoviesAppServer.h"

#include <wx/strconv.h>

VellMoviesAppConnection::~VellMoviesAppConnection() = default;

wxString VellMoviesAppConnection::DecodeText(const void* data, size_t size, wxIPCFormat format) {
    wxString text;
    if (data == nullptr || size == 0) {
        return text;
    }
    switch (format) {
    case wxIPC_UTF32TEXT:
        // The size counts bytes: with a four-byte wchar_t, 20 bytes give 5 characters.
        text = wxString(static_cast<const wchar_t*>(data), size / sizeof(wchar_t));
        break;
    case wxIPC_UTF8TEXT:
        text = wxString::FromUTF8(static_cast<const char*>(data), size);
        break;
    case wxIPC_TEXT:
        text = wxString(static_cast<const char*>(data), wxConvLibc, size);
        break;
    default:
        break;
    }
    // The size may include a terminating NUL, which would otherwise stay in the text as part of
    // the file name.
    const size_t nul = text.find(wxUniChar(0));
    if (nul != wxString::npos) {
        text.erase(nul);
    }
    return text;
}

void VellMoviesAppConnection::SplitLocalFileAction(const wxString& text, wxString& action, wxString& file) {
    // Only the first ";" splits: "play;/a;b.mkv" gives "play" and "/a;b.mkv".
    const size_t separator = text.find(';');
    if (separator == wxString::npos) {
        action = text;
        file.clear();
    } else {
        action = text.substr(0, separator);
        file = text.substr(separator + 1);
    }
}

bool VellMoviesAppConnection::OnExecute(const wxString& topic, const void* data, size_t size, wxIPCFormat format) {
    const bool disc = topic == VellMoviesAppServer::TOPIC_CONTENT_DISC;
    if (!disc && topic != VellMoviesAppServer::TOPIC_LOCAL_FILE_ACTION) {
        return false;
    }
    const wxString text = DecodeText(data, size, format);
    if (text.empty()) {
        // An empty request is accepted and does nothing; only an unknown topic returns false.
        return true;
    }
    if (disc) {
        wxGetApp().openContentDiscPath(text);
    } else {
        wxString action;
        wxString file;
        SplitLocalFileAction(text, action, file);
        wxGetApp().executeLocalFileAction(action, file);
    }
    return true;
}
