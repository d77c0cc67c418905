#include "ui/common/TaskbarHelper_Linux.h"

#include "platform/desktop/LauncherEntryProgress.h"
#include "ui/common/ApplicationInfo.h"

TaskbarHelper_Linux::TaskbarHelper_Linux(wxTopLevelWindow* window, QeraPlatform::LauncherProgress* launcher)
    : TaskbarHelperBase(window), m_launcher(launcher) {}

TaskbarHelper_Linux::~TaskbarHelper_Linux() = default;

QeraPlatform::LauncherProgress& TaskbarHelper_Linux::launcher() {
    if (m_launcher == nullptr) {
        m_ownLauncher.reset(new QeraPlatform::LauncherEntryProgress(ApplicationInfo::DESKTOP_FILE));
        m_launcher = m_ownLauncher.get();
    }
    return *m_launcher;
}

void TaskbarHelper_Linux::SetProgressValue(long long value, long long total) {
    m_progress = static_cast<double>(value) / static_cast<double>(total);
    send();
}

void TaskbarHelper_Linux::SetProgressState(ProgressState state) {
    m_state = state;
    send();
}

void TaskbarHelper_Linux::send() { launcher().update(m_progress, m_state != PROGRESS_NONE); }
