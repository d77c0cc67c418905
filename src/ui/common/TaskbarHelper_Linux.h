// Progress on the application's launcher entry (dock or task bar of the
// desktop) through the launcher-entry protocol. The bar is hidden in
// PROGRESS_NONE and shown otherwise; the protocol has no indeterminate or
// error look, so those show the last value like PROGRESS_NORMAL.
#pragma once

#include "ui/common/TaskbarHelperBase.h"

#include <memory>

namespace QeraPlatform {
class LauncherProgress;
}

class TaskbarHelper_Linux : public TaskbarHelperBase {
public:
    // launcher: where the progress goes (not owned); null: the desktop's
    // launcher entry of this application, set up on the first progress call.
    explicit TaskbarHelper_Linux(wxTopLevelWindow* window, QeraPlatform::LauncherProgress* launcher = nullptr);
    ~TaskbarHelper_Linux() override;

    void SetProgressValue(long long value, long long total) override;
    void SetProgressState(ProgressState state) override;

private:
    QeraPlatform::LauncherProgress& launcher();
    void send();

    QeraPlatform::LauncherProgress* m_launcher;
    std::unique_ptr<QeraPlatform::LauncherProgress> m_ownLauncher;
    double m_progress = 0.0;
    ProgressState m_state = PROGRESS_NONE;
};
