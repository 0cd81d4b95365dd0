#include "updater/update_install.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <mutex>
#include <span>
#include <vector>

namespace tavra::updater {
namespace {

constexpr std::string_view kPackageFileSuffix = ".update-";
constexpr std::size_t kPackageFileRandomLength = 6;  // mkostemp's "XXXXXX"
constexpr std::size_t kMaxPackageQueryBytes = 64 * 1024;

// The package files being written right now. The process can end in the middle of a download
// through paths that run no destructor; they remove these.
struct UnfinishedPackages {
    std::mutex mutex;
    std::vector<std::string> paths;
};

UnfinishedPackages& unfinished_packages() {
    static auto* held = new UnfinishedPackages;  // never destroyed: the process may end at any time
    return *held;
}

// Beside the executable, hidden, named after it: "<folder>/.<name>.update-".
std::string package_file_prefix(const std::string& executable) {
    const std::size_t slash = executable.rfind('/');
    return executable.substr(0, slash + 1) + "." + executable.substr(slash + 1) + std::string(kPackageFileSuffix);
}

// The temporary file: removed on every way out unless it has become the executable.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path_template) : path_(std::move(path_template)) {
        UnfinishedPackages& unfinished = unfinished_packages();
        const std::lock_guard lock(unfinished.mutex);
        fd_ = mkostemp(path_.data(), O_CLOEXEC);
        error_ = fd_ < 0 ? errno : 0;
        if (fd_ >= 0) unfinished.paths.push_back(path_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (fd_ < 0) return;
        close(fd_);
        UnfinishedPackages& unfinished = unfinished_packages();
        const std::lock_guard lock(unfinished.mutex);
        std::erase(unfinished.paths, path_);
        if (!kept_) unlink(path_.c_str());
    }

    [[nodiscard]] int fd() const noexcept { return fd_; }
    [[nodiscard]] int error() const noexcept { return error_; }

