/*
 * Writes each request to show the main window into a shared journal instead of touching a window.
 */
#pragma once

#include "commands/effect_journal.hpp"
#include "commands/main_window_presenter.hpp"

namespace tavra::commands {

// Test double: notes "show main window".
class MainWindowPresenterRecorder final : public MainWindowPresenter {
public:
    // Keeps only a reference, so the journal must outlive this object.
    explicit MainWindowPresenterRecorder(EffectJournal& journal) : journal_(journal) {}

    void show_main_window() noexcept override {
        // An exception leaving a noexcept method would end the program, so a failed note is
        // dropped.
        try {
            journal_.note("show main window");
        } catch (...) {
        }
    }

private:
    EffectJournal& journal_;
};

}  // namespace tavra::commands
