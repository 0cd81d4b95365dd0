/*
 * Walks the endpoint templates in order and turns the first usable answer into an offer or "no
 * update". Each answer passes through the status checks, read_release_description and
 * decide_update; trouble up to the reading of the description moves on to the next endpoint, while
 * a decision of any kind ends the walk.
 */
#include "updater/update_check.hpp"

#include "core/log.hpp"
#include "updater/release_description.hpp"
#include "updater/release_endpoint.hpp"

namespace tavra::updater {

Result<std::optional<CheckedOffer>, CheckFailure> check_for_update(const core::HttpClient& client,
                                                                   const CheckRequest& request) {
    const EndpointValues values{request.running_text, kLinuxTarget, request.arch, {}};
    bool any_address = false;
    for (const std::string& endpoint : request.endpoints) {
        const auto address = release_endpoint_address(endpoint, values);
        if (!address) continue;
        // Set before the request, so the final return can tell "nothing to ask" from "asked, but
        // no usable answer". An empty endpoint list also gives NoEndpoint.
        any_address = true;
        const core::HttpRequest ask{"GET", *address, {{"Accept", "application/json"}}, {}, request.timeout, nullptr};
        const auto answer = core::read_http_answer(client, ask, kMaxReleaseDescriptionBytes, core::is_success_status);
        if (!answer) {
            core::log_line(core::LogLevel::Warning, "update endpoint gave no readable answer");
            continue;
        }
        // Has to come before the description is read: 204 is a success status without a body,
        // which would otherwise be logged as unreadable.
        if (answer->status == 204) return std::optional<CheckedOffer>();
        if (!core::is_success_status(answer->status)) {
            core::log_line(core::LogLevel::Warning, "update endpoint did not respond with a successful status code");
            continue;
        }
        const auto description = read_release_description(answer->body);
        if (!description) {
            core::log_line(core::LogLevel::Warning, std::string("failed to deserialize update response: ") +
                                                        std::string(release_read_failure_text(description.error())));
            continue;
        }
        const auto decided = decide_update(*description, request.running, request.platform_keys);
        if (!decided) {
            core::log_line(core::LogLevel::Warning, decision_failure_text(decided.error()));
            // A readable, newer release without a package for this copy is final; later endpoints
            // are not asked.
            return CheckFailure::Undecidable;
        }
        if (!*decided) return std::optional<CheckedOffer>();
        return std::optional<CheckedOffer>(CheckedOffer{std::move(**decided), answer->body});
    }
    return any_address ? CheckFailure::NoAnswer : CheckFailure::NoEndpoint;
}

}  // namespace tavra::updater
