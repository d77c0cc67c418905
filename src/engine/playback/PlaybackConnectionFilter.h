// Holds a new connection back while the playback server's queue of waiting
// connections is full, rather than let the server refuse it. The server
// keeps its four threads and 32 queued connections; a client beyond those
// waits, first here and then in the socket's listen backlog, until a
// thread takes a connection from the queue, instead of being closed at
// once (which makes a player's request fail and a busy client reconnect in
// a loop). While the server stops, nothing is held back: the connection is
// turned away.
#pragma once

#include "playback/PublishedParamsList.h"

#include <Poco/Event.h>
#include <Poco/Net/TCPServer.h>
#include <Poco/SharedPtr.h>

namespace YEX {

class PlaybackConnectionFilter : public Poco::Net::TCPServerConnectionFilter {
public:
    PlaybackConnectionFilter(const Poco::SharedPtr<PublishedParamsList>& published, int maxQueued);

    // The server whose queue is watched (not owned; it owns this filter and
    // calls accept only between its start and its stop).
    void watch(const Poco::Net::TCPServer* server) { _server = server; }

    // On the server's acceptor thread: waits while the queue is full and
    // the server runs; true when the connection may be queued.
    bool accept(const Poco::Net::StreamSocket& socket) override;

    // A connection has left the queue (a thread took it).
    void connectionTaken() { _taken.set(); }

protected:
    ~PlaybackConnectionFilter() override;

private:
    Poco::SharedPtr<PublishedParamsList> _published;
    const int _maxQueued;
    const Poco::Net::TCPServer* _server = nullptr;
    Poco::Event _taken{Poco::Event::EVENT_AUTORESET};
};

} // namespace YEX
