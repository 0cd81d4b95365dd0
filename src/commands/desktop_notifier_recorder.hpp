/*
 * Stands in for the real notifier in tests, writing notifications into a journal that other
 * recorders can share, so a test can check their order against other effects.
 */
#pragma once

#include <string>
#include <string_view>

#include "commands/desktop_notifier.hpp"
#include "commands/effect_journal.hpp"

namespace tavra::commands {

// Test double: notes every notification as "notify <title> | <body>".
class DesktopNotifierRecorder final : public DesktopNotifier {
public:
    explicit DesktopNotifierRecorder(EffectJournal& journal) : journal_(journal) {}

    void show_notification(std::string_view title, std::string_view body) noexcept override {
        // A failed note is dropped, since nothing may escape a noexcept override.
        try {
            journal_.note("notify " + std::string(title) + " | " + std::string(body));
        } catch (...) {
        }
    }

private:
    EffectJournal& journal_;
};

}  // namespace tavra::commands
