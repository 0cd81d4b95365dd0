/*
 * Reads the timeline answer from JSON, checks its values against fixed lists and limits, and
 * writes it out again. Reading settles only the shape, so a caller must run
 * validate_context_timeline before relying on the values.
 */
#include "pairing_client/context_timeline_wire.hpp"

#include <algorithm>
#include <array>

#include "core/json_writer.hpp"
#include "core/text.hpp"
#include "pairing_client/pairing_settings.hpp"
#include "pairing_client/pairing_wire.hpp"

namespace tavra::pairing {

namespace {

constexpr std::string_view kTimelineMode = "metadata";
constexpr std::size_t kMaxEntries = 3;
// Counted in bytes, not characters: 80 letters of two bytes each already fill it.
constexpr std::size_t kMaxTitleBytes = 160;

constexpr std::array<std::string_view, 4> kOriginChannels{"web", "vorn", "whatsapp", "telegram"};
constexpr std::array<std::string_view, 2> kApprovalStates{"pending", "none"};

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& allowed, std::string_view text) noexcept {
    return std::find(allowed.begin(), allowed.end(), text) != allowed.end();
}

// The title is shown as it is; one that starts or ends in white space of any script would look
// empty or misaligned.
bool is_shown_title(std::string_view title) noexcept {
    return !title.empty() && title.size() <= kMaxTitleBytes && core::trim_unicode_white_space(title) == title;
}

// updatedAt goes through the expiry check too, so both timestamps must have the same form.
bool is_valid_entry(const ContextTimelineEntry& entry) noexcept {
    return is_shown_title(entry.title) && is_one_of(kOriginChannels, entry.originChannel) &&
           is_one_of(kApprovalStates, entry.approvalState) && is_expiry_text(entry.updatedAt) &&
           is_expiry_text(entry.expiresAt);
}

}  // namespace

Result<ContextTimelineResponse, core::JsonReadFailure> parse_context_timeline_response(std::string_view body) {
    return core::read_json<ContextTimelineResponse>(body);
}

bool validate_context_timeline(const ContextTimelineResponse& answer) noexcept {
    const auto& entries = answer.continuity.entries;
    // An empty list passes, as all_of holds for no elements, while one bad entry rejects the whole
    // answer.
    return answer.protocol == kPairingProtocol && answer.continuity.mode == kTimelineMode &&
           entries.size() <= kMaxEntries && std::all_of(entries.begin(), entries.end(), is_valid_entry);
}

std::string write_context_timeline(const ContextTimelineResponse& answer) {
    core::JsonWriter w;
    core::write_value(w, answer);
    // Taking the text gives up the writer, so this has to be its last use.
    return std::move(w).take();
}

}  // namespace tavra::pairing
