#include "shell/instance_lock.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace tavra::shell {
namespace {

TEST(InstanceLock, OneProcessHoldsItUntilItEnds) {
    char pattern[] = "/tmp/tavra-lock-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string directory = pattern;

    // Another process takes the lock and ends: the lock goes with it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(take_instance_lock(directory, "com.example.app") == InstanceLock::Acquired ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(take_instance_lock(directory, "com.example.app"), InstanceLock::Acquired);
    // A second taker, as a second launch would be, finds it held; another application does not.
    EXPECT_EQ(take_instance_lock(directory, "com.example.app"), InstanceLock::HeldElsewhere);
    EXPECT_EQ(take_instance_lock(directory, "com.example.other"), InstanceLock::Acquired);
    EXPECT_EQ(take_instance_lock(directory + "/missing", "com.example.app"), InstanceLock::Unavailable);
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace tavra::shell
