#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/semantic_version.hpp"
#include "core/http_client.hpp"
#include "core/result.hpp"
#include "updater/minisign_signature.hpp"
#include "updater/package_download.hpp"
#include "updater/update_decision.hpp"

namespace tavra::updater {

struct UpdaterSettings {
    std::vector<std::string> endpoints;  // templates, tried in order
    std::string public_key;              // standard base64 of a minisign public-key file
    app::SemanticVersion running;
    std::string executable;  // the running program's file; empty when unknown, and then nothing installs
    std::uint64_t max_package_bytes = kMaxPackageBytes;
};

// Runs work off the calling thread; false when it cannot.
using TaskRunner = std::function<bool(std::function<void()>)>;

enum class UpdaterFailure : std::uint8_t {
    CheckFailed,
    NoSuchUpdate,  // no update record with that id is held
    InstallFailed,
};

// The application updater: checks for a release, holds each offer as a record the page refers to by
// id, and downloads, verifies and installs one on request. The network and file work runs through
// the task runner; answers and progress are told on its threads. Thread-safe.
class UpdaterService {
public:
    UpdaterService(UpdaterSettings settings, TaskRunner run);
    UpdaterService(const UpdaterService&) = delete;
    UpdaterService& operator=(const UpdaterService&) = delete;

    // `done` gets "null" when no update is offered, else the new record as JSON:
    // {"rid":<id>,"currentVersion":..,"version":..,"date":..,"body":<notes>,"rawJson":<description>}.
    void check(std::chrono::milliseconds timeout, std::function<void(Result<std::string, UpdaterFailure>)> done);

    // `progress` gets each download event as JSON, in order: {"kind":"started","contentLength":<n or
    // null>}, then {"kind":"progress","chunkLength":<n>} per piece, then {"kind":"finished"}.
    void download_and_install(std::uint64_t rid, std::chrono::milliseconds timeout,
                              std::function<void(std::string message)> progress,
                              std::function<void(Result<void, UpdaterFailure>)> done);

    // Drops the record; false when none is held under that id.
    bool release(std::uint64_t rid);

private:
    struct Record {
        UpdateOffer offer;
        std::string description;
    };

    UpdaterSettings settings_;
    TaskRunner run_;
    std::optional<MinisignPublicKey> key_;  // none when the configured key does not read
    std::optional<core::HttpClient> client_;
    std::mutex mutex_;
    std::map<std::uint64_t, std::shared_ptr<const Record>> records_;
    std::uint64_t next_rid_ = 1;
};

}  // namespace tavra::updater
