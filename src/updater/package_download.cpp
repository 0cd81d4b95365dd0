/*
 * Downloads a package over https and writes it to fd piece by piece as it arrives. Each pass of
 * the loop sends one request; its handlers judge the head and the data and leave their findings in
 * locals, which are read once stream_http returns. A redirect starts another pass, and all passes
 * share one deadline. A failure midway leaves the bytes already written in fd, so the caller must
 * discard them.
 */
#include "updater/package_download.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/url.hpp"

namespace tavra::updater {
namespace {

bool is_redirect(long status) noexcept {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<std::string> https_address(std::string_view text, const core::Url* base = nullptr) {
    // The scheme is tested after resolving against base, so a relative "/v2/pkg" keeps the https
    // of its base while a full http address is refused.
    const auto url = core::parse_url(text, base);
    if (!url || url->scheme != "https") return std::nullopt;
    return core::url_href(*url);
}

std::optional<std::uint64_t> announced_length(const core::HttpResponseHead& head) {
    const auto text = core::find_http_header(head.headers, "Content-Length");
    // Any number of 19 digits fits in 64 bits, so the sum below cannot overflow. A longer or
    // malformed value counts as no announced length, and the limit is then kept as data arrives.
    if (!text || text->empty() || text->size() > 19) return std::nullopt;
    std::uint64_t length = 0;
    for (const char c : *text) {
        if (c < '0' || c > '9') return std::nullopt;
        length = length * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return length;
}

bool write_all(int fd, std::string_view piece) noexcept {
    while (!piece.empty()) {
        // write may take only part of the piece, so the loop goes on with the rest. An interrupted
        // call is repeated; a result of 0 counts as failure, which also prevents an endless loop.
        const ssize_t written = write(fd, piece.data(), piece.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        piece.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

Result<std::uint64_t, DownloadFailure> download_package(const core::HttpClient& client, std::string_view url, int fd,
                                                        const DownloadLimits& limits,
                                                        const DownloadProgress& progress) {
    auto address = https_address(url);
    if (!address) return DownloadFailure::NotHttps;
    // Fixed once, before the loop, so redirects cannot stretch the time: with a limit of 30
    // seconds, a first answer after 10 leaves 20 for the next request.
    const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
    for (int redirects = 0;; ++redirects) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return DownloadFailure::NoAnswer;

        long status = 0;
        std::optional<std::string> location;
        std::uint64_t written = 0;
        // Why a handler ended the transfer. Handlers can only return false, so a stop with nothing
        // here means the status was the reason.
        std::optional<DownloadFailure> stopped;
        core::HttpStreamHandlers handlers;
        handlers.on_head = [&](const core::HttpResponseHead& head) {
            status = head.status;
            if (is_redirect(status)) {
                if (const auto target = core::find_http_header(head.headers, "Location"))
                    location = std::string(*target);
                // Ending here keeps the redirect's own body out of fd.
                return false;
            }
            if (!core::is_success_status(status)) return false;
            const auto total = announced_length(head);
            // A length equal to the limit is allowed. A larger one is refused before started is
            // called or anything is written.
            if (total && *total > limits.max_bytes) {
                stopped = DownloadFailure::TooLarge;
                return false;
            }
            if (progress.started) progress.started(total);
            return true;
        };
        handlers.on_data = [&](std::string_view piece) {
            // written never exceeds max_bytes, so the subtraction cannot wrap, while adding the
            // sizes could. With a limit of 1000 and 900 written, a piece of 100 passes and one of
            // 101 does not.
            if (piece.size() > limits.max_bytes - written) {
                stopped = DownloadFailure::TooLarge;
                return false;
            }
            if (!write_all(fd, piece)) {
                stopped = DownloadFailure::WriteFailed;
                return false;
            }
            written += piece.size();
            if (progress.received) progress.received(piece.size());
            return true;
        };
        core::HttpRequest request{"GET", *address, {{"Accept", "application/octet-stream"}}, {}, left, nullptr};
        const core::HttpStreamOutcome outcome = core::stream_http(client, request, handlers);
        // Looked at before the outcome because it names the exact cause.
        if (stopped) return *stopped;
        switch (outcome) {
            case core::HttpStreamOutcome::Ended:
                if (progress.finished) progress.finished();
                return written;
            case core::HttpStreamOutcome::Refused:
            case core::HttpStreamOutcome::NoAnswer:
            case core::HttpStreamOutcome::Cancelled: return DownloadFailure::NoAnswer;
            case core::HttpStreamOutcome::BrokenBody: return DownloadFailure::Broken;
            case core::HttpStreamOutcome::Stopped: break;
        }
        if (!is_redirect(status)) return DownloadFailure::FailureStatus;
        // redirects counts those already followed: a maximum of 3 allows four requests, and 0
        // refuses the first redirect.
        if (redirects == limits.max_redirects) return DownloadFailure::TooManyRedirects;
        // The base is the address just asked, not the first one, so relative targets resolve
        // correctly along a chain. A redirect without a Location counts as a failure status.
        const auto base = core::parse_url(*address);
        if (!location || !base) return DownloadFailure::FailureStatus;
        address = https_address(*location, &*base);
        if (!address) return DownloadFailure::NotHttps;
    }
}

std::string_view download_failure_text(DownloadFailure failure) noexcept {
    switch (failure) {
        case DownloadFailure::NotHttps: return "the package address is not an https address";
        case DownloadFailure::TooManyRedirects: return "the package address redirects too often";
        case DownloadFailure::NoAnswer: return "the package server did not answer in time";
        case DownloadFailure::FailureStatus: return "the package server answered with a failure status";
        case DownloadFailure::TooLarge: return "the package is larger than allowed";
        case DownloadFailure::Broken: return "the package download broke off";
        case DownloadFailure::WriteFailed: return "the package could not be written";
    }
    return "unknown failure";
}

}  // namespace tavra::updater
