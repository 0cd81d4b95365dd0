// Any input: no crash, no leak, and our idea of well-formed JSON matches nlohmann's. nlohmann differs
// on purpose in two places, so those inputs are not compared: it skips a leading BOM and it reads a
// NUL byte as the end of the input. It also refuses numbers beyond the range of a double, which JSON
// itself allows (and which no field of ours accepts anyway).
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/json_document.hpp"
#include "core/json_reader.hpp"
#include "core/text.hpp"
#include "pairing_client/context_timeline_wire.hpp"
#include "pairing_client/pairing_stream_event.hpp"
#include "pairing_client/pairing_wire.hpp"
#include "quorvane_client/proactive_checks.hpp"
#include "quorvane_client/proactive_wire.hpp"

namespace {

struct Entry {
    std::string id;
    std::optional<std::string> note;
    std::optional<std::int32_t> n;
    std::vector<std::uint8_t> bytes;
};

struct Answer {
    std::vector<Entry> entries;
    std::optional<bool> flag;
    std::vector<std::string> scopes;
};

}  // namespace

template <>
struct tavra::core::JsonRecord<Entry> {
    static constexpr std::array kFields{json_field<&Entry::id>("id"), json_field<&Entry::note>("note"),
                                        json_field<&Entry::n>("n"), json_field<&Entry::bytes>("bytes")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Refuse;
};

template <>
struct tavra::core::JsonRecord<Answer> {
    static constexpr std::array kFields{json_field<&Answer::entries>("entries"), json_field<&Answer::flag>("flag"),
                                        json_field<&Answer::scopes>("scopes")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

// The service's notice answers: whatever reads is checked, and what the page would be handed reads
// back as the same notices.
void read_notice_answers(const std::string& input) {
    namespace q = tavra::quorvane;
    static_cast<void>(q::parse_proactive_ack_response(input));
    static_cast<void>(q::parse_proactive_action_response(input));
    if (auto claims = q::parse_proactive_claim_response(input)) static_cast<void>(q::validate_claim_answer(*claims));
    auto inbox = q::parse_proactive_inbox_response(input);
    if (!inbox) return;
    static_cast<void>(q::validate_inbox_answer(*inbox));
    const std::string written = q::write_proactive_events(inbox->events);
    auto reread = tavra::core::read_json<std::vector<q::RemoteProactiveEvent>>(written);
    if (!reread || q::write_proactive_events(*reread) != written) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    read_notice_answers(input);
    auto answer = tavra::core::read_json<Answer>(input);

    // Read in place, as a page's request is, the same input reads the same way.
    auto document = tavra::core::JsonDocument::read(input);
    if (document.ok()) {
        tavra::core::JsonCursor cursor((*document)->tape());
        Answer in_place{};
        const bool read = read_value(cursor, in_place);
        if (read != answer.ok() || (!read && cursor.failure() != answer.error())) std::abort();
        if (read && (in_place.entries.size() != answer->entries.size() || in_place.scopes != answer->scopes))
            std::abort();
        for (std::size_t i = 0; read && i < in_place.entries.size(); ++i) {
            if (in_place.entries[i].bytes != answer->entries[i].bytes) std::abort();
        }
    } else if (answer.ok() || document.error() != answer.error()) {
        std::abort();
    }

    // The device pairing answers: no crash on any body, and a timeline that reads is written back to a
    // text that reads to the same record.
    static_cast<void>(tavra::pairing::parse_pairing_start_response(input));
    static_cast<void>(tavra::pairing::parse_token_grant_response(input));
    if (auto timeline = tavra::pairing::parse_context_timeline_response(input)) {
        const std::string written = tavra::pairing::write_context_timeline(*timeline);
        auto again = tavra::pairing::parse_context_timeline_response(written);
        if (!again || tavra::pairing::write_context_timeline(*again) != written) std::abort();
    }

    tavra::core::JsonTape tape;
    const bool ours = tape.tokenize(input).ok();
    const bool has_bom = input.size() >= 3 && input.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const bool has_nul = input.find('\0') != std::string::npos;
    bool has_huge_number = false;
    for (const auto& token : tape.tokens()) {
        if (token.kind == tavra::core::JsonTokenKind::OtherNumber &&
            std::isinf(std::strtod(std::string(token.view()).c_str(), nullptr))) {
            has_huge_number = true;
        }
    }
    if (!has_bom && !has_nul && !has_huge_number && ours != nlohmann::json::accept(input.begin(), input.end()))
        std::abort();

    // A streamed pairing event that reads came from well-formed JSON, and its texts are UTF-8: the
    // reply check counts their characters on that understanding.
    auto event = tavra::pairing::parse_pairing_stream_event(input);
    if (event) {
        if (!ours) std::abort();
        if (const auto* chunk = std::get_if<tavra::pairing::PairingChunkEvent>(&*event);
            chunk && !tavra::core::is_valid_utf8(chunk->content))
            std::abort();
        if (const auto* done = std::get_if<tavra::pairing::PairingDoneEvent>(&*event);
            done && !tavra::core::is_valid_utf8(done->clientMessageId))
            std::abort();
    }
    return 0;
}
