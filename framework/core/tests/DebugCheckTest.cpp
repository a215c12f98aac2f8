// The debug check: the active form stops the program with the condition and its place, the inactive form
// never evaluates its condition.
#include <gtest/gtest.h>

#include "framework/core/DebugCheck.h"

namespace
{

int counted = 0;

bool count(bool result)
{
    ++counted;
    return result;
}

} // namespace

TEST(DebugCheckTest, ActiveCheckEvaluatesOnceAndStopsOnFalse)
{
    counted = 0;
    CORVANE_DCHECK_ON(count(true));
    EXPECT_EQ(counted, 1);
    EXPECT_DEATH(CORVANE_DCHECK_ON(count(false)),
                 "Check failed: count\\(false\\) \\(.*DebugCheckTest\\.cpp:\\d+\\)");
}

TEST(DebugCheckTest, InactiveCheckNeverEvaluatesItsCondition)
{
    counted = 0;
    CORVANE_DCHECK_OFF(count(false));
    CORVANE_DCHECK_OFF(++counted == 5);
    EXPECT_EQ(counted, 0);
}

TEST(DebugCheckTest, TheBuildChoosesTheFormByNdebug)
{
    counted = 0;
    CORVANE_DCHECK(count(true));
#ifdef NDEBUG
    EXPECT_EQ(counted, 0);
#else
    EXPECT_EQ(counted, 1);
#endif
}
