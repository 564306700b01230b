// The switch's process hides its memory: checked in a child process, so
// that the test program itself stays debuggable.

#include "process_privacy.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace halvern::test {
namespace {

TEST(ProcessPrivacy, AfterForbiddingCoreDumpsTheProcessIsNotDumpable)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool before = prctl(PR_GET_DUMPABLE) == 1;
        const bool set = forbidCoreDumps();
        const bool after = prctl(PR_GET_DUMPABLE) == 0;
        _exit(before && set && after ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace halvern::test
