/*
 * Checks the application context built on a separate thread against the functions that supply its
 * parts, and checks the thread helper's stack size, name and failures. The thread's properties are
 * read from inside it, where pthread_self() names the thread under test. Failures are expected as
 * returned values, even when the work on the thread throws.
 */
#include "app/app_context.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <string>

namespace tavra::app {
namespace {

TEST(AppContext, BuildsTheWholeContextOnItsOwnThread) {
    const EmbeddedAssetTable assets = embedded_asset_table();
    auto built = build_app_context_on_thread(assets);
    ASSERT_TRUE(built.ok());
    const ApplicationContext& context = *built;
    EXPECT_EQ(context.config, application_config());
    EXPECT_EQ(context.package, package_details());
    EXPECT_EQ(context.command_grants,
              resolve_command_grants(capability_definitions(), application_config().capabilities));
    ASSERT_TRUE(context.default_window_icon.has_value());
    EXPECT_EQ(context.default_window_icon->width, 32u);
    // Equal data pointers mean the context refers to the caller's asset entries and has not copied
    // them.
    EXPECT_EQ(context.assets.entries.data(), assets.entries.data());
    EXPECT_EQ(context.assets.hash_key, assets.hash_key);

    // Built twice, the context is the same: it has no input but the asset table.
    const ApplicationContext again = build_app_context(assets);
    EXPECT_EQ(again.config, context.config);
    EXPECT_EQ(again.package, context.package);
    EXPECT_EQ(again.command_grants, context.command_grants);
    EXPECT_EQ(again.default_window_icon, context.default_window_icon);
}

TEST(AppContext, TheContextThreadHasAnEightMebibyteStackAndItsName) {
    std::size_t stack_size = 0;
    std::string name;
    // The work writes to this test's locals, which are read as soon as the call returns, so the
    // call has to wait for the thread to end. A failed ASSERT leaves only the lambda; the size
    // then stays 0 and the name empty, and the checks below fail too.
    const auto failure = run_on_thread_with_stack(kContextThreadStackBytes, kContextThreadName, [&] {
        pthread_attr_t attributes;
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        pthread_attr_getstacksize(&attributes, &stack_size);
        pthread_attr_destroy(&attributes);
        // Linux limits a thread name to 16 bytes with its terminator; the expected name has 15
        // characters and fills the buffer exactly.
        char buffer[16] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
    });
    EXPECT_TRUE(failure.ok());
    EXPECT_GE(stack_size, std::size_t{8'388'608});
    EXPECT_EQ(name, "gen-app-context");
}

TEST(AppContext, FailuresBecomeTheirFixedTexts) {
    const auto threw = run_on_thread_with_stack(kContextThreadStackBytes, kContextThreadName,
                                                [] { throw std::invalid_argument("version does not parse"); });
    ASSERT_FALSE(threw.ok());
    EXPECT_EQ(threw.error(), ContextBuildFailure::BuilderFailed);

    // No system gives a thread a stack of half the address space.
    const auto not_created = run_on_thread_with_stack(SIZE_MAX / 2, kContextThreadName, [] {});
    ASSERT_FALSE(not_created.ok());
    EXPECT_EQ(not_created.error(), ContextBuildFailure::ThreadNotCreated);

    EXPECT_EQ(context_build_failure_text(ContextBuildFailure::ThreadNotCreated),
              "unable to create thread with 8MiB stack");
    EXPECT_EQ(context_build_failure_text(ContextBuildFailure::BuilderFailed),
              "the generated application context panicked during its creation");
}

}  // namespace
}  // namespace tavra::app
