/*
 * Connects event handlers and keeps the exact arguments of each connection, so that DisconnectAll,
 * which needs every source still alive, can undo them in order and then forget them.
 */
#include "ui/layouts/LayoutConnections.h"

void LayoutConnections::Connect(wxEvtHandler* source, int id, wxEventType type, wxObjectEventFunction function,
                                wxEvtHandler* owner) {
    source->Connect(id, type, function, nullptr, owner);
    m_connections.push_back(Connection{source, id, type, function, owner});
}

void LayoutConnections::DisconnectAll() {
    for (const Connection& c : m_connections) {
        c.source->Disconnect(c.id, c.type, c.function, nullptr, c.owner);
    }
    m_connections.clear();
}
