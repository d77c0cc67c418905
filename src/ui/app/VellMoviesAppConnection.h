// One connection of a second instance: it executes one request as text and
// disconnects.
#pragma once

#include <wx/sckipc.h>

class VellMoviesAppConnection : public wxTCPConnection {
public:
    ~VellMoviesAppConnection() override;

    // The text of an execute request by its IPC format (UTF-32, UTF-8 or
    // the locale's text; any other format gives ""), cut at its first NUL.
    static wxString DecodeText(const void* data, size_t size, wxIPCFormat format);
    // "LocalFileAction" text: the action before the first ";", the file
    // after it (the whole text is the action when there is none).
    static void SplitLocalFileAction(const wxString& text, wxString& action, wxString& file);

    bool OnExecute(const wxString& topic, const void* data, size_t size, wxIPCFormat format) override;
};
