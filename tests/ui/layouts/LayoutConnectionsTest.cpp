// The connections a layout makes at the end of its constructor and takes
// back in its destructor: exactly those, and nothing that others connected
// to the same sources.
#include "ui/layouts/LayoutConnections.h"

#include <gtest/gtest.h>

#include <wx/event.h>

#include <string>
#include <vector>

namespace {

class Owner : public wxEvtHandler {
public:
    void OnMenu(wxCommandEvent& event) {
        seen.push_back("menu " + std::to_string(event.GetId()));
        event.Skip();
    }
    void OnButton(wxCommandEvent& event) {
        seen.push_back("button");
        event.Skip();
    }
    std::vector<std::string> seen;
};

void send(wxEvtHandler& source, wxEventType type, int id) {
    wxCommandEvent event(type, id);
    source.ProcessEvent(event);
}

} // namespace

TEST(LayoutConnectionsTest, DisconnectingTakesBackExactlyWhatWasConnected) {
    wxEvtHandler frame;
    wxEvtHandler button;
    Owner layout;
    Owner other;
    LayoutConnections connections;
    connections.Connect(&frame, 1000, wxEVT_MENU, wxCommandEventHandler(Owner::OnMenu), &layout);
    connections.Connect(&frame, 1001, wxEVT_MENU, wxCommandEventHandler(Owner::OnMenu), &layout);
    connections.Connect(&button, wxID_ANY, wxEVT_BUTTON, wxCommandEventHandler(Owner::OnButton), &layout);
    // Someone else's handlers on the same sources, types and ids.
    frame.Connect(1000, wxEVT_MENU, wxCommandEventHandler(Owner::OnMenu), nullptr, &other);
    button.Connect(wxID_ANY, wxEVT_BUTTON, wxCommandEventHandler(Owner::OnButton), nullptr, &other);

    send(frame, wxEVT_MENU, 1000);
    send(frame, wxEVT_MENU, 1001);
    send(frame, wxEVT_MENU, 1002);
    send(button, wxEVT_BUTTON, 5);
    EXPECT_EQ((std::vector<std::string>{"menu 1000", "menu 1001", "button"}), layout.seen);

    connections.DisconnectAll();
    layout.seen.clear();
    other.seen.clear();
    send(frame, wxEVT_MENU, 1000);
    send(frame, wxEVT_MENU, 1001);
    send(button, wxEVT_BUTTON, 5);
    EXPECT_TRUE(layout.seen.empty());
    EXPECT_EQ((std::vector<std::string>{"menu 1000", "button"}), other.seen);

    // A second round has nothing left to take back.
    connections.DisconnectAll();
    send(frame, wxEVT_MENU, 1000);
    EXPECT_EQ((std::vector<std::string>{"menu 1000", "button", "menu 1000"}), other.seen);
}
