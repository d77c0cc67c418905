// Launcher progress that records each update.
#pragma once

#include "platform/desktop/LauncherProgress.h"

#include <utility>
#include <vector>

namespace QeraTest {

class FakeLauncherProgress : public QeraPlatform::LauncherProgress {
public:
    void update(double progress, bool visible) override { updates.emplace_back(progress, visible); }
    std::vector<std::pair<double, bool>> updates;
};

} // namespace QeraTest
