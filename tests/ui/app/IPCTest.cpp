// The local IPC's pieces in process: topics, decoding and dispatch of an
// execute request, and the socket path's length.
#include "ui/app/VellMoviesApp.h"
#include "ui/app/VellMoviesAppConnection.h"
#include "ui/app/VellMoviesAppServer.h"

#include "support/desktop/LogCapture.h"

#include <gtest/gtest.h>

#include <wx/ipc.h>
#include <wx/stdpaths.h>

#include <cstring>
#include <memory>

TEST(IPC, OnlyTheTwoTopicsAreAccepted) {
    // The server is never given a socket; its accept method is called directly.
    VellMoviesAppServer server;
    for (const char* topic : {"ContentDisc", "LocalFileAction"}) {
        // The caller owns the accepted connection, so the test has to delete it.
        std::unique_ptr<wxConnectionBase> connection(server.OnAcceptConnection(topic));
        ASSERT_NE(nullptr, connection) << topic;
        connection->SetConnected(false); // it never had a peer
    }
    // Topics are compared exactly, including their case.
    for (const char* topic : {"contentdisc", "Other", ""}) {
        EXPECT_EQ(nullptr, server.OnAcceptConnection(topic)) << topic;
    }
}

TEST(IPC, ExecuteDataIsDecodedByFormatAndCutAtTheFirstNul) {
    // The literal is split after \x9F because the "e" that follows is itself a hex digit and would
    // be read as part of the escape.
    const char utf8[] = "export;/m/Gr\xC3\xBC\xC3\x9F" "e.zip";
    EXPECT_EQ(wxString::FromUTF8(utf8), VellMoviesAppConnection::DecodeText(utf8, sizeof(utf8), wxIPC_UTF8TEXT));
    const wchar_t wide[] = L"play;/m/\u00E9t\u00E9.zip";
    // The size is in bytes, not characters. A wchar_t has four bytes on Linux, hence the UTF-32
    // format.
    EXPECT_EQ(wxString(wide), VellMoviesAppConnection::DecodeText(wide, sizeof(wide), wxIPC_UTF32TEXT));
    const char plain[] = "play;/m/plain.zip";
    EXPECT_EQ("play;/m/plain.zip", VellMoviesAppConnection::DecodeText(plain, sizeof(plain), wxIPC_TEXT));
    const char twice[] = "play;/m/a.zip\0rest";
    // sizeof covers "rest" and its NUL too, so the cut comes from the decoding and not from the
    // size passed in.
    EXPECT_EQ("play;/m/a.zip", VellMoviesAppConnection::DecodeText(twice, sizeof(twice), wxIPC_UTF8TEXT));
    EXPECT_EQ("", VellMoviesAppConnection::DecodeText(plain, sizeof(plain), wxIPC_PRIVATE));
    EXPECT_EQ("", VellMoviesAppConnection::DecodeText(plain, 0, wxIPC_UTF8TEXT));
    // \xC3 opens a two-byte character, but a dot follows. The whole text is then dropped; no
    // readable part of it is returned.
    const char invalid[] = "play;/m/\xC3.zip";
    EXPECT_EQ("", VellMoviesAppConnection::DecodeText(invalid, sizeof(invalid), wxIPC_UTF8TEXT));
}

TEST(IPC, AFileActionSplitsAtTheFirstSemicolonOnly) {
    struct Case {
        const char* text;
        const char* action;
        const char* file;
    };
    // Later semicolons belong to the file name, so "a;b;c.zip" stays whole. Without any semicolon
    // the entire text is the action and the file is empty.
    const Case cases[] = {
        {"play;/m/a.zip", "play", "/m/a.zip"},
        {"export;/m/a;b;c.zip", "export", "/m/a;b;c.zip"},
        {"play", "play", ""},
        {";/m/a.zip", "", "/m/a.zip"},
        {"burn;", "burn", ""},
    };
    for (const Case& c : cases) {
        wxString action;
        wxString file;
        VellMoviesAppConnection::SplitLocalFileAction(c.text, action, file);
        EXPECT_EQ(c.action, action) << c.text;
        EXPECT_EQ(c.file, file) << c.text;
    }
}

TEST(IPC, ExecuteRequestsReachTheApplicationAndUnknownWordsAreRefused) {
    QeraTest::LogCapture log;
    VellMoviesAppConnection connection;
    const char request[] = "download;/m/x;y.zip";
    EXPECT_TRUE(connection.OnExecute("LocalFileAction", request, sizeof(request), wxIPC_UTF8TEXT));
    EXPECT_EQ("download", wxGetApp().pendingAction());
    EXPECT_EQ("/m/x;y.zip", wxGetApp().pendingFile());

    const char unknown[] = "rm -rf;/m/z.zip";
    // An unknown action still counts as handled: the result is true, a warning is logged, and the
    // pending "download" stays in place.
    EXPECT_TRUE(connection.OnExecute("LocalFileAction", unknown, sizeof(unknown), wxIPC_UTF8TEXT));
    EXPECT_EQ("download", wxGetApp().pendingAction());
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Unknown action \"rm -rf\""));

    const char disc[] = "/media/DISC";
    EXPECT_TRUE(connection.OnExecute("ContentDisc", disc, sizeof(disc), wxIPC_UTF8TEXT));
    EXPECT_EQ("/media/DISC", wxGetApp().pendingContentDiscPath());

    // Only an unknown topic makes the call itself fail.
    EXPECT_FALSE(connection.OnExecute("Other", disc, sizeof(disc), wxIPC_UTF8TEXT));
    // One byte is just the NUL, so the path is empty. The request is accepted but does not replace
    // the disc already pending.
    EXPECT_TRUE(connection.OnExecute("ContentDisc", "", 1, wxIPC_UTF8TEXT));
    EXPECT_EQ("/media/DISC", wxGetApp().pendingContentDiscPath());
    connection.SetConnected(false); // it never had a peer
}

TEST(IPC, TheServiceIsTheSocketInTheDataFolder) {
    EXPECT_EQ(wxStandardPaths::Get().GetUserLocalDataDir() + "/.VPIPC", VellMoviesAppServer::GetServiceName());
}

// A Linux socket address holds 108 bytes for the path, including the NUL, so 107 are usable. The
// accented path below has only 61 characters but 1 + 60 * 2 = 121 bytes, and is refused.
TEST(IPC, ASocketPathLongerThanASocketAddressHoldsIsRefusedClearly) {
    const wxString fits = "/" + wxString('a', 106);  // 107 bytes and the NUL
    const wxString tooLong = "/" + wxString('a', 107); // 108 bytes: no room for the NUL
    EXPECT_EQ("", VellMoviesAppServer::CheckServiceName(fits));
    const wxString problem = VellMoviesAppServer::CheckServiceName(tooLong);
    EXPECT_TRUE(problem.Contains("108 bytes")) << problem;
    EXPECT_TRUE(problem.Contains("at most 107 bytes")) << problem;
    // Multi-byte characters count by their bytes.
    EXPECT_NE("", VellMoviesAppServer::CheckServiceName("/" + wxString(wxUniChar(0xE9), 60)));

    // The capture has to be in place before Create(), which reports the refusal as a warning
    // besides returning false.
    QeraTest::LogCapture log;
    VellMoviesAppServer server;
    EXPECT_FALSE(server.Create(tooLong));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "is 108 bytes long"));
}
