// The event connections that a layout makes at the end of its constructor,
// remembered so that its destructor disconnects exactly the same events
// (source, id, type, handler and owner) in the same order.
#pragma once

#include <wx/event.h>

#include <vector>

class LayoutConnections {
public:
    // source->Connect(id, type, function, nullptr, owner), remembered.
    void Connect(wxEvtHandler* source, int id, wxEventType type, wxObjectEventFunction function,
                 wxEvtHandler* owner);
    // Every remembered connection disconnected, in the order they were made.
    void DisconnectAll();

private:
    struct Connection {
        wxEvtHandler* source;
        int id;
        wxEventType type;
        wxObjectEventFunction function;
        wxEvtHandler* owner;
    };
    std::vector<Connection> m_connections;
};
