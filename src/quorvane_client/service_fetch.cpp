/*
 * Fetches an answer through the core reader, which applies the success-status test and the limit,
 * and folds its read failures into the three that callers tell apart.
 */
#include "quorvane_client/service_fetch.hpp"

namespace tavra::quorvane {

Result<FetchedAnswer, FetchFailure> fetch_success_body(const core::HttpClient& client, const core::HttpRequest& request,
                                                       std::size_t limit) {
    auto answer = core::read_http_answer(client, request, limit, core::is_success_status);
    if (answer) return FetchedAnswer{answer->status, std::move(answer->body)};
    // A cancelled read counts as a broken body; a refused request and an oversized head count as
    // not answered.
    switch (answer.error()) {
        case core::HttpReadFailure::BodyTooLarge: return FetchFailure::TooLarge;
        case core::HttpReadFailure::BrokenBody:
        case core::HttpReadFailure::Cancelled: return FetchFailure::BrokenBody;
        case core::HttpReadFailure::Refused:
        case core::HttpReadFailure::NoAnswer:
        case core::HttpReadFailure::HeadTooLarge: break;
    }
    return FetchFailure::NotAnswered;
}

}  // namespace tavra::quorvane
