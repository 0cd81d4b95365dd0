#pragma once

#include <string_view>

namespace tavra::updater {

// The processor this program was compiled for, as release addresses and platform keys name it. Taken
// from the compiler, not the machine: an update must be a program of the same processor, or it
// would replace a running program with one that cannot start. A processor without a name here asks
// for "unknown", which no release names.
#if defined(__x86_64__)
#define TAVRA_BUILD_ARCH "x86_64"
#elif defined(__aarch64__)
#define TAVRA_BUILD_ARCH "aarch64"
#elif defined(__i386__)
#define TAVRA_BUILD_ARCH "i686"
#elif defined(__arm__)
#define TAVRA_BUILD_ARCH "armv7"
#elif defined(__riscv) && __riscv_xlen == 64
#define TAVRA_BUILD_ARCH "riscv64"
#else
#define TAVRA_BUILD_ARCH "unknown"
#endif

inline constexpr std::string_view kLinuxTarget = "linux";
inline constexpr std::string_view kBuildArch = TAVRA_BUILD_ARCH;
// The key of this build's package in a release description's "platforms".
inline constexpr std::string_view kBuildPlatformKey = "linux-" TAVRA_BUILD_ARCH;

#undef TAVRA_BUILD_ARCH

}  // namespace tavra::updater
