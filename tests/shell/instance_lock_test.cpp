#include "shell/instance_lock.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// A launch handed to an instance that is ending waits for that process to let the lock go, without
// taking it: the launch then starts anew and takes it itself.
TEST(InstanceLock, AWaiterSeesItFreeOnlyOnceItsHolderHasEnded) {
    char pattern[] = "/tmp/tavra-lock-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string directory = pattern;
    int end_holder[2];
    ASSERT_EQ(pipe(end_holder), 0);
    int held[2];
    ASSERT_EQ(pipe(held), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        close(end_holder[1]);
        const bool taken = take_instance_lock(directory, "com.example.app") == InstanceLock::Acquired;
        char byte = taken ? 'y' : 'n';
        static_cast<void>(write(held[1], &byte, 1));
        static_cast<void>(read(end_holder[0], &byte, 1));  // until the test closes its end
        _exit(0);
    }
    close(end_holder[0]);
    close(held[1]);
    char taken = 0;
    ASSERT_EQ(read(held[0], &taken, 1), 1);
    ASSERT_EQ(taken, 'y');

    EXPECT_FALSE(wait_until_instance_lock_free(directory, "com.example.app", std::chrono::steady_clock::now()));
    EXPECT_TRUE(wait_until_instance_lock_free(directory, "com.example.other", std::chrono::steady_clock::now()));
    close(end_holder[1]);
    EXPECT_TRUE(wait_until_instance_lock_free(directory, "com.example.app",
                                              std::chrono::steady_clock::now() + std::chrono::minutes(1)));
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    // The waiter let it go again.
    EXPECT_EQ(take_instance_lock(directory, "com.example.app"), InstanceLock::Acquired);
    close(held[0]);
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace tavra::shell
