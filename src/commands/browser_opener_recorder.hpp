/*
 * Stands in for the real browser opener in tests: an address goes into the shared journal, and the
 * answer depends on a switch the test sets through fail.
 */
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "commands/browser_opener.hpp"
#include "commands/effect_journal.hpp"

namespace tavra::commands {

// Test double: notes every address ("browser <url>") and answers as told.
class BrowserOpenerRecorder final : public BrowserOpener {
public:
    explicit BrowserOpenerRecorder(EffectJournal& journal) : journal_(journal) {}

    BrowserOpenResult open_in_browser(std::string_view url) noexcept override {
        // The override is noexcept, so an exception from building or storing the entry would
        // otherwise end the process.
        try {
            journal_.note("browser " + std::string(url));
        } catch (...) {
        }
        return fails_ ? BrowserOpenResult::Failed : BrowserOpenResult::Opened;
    }

    void fail(bool on) { fails_ = on; }

private:
    // Held by reference: the journal must outlive this recorder.
    EffectJournal& journal_;
    std::atomic<bool> fails_ = false;
};

}  // namespace tavra::commands
