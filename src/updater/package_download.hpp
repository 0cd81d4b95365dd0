#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/http_client.hpp"
#include "core/result.hpp"

namespace tavra::updater {

// A package is the program's executable; nothing near this size is one.
inline constexpr std::uint64_t kMaxPackageBytes = 256ULL * 1024 * 1024;
inline constexpr int kMaxPackageRedirects = 5;

struct DownloadLimits {
    std::uint64_t max_bytes = kMaxPackageBytes;
    int max_redirects = kMaxPackageRedirects;
    std::chrono::milliseconds timeout{120'000};  // for the whole download, redirects included
};

// Told on the downloading thread, in this order: the start once the package's answer has come (with
// its announced length, when there is one), the length of each piece as it is written, and the end
// once the whole package is there.
struct DownloadProgress {
    std::function<void(std::optional<std::uint64_t> total)> started;
    std::function<void(std::size_t length)> received;
    std::function<void()> finished;
};

enum class DownloadFailure : std::uint8_t {
    NotHttps,  // the package address, or a redirect's target, is not an https URL
    TooManyRedirects,
    NoAnswer,       // no answer came, or it came late
    FailureStatus,  // an answer that is neither a success nor a redirect
    TooLarge,       // announced or found larger than the limit
    Broken,         // the body broke off
    WriteFailed,    // the package could not be written out
};

// Fetches the package at `url` into `fd`, following redirects to https addresses only. The number of
// bytes written.
[[nodiscard]] Result<std::uint64_t, DownloadFailure> download_package(const core::HttpClient& client,
                                                                      std::string_view url, int fd,
                                                                      const DownloadLimits& limits,
                                                                      const DownloadProgress& progress);

[[nodiscard]] std::string_view download_failure_text(DownloadFailure failure) noexcept;

}  // namespace tavra::updater