    // Renames the file to `target`; from then on it is no temporary file.
    [[nodiscard]] bool rename_to(const std::string& target) {
        const std::lock_guard lock(unfinished_packages().mutex);
        kept_ = rename(path_.c_str(), target.c_str()) == 0;
        return kept_;
    }

private:
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
    bool kept_ = false;
};

// The downloaded file's bytes, read in place.
class MappedFile {
public:
    MappedFile(int fd, std::size_t size) : size_(size) {
        if (size_ > 0) {
            void* mapped = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            data_ = mapped == MAP_FAILED ? nullptr : mapped;
        }
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() {
        if (data_) munmap(data_, size_);
    }

    [[nodiscard]] bool ok() const noexcept { return size_ == 0 || data_ != nullptr; }
    [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept {
        return {static_cast<const std::uint8_t*>(data_), data_ ? size_ : 0};
    }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

bool is_permission_failure(int error) noexcept { return error == EACCES || error == EPERM || error == EROFS; }

// Whether the package manager has the executable among the files of an installed package, by its
// own query ("<package>: <path>" per match): its database's layout is its own business.
bool installed_by_package(const InstallRequest& request) {
    if (request.package_database.empty()) return false;
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "dpkg-query";
    std::string database = "--admindir=" + request.package_database;
    std::string search = "--search";
    std::string path = request.executable;
    char* arguments[] = {program.data(), database.data(), search.data(), path.data(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    std::string listing;
    char buffer[4096];
    while (spawned == 0 && listing.size() < kMaxPackageQueryBytes) {
        const ssize_t n = read(output[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        listing.append(buffer, static_cast<std::size_t>(n));
    }
    close(output[0]);  // a query still writing past the cap ends on the broken pipe
    if (spawned != 0) return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    // The path is a pattern to the query: only a line naming it exactly counts.
    const std::string named = ": " + request.executable;
    for (std::string_view rest = listing; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        if (rest.substr(0, end).ends_with(named)) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

InstallError failed(InstallFailure failure) { return InstallError{failure, std::nullopt, std::nullopt}; }

}  // namespace

Result<void, InstallError> install_update(const core::HttpClient& client, const InstallRequest& request,
                                          const UpdateOffer& offer, const DownloadProgress& progress) {
    if (!(offer.version > request.running)) return failed(InstallFailure::NotNewer);
    struct stat installed {};
    const std::size_t slash = request.executable.rfind('/');
    if (slash == std::string::npos || stat(request.executable.c_str(), &installed) != 0) {
        return failed(InstallFailure::NotReplaced);
    }
    // Whoever runs it, root included: the package manager would not know its file had changed.
    if (installed_by_package(request)) return failed(InstallFailure::PackageManaged);
    const auto signature = read_minisign_signature(offer.signature);
    if (!signature) return InstallError{InstallFailure::Signature, std::nullopt, signature.error()};
    // A package signed with another key is refused without being fetched.
    if (signature->key_id != request.key.key_id) {
        return InstallError{InstallFailure::Signature, std::nullopt, SignatureFailure::OtherKey};
    }
    // Without the version in its signed comment, any older signed build could be offered as newer.
    const auto version = signed_version(*signature);
    if (!version) return failed(InstallFailure::VersionMismatch);
    if (const auto parsed = app::parse_semantic_version(*version); !parsed || *parsed != offer.version) {
        return failed(InstallFailure::VersionMismatch);
    }

    // Beside the executable, so that the rename stays on one file system and cannot be half done.
    TemporaryFile file(package_file_prefix(request.executable) + std::string(kPackageFileRandomLength, 'X'));
    if (file.fd() < 0) {
        return failed(is_permission_failure(file.error()) ? InstallFailure::ManagedInstall
                                                          : InstallFailure::NoTemporaryFile);
    }
    const auto downloaded = download_package(client, offer.package_url, file.fd(), request.limits, progress);
    if (!downloaded) return InstallError{InstallFailure::Download, downloaded.error(), std::nullopt};
    if (*downloaded > SIZE_MAX) return InstallError{InstallFailure::Download, DownloadFailure::TooLarge, std::nullopt};
    {
        const MappedFile package(file.fd(), static_cast<std::size_t>(*downloaded));
        if (!package.ok()) return failed(InstallFailure::NotReplaced);
        if (const auto verified = verify_minisign(request.key, *signature, package.bytes()); !verified) {
            return InstallError{InstallFailure::Signature, std::nullopt, verified.error()};
        }
    }
    if (fchmod(file.fd(), installed.st_mode & 07777) != 0 || fsync(file.fd()) != 0 ||
        !file.rename_to(request.executable)) {
        return failed(InstallFailure::NotReplaced);
    }
    return {};
}

void remove_unfinished_packages() noexcept {
    UnfinishedPackages& unfinished = unfinished_packages();
    const std::lock_guard lock(unfinished.mutex);
    for (const std::string& path : unfinished.paths) unlink(path.c_str());
    unfinished.paths.clear();
}

void remove_leftover_packages(const std::string& executable) noexcept {
    try {
        namespace fs = std::filesystem;
        const std::string prefix = package_file_prefix(executable);
        const std::string name_prefix = prefix.substr(prefix.rfind('/') + 1);
        std::error_code error;
        const fs::path folder = fs::path(prefix).parent_path();
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
            const std::string name = entry->path().filename();
            if (name.size() == name_prefix.size() + kPackageFileRandomLength && name.starts_with(name_prefix) &&
                entry->is_regular_file(error)) {
                unlink(entry->path().c_str());
            }
        }
    } catch (...) {
        // Nothing to tidy then: a leftover only takes room.
    }
}

std::optional<std::string> running_executable_path() {
    std::string path(PATH_MAX, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return std::nullopt;
    path.resize(static_cast<std::size_t>(length));
    return path;
}

std::string install_error_text(const InstallError& error) {
    switch (error.failure) {
        case InstallFailure::NotNewer: return "the offered version is not newer than the running one";
        case InstallFailure::PackageManaged:
            return "this copy was installed by the package manager: updates of it come from the package manager";
        case InstallFailure::ManagedInstall:
            return "the program's folder is not writable: updates of this copy come from the package manager";
        case InstallFailure::NoTemporaryFile: return "no temporary file could be made beside the program";
        case InstallFailure::Download:
            return std::string(download_failure_text(error.download.value_or(DownloadFailure::Broken)));
        case InstallFailure::Signature:
            return std::string(signature_failure_text(error.signature.value_or(SignatureFailure::MalformedSignature)));
        case InstallFailure::VersionMismatch: return "the package's signature does not name the offered version";
        case InstallFailure::NotReplaced: return "the verified package could not replace the program";
    }
    return "unknown failure";
}

}  // namespace tavra::updater
