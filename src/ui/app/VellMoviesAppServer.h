// The local IPC server: a second instance of the application hands its
// request to this one over the toolkit's IPC protocol on the Unix socket
// ".VPIPC" of the data folder, with the topics "ContentDisc" and
// "LocalFileAction".
#pragma once

#include <wx/sckipc.h>

class VellMoviesAppServer : public wxTCPServer {
public:
    static const char* const TOPIC_CONTENT_DISC;
    static const char* const TOPIC_LOCAL_FILE_ACTION;

    ~VellMoviesAppServer() override;

    // The socket path: the data folder's ".VPIPC".
    static wxString GetServiceName();
    // Why the socket path cannot be used (longer than a Unix socket
    // address holds), or "" when it can.
    static wxString CheckServiceName(const wxString& path);

    // Refuses a path that does not fit a socket address (logged as a
    // warning) instead of listening on a truncated one.
    bool Create(const wxString& serverName) override;
    wxConnectionBase* OnAcceptConnection(const wxString& topic) override;
};
