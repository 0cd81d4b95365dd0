#include "shell/process_restart.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tavra::shell {
namespace {

// The restarted program gets the standard three and nothing else, whatever this process had open
// without close-on-exec; its output still reaches whoever reads this process's.
TEST(ProcessRestart, OnlyTheStandardStreamsCrossTheExec) {
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        // Descriptors such as a library leaves open: low, high and one with close-on-exec cleared.
        int leaked[2];
        if (pipe(leaked) != 0 || dup2(leaked[0], 200) < 0) _exit(3);
        const int cleared = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (cleared < 0 || fcntl(cleared, F_SETFD, 0) != 0) _exit(3);
        // The shell's own `[` opens nothing: every descriptor it sees came across the exec.
        std::string script = "seen=''; for fd in";
        for (int fd = 0; fd <= 256; ++fd) script += " " + std::to_string(fd);
        script += "; do [ -e /proc/$$/fd/$fd ] && seen=\"$seen $fd\"; done; echo \"$seen\"";
        std::vector<std::string> arguments{"sh", "-c", script};
        exec_with_standard_streams_only("/bin/sh", arguments);
        _exit(4);
    }
    close(output[1]);
    std::string seen;
    char buffer[256];
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(n));
    close(output[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(seen, " 0 1 2\n");
}

// A program that cannot be started leaves this process as it was, its descriptors still usable.
TEST(ProcessRestart, AFailedExecReturnsWithTheProcessIntact) {
    int kept[2];
    ASSERT_EQ(pipe(kept), 0);
    std::vector<std::string> arguments{"missing"};
    exec_with_standard_streams_only("/nonexistent/program", arguments);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(write(kept[1], "x", 1), 1);
    char byte = 0;
    EXPECT_EQ(read(kept[0], &byte, 1), 1);
    close(kept[0]);
    close(kept[1]);
}

}  // namespace
}  // namespace tavra::shell
