// The entry of the test programs that run outside a desktop session.
// CTest runs their cases in shards, several cases a process, through
// GoogleTest's sharding variables. Some cases run this program again for a
// child case (--gtest_filter naming it): the child must run the case it
// names, not its share of it under the parent's shard, so the variables are
// removed once GoogleTest has picked the cases of this process.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class ShardOfThisProcessOnly : public testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const testing::UnitTest&) override {
        ::unsetenv("GTEST_SHARD_INDEX");
        ::unsetenv("GTEST_TOTAL_SHARDS");
    }
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ShardOfThisProcessOnly);
    return RUN_ALL_TESTS();
}
