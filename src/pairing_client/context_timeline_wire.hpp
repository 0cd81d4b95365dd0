#pragma once

// The device pairing connection's recent-work timeline: metadata only, at most three items. The
// unified history hands the page back exactly what the service sent, once it passed its check; so
// the records refuse every key they do not know, and every field is a required, non-null text.

#include <string>
#include <string_view>
#include <vector>

#include "core/json_reader.hpp"
#include "core/result.hpp"

namespace tavra::pairing {

struct ContextTimelineEntry {
    std::string title;
    std::string originChannel;
    std::string approvalState;
    std::string updatedAt;
    std::string expiresAt;
};

struct ContextTimeline {
    std::string mode;
    std::vector<ContextTimelineEntry> entries;
};

struct ContextTimelineResponse {
    std::string protocol;
    ContextTimeline continuity;
};

// The whole answer body; nothing about the values is checked here.
[[nodiscard]] Result<ContextTimelineResponse, core::JsonReadFailure> parse_context_timeline_response(
    std::string_view body);

// False means the caller's InvalidData. Timestamps are only shape-checked, never compared with a clock.
[[nodiscard]] bool validate_context_timeline(const ContextTimelineResponse& answer) noexcept;

// Compact JSON in object form, keys in declaration order, whatever form the answer came in.
[[nodiscard]] std::string write_context_timeline(const ContextTimelineResponse& answer);

}  // namespace tavra::pairing

template <>
struct tavra::core::JsonRecord<tavra::pairing::ContextTimelineEntry> {
    using T = tavra::pairing::ContextTimelineEntry;
    static constexpr std::array kFields{
        json_field<&T::title>("title"),
        json_field<&T::originChannel>("originChannel"),
        json_field<&T::approvalState>("approvalState"),
        json_field<&T::updatedAt>("updatedAt"),
        json_field<&T::expiresAt>("expiresAt"),
    };
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Refuse;
    static constexpr std::string_view kName = "ContextTimelineEntry";
};

template <>
struct tavra::core::JsonRecord<tavra::pairing::ContextTimeline> {
    using T = tavra::pairing::ContextTimeline;
    static constexpr std::array kFields{
        json_field<&T::mode>("mode"),
        json_field<&T::entries>("entries"),
    };
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Refuse;
    static constexpr std::string_view kName = "ContextTimeline";
};

template <>
struct tavra::core::JsonRecord<tavra::pairing::ContextTimelineResponse> {
    using T = tavra::pairing::ContextTimelineResponse;
    static constexpr std::array kFields{
        json_field<&T::protocol>("protocol"),
        json_field<&T::continuity>("continuity"),
    };
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Refuse;
    static constexpr std::string_view kName = "ContextTimelineResponse";
};
