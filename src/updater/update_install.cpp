#include "updater/update_install.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <span>

namespace tavra::updater {
namespace {

// The temporary file: removed on every way out unless it has become the executable.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path_template) : path_(std::move(path_template)) {
        fd_ = mkostemp(path_.data(), O_CLOEXEC);
        error_ = fd_ < 0 ? errno : 0;
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (fd_ >= 0) close(fd_);
        if (fd_ >= 0 && !kept_) unlink(path_.c_str());
    }

    [[nodiscard]] int fd() const noexcept { return fd_; }
    [[nodiscard]] int error() const noexcept { return error_; }
    [[nodiscard]] const std::string& path() const noexcept { return path_; }
    void keep() noexcept { kept_ = true; }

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

InstallError failed(InstallFailure failure) { return InstallError{failure, std::nullopt, std::nullopt}; }

}  // namespace

Result<void, InstallError> install_update(const core::HttpClient& client, const InstallRequest& request,
                                          const UpdateOffer& offer, const DownloadProgress& progress) {
    if (!(offer.version > request.running)) return failed(InstallFailure::NotNewer);
    const auto signature = read_minisign_signature(offer.signature);
    if (!signature) return InstallError{InstallFailure::Signature, std::nullopt, signature.error()};
    // A package signed with another key is refused without being fetched.
    if (signature->key_id != request.key.key_id) {
        return InstallError{InstallFailure::Signature, std::nullopt, SignatureFailure::OtherKey};
    }
    if (const auto version = signed_version(*signature)) {
        const auto parsed = app::parse_semantic_version(*version);
        if (!parsed || *parsed != offer.version) return failed(InstallFailure::VersionMismatch);
    }
    struct stat installed {};
    const std::size_t slash = request.executable.rfind('/');
    if (slash == std::string::npos || stat(request.executable.c_str(), &installed) != 0) {
        return failed(InstallFailure::NotReplaced);
    }

    // Beside the executable, so that the rename stays on one file system and cannot be half done.
    TemporaryFile file(request.executable.substr(0, slash + 1) + "." + request.executable.substr(slash + 1) +
                       ".update-XXXXXX");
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
        rename(file.path().c_str(), request.executable.c_str()) != 0) {
        return failed(InstallFailure::NotReplaced);
    }
    file.keep();
    return {};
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
        case InstallFailure::ManagedInstall:
            return "the program's folder is not writable: updates of this copy come from the package manager";
        case InstallFailure::NoTemporaryFile: return "no temporary file could be made beside the program";
        case InstallFailure::Download:
            return std::string(download_failure_text(error.download.value_or(DownloadFailure::Broken)));
        case InstallFailure::Signature:
            return std::string(signature_failure_text(error.signature.value_or(SignatureFailure::MalformedSignature)));
        case InstallFailure::VersionMismatch: return "the package was signed for another version";
        case InstallFailure::NotReplaced: return "the verified package could not replace the program";
    }
    return "unknown failure";
}

}  // namespace tavra::updater
