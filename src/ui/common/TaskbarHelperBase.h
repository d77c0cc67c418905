// A progress display on the application's task-bar or launcher entry, and
// the task-bar buttons of platforms that have them. The base shows nothing.
#pragma once

#include <wx/icon.h>
#include <wx/string.h>

#include <vector>

class wxRect;
class wxTopLevelWindow;

struct TaskbarTool {
    int id;
    bool enabled;
    wxString label;
    wxIcon icon;
};

class TaskbarHelperBase {
public:
    enum ProgressState {
        PROGRESS_NONE = 0,
        PROGRESS_INDETERMINATE = 1,
        PROGRESS_NORMAL = 2,
        PROGRESS_ERROR = 3,
    };

    explicit TaskbarHelperBase(wxTopLevelWindow* window) : m_window(window) {}
    virtual ~TaskbarHelperBase();

    // Callers pass a positive total; the value is not clamped.
    virtual void SetProgressValue(long long value, long long total);
    virtual void SetProgressState(ProgressState state);
    virtual void SetThumbnailClip(const wxRect& clip);
    // Each appends or changes tools, then calls Realize.
    virtual void AddTool(int id, const wxString& label, const wxIcon& icon);
    virtual void EnableTool(int id, bool enable);
    virtual void SetToolIcon(int id, const wxIcon& icon);
    virtual void Realize();

    // The first tool with that id, or null.
    TaskbarTool* findTool(int id);
    const std::vector<TaskbarTool>& tools() const { return m_tools; }

protected:
    wxTopLevelWindow* m_window; // not owned
    std::vector<TaskbarTool> m_tools;
};
