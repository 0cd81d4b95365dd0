#include "shell/engine_restarts.hpp"

#include <gtest/gtest.h>

namespace tavra::shell {
namespace {

using namespace std::chrono_literals;

TEST(EngineRestarts, AFewWithinTheSpanThenNoneUntilTheOldestHasAgedOut) {
    EngineRestarts restarts;
    const auto start = std::chrono::steady_clock::time_point{} + 1h;
    EXPECT_TRUE(take_engine_restart(restarts, start));
    EXPECT_TRUE(take_engine_restart(restarts, start + 1min));
    EXPECT_TRUE(take_engine_restart(restarts, start + 2min));
    // A process that keeps ending is left alone, and a refusal counts as no restart.
    EXPECT_FALSE(take_engine_restart(restarts, start + 3min));
    EXPECT_FALSE(take_engine_restart(restarts, start + kEngineRestartSpan - 1s));
    EXPECT_TRUE(take_engine_restart(restarts, start + kEngineRestartSpan));
    EXPECT_FALSE(take_engine_restart(restarts, start + kEngineRestartSpan + 30s));
    // Once the engine has run a whole span without ending, the full allowance is back.
    const auto later = start + 2min + 2 * kEngineRestartSpan;
    for (std::size_t i = 0; i < kMaxEngineRestarts; ++i) EXPECT_TRUE(take_engine_restart(restarts, later + i * 1s));
    EXPECT_FALSE(take_engine_restart(restarts, later + 10s));
}

}  // namespace
}  // namespace tavra::shell
