/*
 * Carries work from any thread to the event loop through a mutex-guarded deque and a GLib idle
 * source. A post that finds no wake-up pending attaches the source, and later posts only append
 * until the drain takes the whole batch. Each source holds its own reference to the shared state,
 * so it does not depend on the queue object that posted.
 */
#include "shell/main_loop_queue.hpp"

#include <glib.h>

#include <deque>
#include <mutex>
#include <thread>

#include "secure_vault/glib_handle.hpp"
#include "shell/callback_guard.hpp"

namespace tavra::shell {

struct MainLoopQueue::State {
    std::thread::id loop_thread = std::this_thread::get_id();
    std::mutex mutex;
    std::deque<std::function<void()>> waiting;
    bool closed = false;
    bool wake_pending = false;
};

namespace {

using SharedState = std::shared_ptr<MainLoopQueue::State>;

// One idle source drains everything posted until it runs; the source owns a reference to the
// queue, released by GLib even when the source is destroyed without running.
gboolean drain(gpointer data) noexcept {
    auto& state = *static_cast<SharedState*>(data);
    std::deque<std::function<void()>> batch;
    {
        const std::lock_guard lock(state->mutex);
        // The batch runs after the lock is released, so work may post again; with wake_pending
        // cleared, that post attaches a fresh source.
        batch.swap(state->waiting);
        state->wake_pending = false;
    }
    for (auto& work : batch) run_guarded(work);
    return G_SOURCE_REMOVE;
}

void release_state(gpointer data) noexcept { delete static_cast<SharedState*>(data); }

}  // namespace

MainLoopQueue::MainLoopQueue() : state_(std::make_shared<State>()) {}

bool MainLoopQueue::on_loop_thread() const noexcept { return std::this_thread::get_id() == state_->loop_thread; }

bool MainLoopQueue::post(std::function<void()> work) const {
    bool wake = false;
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->closed) return false;
        state_->waiting.push_back(std::move(work));
        // Three posts before a drain attach one source: the first sees false here, the other two
        // see true.
        wake = !state_->wake_pending;
        state_->wake_pending = true;
    }
    if (wake) {
        const vault::GSourceHandle source(g_idle_source_new());
        // Idle sources start at a lower priority, where a busy loop could keep posted work
        // waiting.
        g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
        g_source_set_callback(source.get(), &drain, new SharedState(state_), &release_state);
        g_source_attach(source.get(), nullptr);
    }
    return true;
}

bool MainLoopQueue::run_or_post(std::function<void()> work) const {
    if (on_loop_thread()) {
        work();
        return true;
    }
    return post(std::move(work));
}

void MainLoopQueue::close() const {
    // Declared outside the locked block so that dropped work is destroyed after unlocking; a
    // destructor that posts would otherwise block on the same mutex.
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard lock(state_->mutex);
        state_->closed = true;
        dropped.swap(state_->waiting);
    }
}

}  // namespace tavra::shell
