#include "ui/common/TaskbarHelperBase.h"

TaskbarHelperBase::~TaskbarHelperBase() = default;

void TaskbarHelperBase::SetProgressValue(long long, long long) {}

void TaskbarHelperBase::SetProgressState(ProgressState) {}

void TaskbarHelperBase::SetThumbnailClip(const wxRect&) {}

void TaskbarHelperBase::Realize() {}

void TaskbarHelperBase::AddTool(int id, const wxString& label, const wxIcon& icon) {
    m_tools.push_back(TaskbarTool{id, true, label, icon});
    Realize();
}

void TaskbarHelperBase::EnableTool(int id, bool enable) {
    for (TaskbarTool& tool : m_tools) {
        if (tool.id == id) {
            tool.enabled = enable;
        }
    }
    Realize();
}

void TaskbarHelperBase::SetToolIcon(int id, const wxIcon& icon) {
    for (TaskbarTool& tool : m_tools) {
        if (tool.id == id) {
            tool.icon = icon;
        }
    }
    Realize();
}

TaskbarTool* TaskbarHelperBase::findTool(int id) {
    for (TaskbarTool& tool : m_tools) {
        if (tool.id == id) {
            return &tool;
        }
    }
    return nullptr;
}
