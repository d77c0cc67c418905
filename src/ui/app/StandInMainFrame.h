// A plain frame in the main library window's place until that window
// exists: it starts the library (the content manager), shows its state and
// the update check's, and lists the requests that reach the main window
// (content discs and file actions), also writing them to the log.
#pragma once

#include "library/ContentManager.h"

#include <wx/frame.h>

#include <memory>

class SUUpdateChecker;
class wxCommandEvent;
class wxListBox;
class wxStaticText;

class StandInMainFrame : public wxFrame {
public:
    StandInMainFrame(wxWindow* parent, YEX::ContentManager& manager);
    ~StandInMainFrame() override;

    void setContentDiscPath(const wxString& path);
    void localFileAction(const wxString& action, const wxString& file);

private:
    void onManagerStatus(const void* sender, const YEX::ContentManager::Status& status);
    void showManagerStatus(YEX::ContentManager::Status status);
    void onUpdateStatus(wxCommandEvent& event);
    void onContentPath(wxCommandEvent& event);
    void addRequest(const wxString& text);

    YEX::ContentManager& m_manager;
    std::unique_ptr<SUUpdateChecker> m_checker; // null without update settings
    bool m_ready = false;
    wxStaticText* m_libraryText;
    wxListBox* m_requests;
};
