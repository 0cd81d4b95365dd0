#pragma once

namespace tavra::desktop {

// The program: assembles the application, builds its context on a thread of its own (8 MiB of
// stack), builds the application and runs its event loop on the calling (main) thread for the rest
// of the process. Never returns: the process ends with the code of the exit request let through,
// 0 for a second launch, or 101 with a message on standard error when start-up fails.
[[noreturn]] void run(int argc, char** argv);

}  // namespace tavra::desktop
