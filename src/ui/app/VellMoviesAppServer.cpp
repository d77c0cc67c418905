/*
 * Accepts requests from later starts of the program on a Unix socket. Both sides take the path
 * from GetServiceName and test it with CheckServiceName, the server in Create and the sender
 * before it connects, so they refuse the same paths. Only the two known topics get a connection
 * object.
 */
#include "ui/app/VellMoviesAppServer.h"

#include "ui/app/AppFolders.h"
#include "ui/app/VellMoviesAppConnection.h"
#include "ui/common/StringHelpers.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <sys/un.h>

const char* const VellMoviesAppServer::TOPIC_CONTENT_DISC = "ContentDisc";
const char* const VellMoviesAppServer::TOPIC_LOCAL_FILE_ACTION = "LocalFileAction";

VellMoviesAppServer::~VellMoviesAppServer() = default;

wxString VellMoviesAppServer::GetServiceName() {
    const wxString path = wxStrFromStd(AppFolders::fromToolkit().ipcSocket);
    wxLogDebug("Socket FileName = %s", path);
    return path;
}

wxString VellMoviesAppServer::CheckServiceName(const wxString& path) {
    // Counted in bytes of the file name encoding, not in characters: in UTF-8 an "é" takes two.
    const size_t length = wxString(path).fn_str().length();
    // With the 108-byte sun_path of Linux the room is 107: a path of 107 bytes passes, one of 108
    // is refused.
    const size_t room = sizeof(sockaddr_un::sun_path) - 1; // and its NUL
    if (length > room) {
        return wxString::Format(_("The IPC socket path \"%s\" is %lu bytes long; a socket path holds at most %lu "
                                  "bytes, so other starts of the application cannot reach this one."),
                                path, static_cast<unsigned long>(length), static_cast<unsigned long>(room));
    }
    return wxString();
}

bool VellMoviesAppServer::Create(const wxString& serverName) {
    const wxString problem = CheckServiceName(serverName);
    if (!problem.empty()) {
        wxLogWarning("%s", problem);
        return false;
    }
    return wxTCPServer::Create(serverName);
}

wxConnectionBase* VellMoviesAppServer::OnAcceptConnection(const wxString& topic) {
    if (topic == TOPIC_CONTENT_DISC || topic == TOPIC_LOCAL_FILE_ACTION) {
        return new VellMoviesAppConnection();
    }
    // Null refuses the connection.
    return nullptr;
}
