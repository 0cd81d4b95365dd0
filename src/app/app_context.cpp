/*
 * Assembles the data the window shell starts from, either directly or on a temporary thread with a
 * stack size of its own. The threaded route wraps the plain builder in a lambda, and
 * run_on_thread_with_stack passes it to a new thread and blocks until it ends. The result comes
 * back through a local of the waiting caller, while a thrown exception is reduced to a flag and
 * then to an error value.
 */
#include "app/app_context.hpp"

#include <pthread.h>

#include <string>

#include "core/log.hpp"

namespace tavra::app {
namespace {

struct ThreadJob {
    const std::function<void()>* body;
    const char* name;
    bool threw = false;
};

// An exception leaving a thread's start function would end the process, so whatever the body
// throws stops here. Only the flag survives; the exception's type and message are dropped.
void* run_thread_job(void* argument) noexcept {
    auto* job = static_cast<ThreadJob*>(argument);
    pthread_setname_np(pthread_self(), job->name);
    try {
        (*job->body)();
    } catch (...) {
        job->threw = true;
    }
    return nullptr;
}

// Destroys the attributes on every return path, but only if their initialisation succeeded.
struct ThreadAttributes {
    pthread_attr_t attributes;
    bool ready = pthread_attr_init(&attributes) == 0;
    ~ThreadAttributes() {
        if (ready) pthread_attr_destroy(&attributes);
    }
};

}  // namespace

ApplicationContext build_app_context(EmbeddedAssetTable assets) {
    ApplicationContext context;
    context.config = application_config();
    context.package = package_details();
    // Needs config filled first, because the enabled capabilities come from it. An unknown
    // capability throws out of this function.
    context.command_grants = resolve_command_grants(capability_definitions(), context.config.capabilities);
    if (auto icon = load_default_window_icon()) {
        context.default_window_icon = std::move(*icon);
    } else {
        // A missing icon isn't fatal: the field stays empty and the build goes on.
        core::log_line(core::LogLevel::Warning,
                       std::string("failed to load the default window icon from the application icon resource: ")
                           .append(icon_load_error_text(icon.error())));
    }
    context.assets = assets;
    return context;
}

std::string_view context_build_failure_text(ContextBuildFailure failure) noexcept {
    switch (failure) {
        case ContextBuildFailure::ThreadNotCreated: return "unable to create thread with 8MiB stack";
        case ContextBuildFailure::BuilderFailed:
            return "the generated application context panicked during its creation";
    }
    // Reached only for a value outside the enumeration.
    return "the generated application context panicked during its creation";
}

Result<void, ContextBuildFailure> run_on_thread_with_stack(std::size_t stack_bytes, const char* name,
                                                           const std::function<void()>& body) noexcept {
    ThreadAttributes attributes;
    if (!attributes.ready || pthread_attr_setstacksize(&attributes.attributes, stack_bytes) != 0) {
        return ContextBuildFailure::ThreadNotCreated;
    }
    // The job lives on this stack frame, so every path after a successful pthread_create must join
    // before returning.
    ThreadJob job{&body, name};
    pthread_t thread;
    if (pthread_create(&thread, &attributes.attributes, &run_thread_job, &job) != 0) {
        return ContextBuildFailure::ThreadNotCreated;
    }
    pthread_join(thread, nullptr);
    // The join orders the thread's write before this read, so a plain bool is enough.
    if (job.threw) {
        return ContextBuildFailure::BuilderFailed;
    }
    return {};
}

tavra::Result<ApplicationContext, ContextBuildFailure> build_app_context_on_thread(EmbeddedAssetTable assets) {
    std::optional<ApplicationContext> built;
    const auto ran = run_on_thread_with_stack(kContextThreadStackBytes, kContextThreadName,
                                              [&] { built = build_app_context(assets); });
    if (!ran.ok()) {
        return ran.error();
    }
    // Success means the lambda returned normally, so built holds a value here.
    return std::move(*built);
}

}  // namespace tavra::app
