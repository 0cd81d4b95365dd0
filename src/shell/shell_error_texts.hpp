#pragma once

// What the shell says when it refuses a page's call or fails: every text lives in
// shell_error_texts.cpp.

#include <cstdint>
#include <string>
#include <string_view>

namespace tavra::shell {

enum class ShellError : std::uint8_t;
enum class TrayError : std::uint8_t;
enum class ShortcutError : std::uint8_t;

[[nodiscard]] std::string_view shell_error_text(ShellError error) noexcept;
[[nodiscard]] std::string_view tray_error_text(TrayError error) noexcept;
[[nodiscard]] std::string_view shortcut_error_text(ShortcutError error) noexcept;

// --- answers to page calls ---
extern const std::string_view kMalformedMessageText;
extern const std::string_view kUnansweredCallText;
[[nodiscard]] std::string unknown_command_text(std::string_view name);
// `operation` is a shell operation's "module.operation", or a command's name.
[[nodiscard]] std::string operation_not_permitted_text(std::string_view operation);
[[nodiscard]] std::string own_window_only_text(std::string_view operation);
[[nodiscard]] std::string operation_unavailable_text(std::string_view operation);
// Why an event subscription's arguments are refused.
extern const std::string_view kEmptyEventReason;
// Why an updater operation's arguments are refused.
extern const std::string_view kZeroTimeoutReason;
// The updater's failures, in the words the main page shows for them.
extern const std::string_view kUpdateCheckFailedText;
extern const std::string_view kUpdateInstallFailedText;
[[nodiscard]] std::string no_such_resource_text(std::uint64_t rid);

// --- start-up failures, on standard error ---
[[nodiscard]] std::string window_not_built_text(std::string_view label, ShellError error);
[[nodiscard]] std::string setup_failed_text(std::string_view failure);
extern const std::string_view kSetupFailedText;                           // when the failure has nothing to say
[[nodiscard]] std::string display_unavailable_text(const char* display);  // DISPLAY's value, or null
[[nodiscard]] std::string instance_registration_text(std::string_view message);
// A launch handed to an instance that was ending, which did not end in time for it to start.
extern const std::string_view kEndingInstanceText;
[[nodiscard]] std::string invalid_application_id_text(std::string_view identifier);

// The error a scheme request for a page that is not there finishes with.
extern const std::string_view kPageNotFoundText;

}  // namespace tavra::shell
