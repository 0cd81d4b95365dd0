#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/semantic_version.hpp"
#include "core/http_client.hpp"
#include "core/result.hpp"
#include "updater/minisign_signature.hpp"
#include "updater/package_download.hpp"
#include "updater/update_decision.hpp"

namespace tavra::updater {

// The package manager's database, which knows the files of every installed package.
inline constexpr std::string_view kDpkgDatabase = "/var/lib/dpkg";

struct InstallRequest {
    std::string executable;  // the running program's file, which the package replaces
    app::SemanticVersion running;
    MinisignPublicKey key;
    DownloadLimits limits;
    std::string package_database = std::string(kDpkgDatabase);  // empty: no package manager is asked
};

enum class InstallFailure : std::uint8_t {
    NotNewer,         // the offer is not newer than the running copy
    PackageManaged,   // the package manager installed the executable: it updates it
    ManagedInstall,   // the program's folder is not the user's to write: the package manager updates it
    NoTemporaryFile,  // no file could be made beside the program
    Download,         // see the DownloadFailure
    Signature,        // see the SignatureFailure
    VersionMismatch,  // the signature's trusted comment names no version, or another than the offer
    NotReplaced,      // the verified package could not take the program's place
};

struct InstallError {
    InstallFailure failure;
    std::optional<DownloadFailure> download;
    std::optional<SignatureFailure> signature;
};

// Downloads the offer's package into a temporary file beside the executable, verifies its signature
// with the key, and only then makes it executable and renames it over the executable, which changes
// it at once or not at all. Any failure leaves the executable as it was and removes the temporary file.
// A copy the package manager installed is refused before anything is fetched, whoever runs it.
[[nodiscard]] Result<void, InstallError> install_update(const core::HttpClient& client, const InstallRequest& request,
                                                        const UpdateOffer& offer, const DownloadProgress& progress);

// Removes the package files of the downloads still running. For the ways out of the process that
// run no destructor (it ends through _Exit, or replaces itself by exec).
void remove_unfinished_packages() noexcept;

// Removes the package files a process of this executable left beside it when it was killed during
// a download. Only while no other process of it runs.
void remove_leftover_packages(const std::string& executable) noexcept;

// The path of this process's executable; nothing when the system does not say.
[[nodiscard]] std::optional<std::string> running_executable_path();

[[nodiscard]] std::string install_error_text(const InstallError& error);

}  // namespace tavra::updater
