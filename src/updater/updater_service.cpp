/*
 * Runs update checks and installs through the task runner and turns their outcomes into JSON text
 * for the page. A check that finds an offer stores it in a map under a fresh id, and an install
 * takes that id back, so it needs an earlier successful check whose record is still held. The
 * mutex guards the map and the id counter, while settings, key and client are set in the
 * constructor and only read afterwards. Tasks capture the service by pointer, so it has to outlive
 * the tasks the runner has accepted.
 */
#include "updater/updater_service.hpp"

#include <array>
#include <string_view>

#include "core/json_writer.hpp"
#include "core/log.hpp"
#include "updater/build_platform.hpp"
#include "updater/update_check.hpp"
#include "updater/update_install.hpp"

namespace tavra::updater {
namespace {

constexpr std::array<std::string_view, 1> kPlatformKeys{kBuildPlatformKey};

std::string record_json(std::uint64_t rid, std::string_view running, const UpdateOffer& offer,
                        std::string_view description) {
    core::JsonWriter out;
    out.begin_object();
    out.key("rid");
    out.number(rid);
    core::write_text_member(out, "currentVersion", running);
    core::write_text_member(out, "version", offer.version_text);
    core::write_optional_text_member(out, "date", offer.date);
    core::write_optional_text_member(out, "body", offer.notes);
    out.end_object();
    std::string text = std::move(out).take();
    // The description goes back as the endpoint wrote it; it has been read as one JSON object already.
    text.pop_back();
    // The writer has already closed the object, so its last brace is cut off and put back after
    // this member: {"rid":1} would become {"rid":1,"rawJson":{...}}.
    text += ",\"rawJson\":";
    text += description;
    text += '}';
    return text;
}

std::string started_json(std::optional<std::uint64_t> total) {
    core::JsonWriter out;
    out.begin_object();
    core::write_text_member(out, "kind", "started");
    out.key("contentLength");
    if (total) {
        out.number(*total);
    } else {
        out.null();
    }
    out.end_object();
    return std::move(out).take();
}

std::string progress_json(std::size_t length) {
    core::JsonWriter out;
    out.begin_object();
    core::write_text_member(out, "kind", "progress");
    out.key("chunkLength");
    out.number(static_cast<std::uint64_t>(length));
    out.end_object();
    return std::move(out).take();
}

}  // namespace

UpdaterService::UpdaterService(UpdaterSettings settings, TaskRunner run)
    : settings_(std::move(settings)), run_(std::move(run)) {
    // A key that does not read leaves key_ empty instead of failing construction: checks still
    // work, and each install ends in InstallFailed.
    if (auto key = read_minisign_public_key(settings_.public_key)) key_ = *key;
    core::ClientSettings client;
    client.user_agent = "tavra-bot-desktop-updater/" + app::to_string(settings_.running);
    if (auto made = core::make_http_client(client)) client_ = std::move(*made);
}

void UpdaterService::check(std::chrono::milliseconds timeout,
                           std::function<void(Result<std::string, UpdaterFailure>)> done) {
    auto task = [this, timeout, done]() {
        if (!client_) return done(UpdaterFailure::CheckFailed);
        const std::string running = app::to_string(settings_.running);
        const CheckRequest request{settings_.endpoints, settings_.running, running, kPlatformKeys, timeout};
        auto checked = check_for_update(*client_, request);
        if (!checked) return done(UpdaterFailure::CheckFailed);
        if (!*checked) return done(std::string("null"));
        // The record is shared and const so that a running install keeps its own hold on it after
        // release() has erased the map's entry.
        auto record =
            std::make_shared<const Record>(Record{std::move((*checked)->offer), std::move((*checked)->description)});
        std::uint64_t rid = 0;
        {
            // The lock ends with this block, before done is called, so the callback may call
            // release() or start an install without blocking on the same mutex.
            const std::lock_guard lock(mutex_);
            rid = next_rid_++;
            records_.emplace(rid, record);
        }
        done(record_json(rid, running, record->offer, record->description));
    };
    // A refused task never runs, so the failure is told here, on the caller's thread; for this,
    // the task holds a copy of done.
    if (!run_(task)) done(UpdaterFailure::CheckFailed);
}

void UpdaterService::download_and_install(std::uint64_t rid, std::chrono::milliseconds timeout,
                                          std::function<void(std::string)> progress,
                                          std::function<void(Result<void, UpdaterFailure>)> done) {
    std::shared_ptr<const Record> record;
    {
        const std::lock_guard lock(mutex_);
        const auto found = records_.find(rid);
        if (found != records_.end()) record = found->second;
    }
    // An unknown or released id is answered at once on the caller's thread, and no task is queued.
    if (!record) return done(UpdaterFailure::NoSuchUpdate);
    auto task = [this, record, timeout, progress, done]() {
        if (!client_ || !key_ || settings_.executable.empty()) {
            core::log_line(core::LogLevel::Warning, "update not installed: the updater is not set up");
            return done(UpdaterFailure::InstallFailed);
        }
        // The package database is not set here and keeps its default, so the package manager's
        // files are consulted.
        InstallRequest request{settings_.executable, settings_.running, *key_, {}};
        request.limits.max_bytes = settings_.max_package_bytes;
        request.limits.timeout = timeout;
        DownloadProgress told;
        // These callbacks refer to the task's own progress by reference, so they are valid only
        // until the task returns.
        told.started = [&](std::optional<std::uint64_t> total) { progress(started_json(total)); };
        told.received = [&](std::size_t length) { progress(progress_json(length)); };
        told.finished = [&] { progress(R"({"kind":"finished"})"); };
        const auto installed = install_update(*client_, request, record->offer, told);
        if (!installed) {
            core::log_line(core::LogLevel::Warning, "update not installed: " + install_error_text(installed.error()));
            return done(UpdaterFailure::InstallFailed);
        }
        done(Result<void, UpdaterFailure>());
    };
    if (!run_(task)) done(UpdaterFailure::InstallFailed);
}

bool UpdaterService::release(std::uint64_t rid) {
    const std::lock_guard lock(mutex_);
    return records_.erase(rid) > 0;
}

}  // namespace tavra::updater
