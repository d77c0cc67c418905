/*
 * Runs the taskbar helper against a fake launcher that records each update as a fraction and a
 * visibility flag. The tool list of the base class is tested through a small subclass that only
 * counts how often Realize is called.
 */
#include "ui/common/TaskbarHelper_Linux.h"

#include "fakes/desktop/FakeLauncherProgress.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using Update = std::pair<double, bool>;

TEST(TaskbarHelper_Linux, TheBarIsHiddenOnlyInTheNoneState) {
    QeraTest::FakeLauncherProgress launcher;
    TaskbarHelper_Linux helper(nullptr, &launcher);
    helper.SetProgressValue(50, 100);
    helper.SetProgressState(TaskbarHelperBase::PROGRESS_NORMAL);
    helper.SetProgressValue(75, 100);
    helper.SetProgressState(TaskbarHelperBase::PROGRESS_ERROR);
    helper.SetProgressState(TaskbarHelperBase::PROGRESS_INDETERMINATE);
    helper.SetProgressState(TaskbarHelperBase::PROGRESS_NONE);
    // Every call sends both parts. The value set first, 50 / 100, goes out hidden; the normal
    // state shows it. The error and indeterminate states look alike here, and the last state hides
    // the bar but keeps 0.75.
    const std::vector<Update> expected = {
        {0.5, false}, {0.5, true}, {0.75, true}, {0.75, true}, {0.75, true}, {0.75, false},
    };
    EXPECT_EQ(expected, launcher.updates);
}

TEST(TaskbarHelper_Linux, TheValueIsNotClamped) {
    QeraTest::FakeLauncherProgress launcher;
    TaskbarHelper_Linux helper(nullptr, &launcher);
    helper.SetProgressState(TaskbarHelperBase::PROGRESS_NORMAL);
    helper.SetProgressValue(150, 100);
    EXPECT_EQ(Update(1.5, true), launcher.updates.back());
}

namespace {

class CountingHelper : public TaskbarHelperBase {
public:
    CountingHelper() : TaskbarHelperBase(nullptr) {}
    int realized = 0;
    void Realize() override { ++realized; }
};

} // namespace

TEST(TaskbarHelperBase, ToolOperationsChangeEveryToolOfTheIdAndRealize) {
    CountingHelper helper;
    helper.AddTool(1, "one", wxIcon());
    helper.AddTool(2, "two", wxIcon());
    helper.AddTool(1, "one again", wxIcon());
    helper.EnableTool(1, false);
    ASSERT_EQ(3u, helper.tools().size());
    EXPECT_FALSE(helper.tools()[0].enabled);
    EXPECT_TRUE(helper.tools()[1].enabled);
    EXPECT_FALSE(helper.tools()[2].enabled);
    // With two tools of the same id, the first one added is found.
    EXPECT_EQ("one", helper.findTool(1)->label);
    EXPECT_EQ(nullptr, helper.findTool(3));
    helper.SetToolIcon(2, wxIcon());
    // Three additions, one enabling and one icon change. EnableTool altered two tools but realized
    // once.
    EXPECT_EQ(5, helper.realized);
}
