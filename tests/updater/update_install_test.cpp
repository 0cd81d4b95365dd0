/*
 * Installs updates into a temporary program folder and checks that the executable is replaced by a
 * verified package or else left as it was, with no partial file beside it. The fixture builds the
 * folder, signs a package and has a scripted service serve it; request and offer then give a valid
 * pair that a test spoils in one respect. Most tests call install_update directly, while the later
 * ones drive UpdaterService or check_for_update from the release description onwards. The number
 * of package requests shows which refusals come before the download.
 */
#include "updater/update_install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "support/test_https_service.hpp"
#include "support/test_routing.hpp"
#include "support/update/minisign_tool.hpp"
#include "updater/update_check.hpp"
#include "updater/updater_service.hpp"

namespace tavra::updater {
namespace {

namespace fs = std::filesystem;
using tavra::test::ScriptedAnswer;

const std::string kHost = "https://desktop.quorvane.com";
// This is kEndpoint with its placeholders filled for this build and running version 2.4.19, so an
// answer scripted here is the one a check by the service receives.
const std::string kReleasePath = "/api/desktop/releases/v1/linux/" + std::string(kBuildArch) + "/2.4.19";
const std::string kEndpoint = kHost + "/api/desktop/releases/v1/{{target}}/{{arch}}/{{current_version}}";

app::SemanticVersion version(std::string_view text) { return *app::parse_semantic_version(text); }

// A program folder holding the "running" executable, a package signed with the release key, and the
// service that serves them.
class UpdateInstall : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("update-install-test-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "bin");
        executable_ = folder_ / "bin" / "tavra-bot-desktop";
        test::write_text(executable_, "old program");
        // The mode 0750 is unlike what a newly created file would usually get, so the test of a
        // successful install can tell whether the old mode was carried over to the new file.
        fs::permissions(executable_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        package_file_ = folder_ / "package";
        test::write_text(package_file_, package_);
        // The signature is made from the file just written, and its trusted comment names 2.4.20,
        // the version that offer states; an install needs the two to agree.
        signature_ = test::sign_file(key_, package_file_, false, "timestamp:1\tfile:package\tversion:2.4.20");
        ASSERT_FALSE(signature_.empty());
        ScriptedAnswer package;
        package.body = package_;
        service_.answer("GET", "/packages/next", package);
    }
    void TearDown() override {
        // One test takes away the right to write in bin. Without giving it back, an ordinary user
        // could not remove the entries inside and the folder would stay.
        fs::permissions(folder_ / "bin", fs::perms::owner_all);
        fs::remove_all(folder_);
    }

    // Every call builds a fresh request with default limits, so a test can change its copy without
    // touching another case.
    InstallRequest request() const {
        return InstallRequest{executable_.string(), version("2.4.19"),
                              *read_minisign_public_key(key_.public_key_base64()), DownloadLimits{}};
    }
    // The argument is the plain text of a signature file; it is wrapped in base64 here, the form
    // in which an offer carries it. The two empty fields are optional and play no part in an
    // install.
    UpdateOffer offer(std::string signature_file) const {
        return UpdateOffer{"2.4.20",     version("2.4.20"),        std::nullopt,
                           std::nullopt, kHost + "/packages/next", test::base64_of(signature_file)};
    }
    // The listing covers bin alone. The package, its signature and generated keys are kept one
    // level up, so a partial download is the one thing expected to show beside the program. The
    // order of entries is whatever the file system gives.
    std::vector<std::string> folder_entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_ / "bin")) names.push_back(entry.path().filename());
        return names;
    }
    // Requests for other paths, such as the tampered and cut packages, are not counted.
    std::size_t package_requests() const {
        std::size_t count = 0;
        for (const auto& r : service_.requests()) count += r.target == "/packages/next" ? 1 : 0;
        return count;
    }

    fs::path folder_;
    fs::path executable_;
    fs::path package_file_;
    std::string package_ = "new program " + std::string(3000, 'n');
    test::SigningKey key_ = test::release_test_key();
    std::string signature_;
    // The service comes before the routing built from it and is therefore destroyed after it; the
    // client is made last, with the routing already in place.
    tavra::test::TestHttpsService service_;
    tavra::test::ScopedTestRouting routing_{service_.routing()};
    core::HttpClient client_ = *core::make_http_client({});
};

TEST_F(UpdateInstall, AVerifiedPackageReplacesTheExecutable) {
    ASSERT_TRUE(install_update(client_, request(), offer(signature_), {}).ok());
    EXPECT_EQ(test::file_text(executable_), package_);
    EXPECT_EQ(fs::status(executable_).permissions(),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // The download's temporary file must be gone as well, having become the executable or been
    // removed.
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"tavra-bot-desktop"});
}

TEST_F(UpdateInstall, AnyFailureLeavesTheProgramAsItWasAndNoTemporaryFile) {
    const test::SigningKey stranger = test::generate_key(folder_, "stranger");
    ScriptedAnswer tampered;
    tampered.body = package_;
    // The final n becomes an o. The size stays 3012 bytes, so nothing but the signature check can
    // notice.
    tampered.body.back() ^= 1;
    service_.answer("GET", "/packages/tampered", tampered);
    ScriptedAnswer cut;
    cut.body = package_;
    // The service breaks off after 100 of the 3012 bytes.
    cut.cut_after = 100;
    service_.answer("GET", "/packages/cut", cut);

    UpdateOffer from_stranger = offer(test::sign_file(stranger, package_file_, false, "timestamp:1"));
    // This signature is genuine, made with the release key in the older form over the right file,
    // but it names 2.4.21 while the offer says 2.4.20. It keeps a valid signature for one release
    // from being passed off as another.
    UpdateOffer other_version = offer(test::sign_file(key_, package_file_, true, "version:2.4.21"));
    UpdateOffer no_version = offer(test::sign_file(key_, package_file_, false, "timestamp:1\tfile:package"));
    UpdateOffer not_newer = offer(signature_);
    // Equal to the running version, the closest case that still has to be refused.
    not_newer.version = version("2.4.19");
    UpdateOffer tampered_offer = offer(signature_);
    tampered_offer.package_url = kHost + "/packages/tampered";
    UpdateOffer cut_offer = offer(signature_);
    cut_offer.package_url = kHost + "/packages/cut";
    UpdateOffer unsigned_offer = offer("");
    InstallRequest small = request();
    // The limit of 1000 is below the package's 3012 bytes.
    small.limits.max_bytes = 1000;
    const struct {
        const char* what;
        UpdateOffer offer;
        InstallRequest request;
        InstallFailure failure;
    } cases[] = {
        {"tampered package", tampered_offer, request(), InstallFailure::Signature},
        {"signed by another key", from_stranger, request(), InstallFailure::Signature},
        {"unsigned", unsigned_offer, request(), InstallFailure::Signature},
        {"signed for another version", other_version, request(), InstallFailure::VersionMismatch},
        {"signed without naming a version", no_version, request(), InstallFailure::VersionMismatch},
        {"not newer than the running copy", not_newer, request(), InstallFailure::NotNewer},
        {"larger than the limit", offer(signature_), small, InstallFailure::Download},
        {"broken off", cut_offer, request(), InstallFailure::Download},
    };
    // The cases share one program folder and need no reset between them, since none may change it;
    // the checks at the end of each round would show the first that does.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto installed = install_update(client_, c.request, c.offer, {});
        ASSERT_FALSE(installed.ok());
        EXPECT_EQ(installed.error().failure, c.failure);
        EXPECT_EQ(test::file_text(executable_), "old program");
        EXPECT_EQ(folder_entries(), std::vector<std::string>{"tavra-bot-desktop"});
    }
    // The stranger's signature is refused by its key id, and the wrong version and the release
    // that is not newer by what the offer and its signature state, so none of these needs the
    // package. The tampered and cut cases do download, but from paths of their own.
    EXPECT_EQ(package_requests(), 1U) << "only the oversized case downloads this package; the others stop first";
}

// The first folder on the way to `path` that other users may not pass through; nothing when there is none.
std::optional<fs::path> closed_to_others(const fs::path& path) {
    // The walk starts with the path itself and goes up, so the folder returned is the closed one
    // nearest to it. The root is where it stops and is not examined.
    for (fs::path folder = path; folder != folder.root_path(); folder = folder.parent_path()) {
        // On a folder, the execute bit is the right to pass through it to what lies inside.
        if ((fs::status(folder).permissions() & fs::perms::others_exec) == fs::perms::none) return folder;
    }
    return std::nullopt;
}

// A package manager's folder (here: one the user may not write) is left to the package manager: the
// install stops before anything is downloaded. Run as an ordinary user, even when the tests run as root.
// The ordinary user's process reads nothing but the program folder: the request, the offer and the key
// are made before it drops its rights, so a checkout in a folder closed to others (a home of mode 0700)
// is no matter.
TEST_F(UpdateInstall, AFolderTheUserCannotWriteIsLeftToThePackageManager) {
    // Mode 0505: the owner and other users may list and enter the folder but not write in it, so
    // the install is refused for an ordinary owner and for the user that a root run changes to.
    fs::permissions(folder_ / "bin",
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // The way to the folder matters just when the tests run as root, because the child then
    // becomes another user; otherwise it keeps the identity that created the folder.
    if (geteuid() == 0) {
        if (const auto closed = closed_to_others(folder_)) {
            GTEST_SKIP() << "the temporary folder " << *closed << " is closed to other users: the test's "
                         << "unprivileged process could not reach its program folder (set TMPDIR to one it can reach)";
        }
    }
    const InstallRequest install_request = request();
    const UpdateOffer install_offer = offer(signature_);
    // A separate process is needed because rights given up by root cannot be taken back, and the
    // remaining tests and TearDown still need them.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child never returns into the test framework: whatever happens, it ends here.
        int code = 1;
        try {
            // The group has to change first: once the user id is no longer root's, setgid would be
            // refused. A failure here ends with a code of its own, so it is not mistaken for a
            // wrong answer from the install.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
            const auto installed = install_update(client_, install_request, install_offer, {});
            // Both the failure and its message count: the text shown has to send the user to the
            // package manager.
            const bool told = !installed.ok() && installed.error().failure == InstallFailure::ManagedInstall &&
                              install_error_text(installed.error()).find("package manager") != std::string::npos;
            code = told ? 0 : 1;
        } catch (...) {
            // An exception must not unwind into the copy of the test framework that the child
            // carries.
            code = 4;
        }
        // Unlike exit, _exit runs no exit handlers or static destructors and does not flush stdio
        // buffers copied from the parent, which could otherwise print the parent's output twice.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code to read, so this has to hold before WEXITSTATUS
    // means anything.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not left to the package manager; 3: could not become nobody; "
                                         "4: the unprivileged process failed with an exception";
    EXPECT_EQ(test::file_text(executable_), "old program");
    EXPECT_EQ(package_requests(), 0U);
}

// A copy the package manager installed is its to update, whoever runs it and whatever they may
// write (these tests may well run as root): the package manager's own record of the package's files
// decides, before anything is downloaded.
TEST_F(UpdateInstall, ACopyThePackageManagerInstalledIsLeftToIt) {
    // A package manager's database of one installed package, as dpkg keeps it.
    const fs::path database = folder_ / "dpkg";
    fs::create_directories(database / "info");
    fs::create_directories(database / "updates");
    test::write_text(database / "status",
                     "Package: tavra-bot-desktop\nStatus: install ok installed\n"
                     "Architecture: amd64\nVersion: 2.4.19\nMaintainer: T <t@t.test>\n"
                     "Description: t\n\n");
    // Rewrites the list of files the package owns. The two halves of the test differ in the last
    // path of this list, while the request stays the same.
    const auto package_lists = [&](const std::string& path) {
        test::write_text(database / "info" / "tavra-bot-desktop.list",
                         "/.\n" + (folder_ / "usr").string() + "\n" + path + "\n");
    };
    InstallRequest packaged = request();
    // Points the install at the database made above, so the result does not depend on what is
    // installed on the machine that runs the test.
    packaged.package_database = database.string();

    // The package has a file of the same name elsewhere: this copy is the user's.
    package_lists((folder_ / "usr" / "bin" / "tavra-bot-desktop").string());
    // The package owns a file called tavra-bot-desktop, but in usr/bin. The install goes ahead,
    // which shows that ownership is decided by the full path and not by the file name or the
    // package's presence.
    ASSERT_TRUE(install_update(client_, packaged, offer(signature_), {}).ok());
    EXPECT_EQ(test::file_text(executable_), package_);
    EXPECT_EQ(package_requests(), 1U);

    // The first half replaced the program, so it is put back to let the last check tell whether
    // the second install changed it.
    test::write_text(executable_, "old program");
    package_lists(executable_.string());
    bool downloaded = false;
    DownloadProgress progress;
    progress.started = [&](std::optional<std::uint64_t>) { downloaded = true; };
    const auto installed = install_update(client_, packaged, offer(signature_), progress);
    ASSERT_FALSE(installed.ok());
    // This failure is distinct from ManagedInstall, which the test before it gets from a folder
    // that cannot be written; here the folder is writable and the record alone decides.
    EXPECT_EQ(installed.error().failure, InstallFailure::PackageManaged);
    EXPECT_NE(install_error_text(installed.error()).find("package manager"), std::string::npos);
    EXPECT_FALSE(downloaded);
    // The one request is the first half's.
    EXPECT_EQ(package_requests(), 1U);
    EXPECT_EQ(test::file_text(executable_), "old program");
}

// The process can end in the middle of a download without unwinding: its way out removes the
// partial package, and the install that was running then replaces nothing.
TEST_F(UpdateInstall, TheWayOutRemovesTheFileOfADownloadInProgress) {
    std::vector<std::string> while_downloading;
    std::vector<std::string> after_removal;
    DownloadProgress progress;
    // The callback runs inside install_update while the package is still arriving, which is how
    // the test gets to act in the middle of a download.
    progress.received = [&](std::size_t) {
        // Later pieces are ignored: by then the partial file is gone, and listing again would
        // overwrite what the first piece showed.
        if (!while_downloading.empty()) return;
        while_downloading = folder_entries();
        // The call names no file, so the record of unfinished packages has to be shared across the
        // process and not held by the install alone.
        remove_unfinished_packages();
        after_removal = folder_entries();
    };
    const auto installed = install_update(client_, request(), offer(signature_), progress);
    ASSERT_EQ(while_downloading.size(), 2U) << "no package file beside the program while it downloads";
    // The listing has no fixed order, so the partial package may be either of the two entries.
    EXPECT_TRUE(while_downloading[0].starts_with(".tavra-bot-desktop.update-") ||
                while_downloading[1].starts_with(".tavra-bot-desktop.update-"));
    EXPECT_EQ(after_removal, std::vector<std::string>{"tavra-bot-desktop"});
    ASSERT_FALSE(installed.ok());
    // The expected failure is NotReplaced and not Download: on Linux a deleted file can still be
    // written through its open descriptor, so the loss shows when the file is to take the
    // program's place.
    EXPECT_EQ(installed.error().failure, InstallFailure::NotReplaced);
    EXPECT_EQ(test::file_text(executable_), "old program");
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"tavra-bot-desktop"});
}

// What a killed process left beside the program goes at the next start; nothing else there does.
TEST_F(UpdateInstall, TheStartSweepsOnlyLeftoversOfThisProgramsDownloads) {
    // The first two names are the ones to be swept: this program's prefix followed by exactly six
    // characters. The third has seven, the fourth belongs to another program and the last is
    // unrelated.
    for (const char* name : {".tavra-bot-desktop.update-Ab12Cd", ".tavra-bot-desktop.update-x9Z_0q",
                             ".tavra-bot-desktop.update-longer1", ".other-program.update-Ab12Cd", "notes.txt"}) {
        test::write_text(folder_ / "bin" / name, "partial");
    }
    // The suffix folder also has six characters, so being a directory is the one thing that saves
    // this entry.
    fs::create_directory(folder_ / "bin" / ".tavra-bot-desktop.update-folder");
    remove_leftover_packages(executable_.string());
    auto names = folder_entries();
    // Sorting makes the comparison independent of the order in which the file system lists the
    // folder.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".other-program.update-Ab12Cd", ".tavra-bot-desktop.update-folder",
                                               ".tavra-bot-desktop.update-longer1", "notes.txt", "tavra-bot-desktop"}));
    EXPECT_EQ(test::file_text(executable_), "old program");
}

// The service the window shell drives: a check leaves a record the page names by id; its install tells
// the page every step; a released record is gone.
TEST_F(UpdateInstall, TheServiceChecksHoldsInstallsAndReleasesRecords) {
    const std::string description = R"({"version":"v2.4.20","notes":"Novidades","pub_date":"2026-03-01T12:00:00Z",)"
                                    R"("platforms":{")" +
                                    std::string(kBuildPlatformKey) + R"(":{"url":")" + kHost +
                                    R"(/packages/next","signature":")" + test::base64_of(signature_) + R"("}}})";
    ScriptedAnswer release;
    release.headers = {{"Content-Type", "application/json"}};
    release.body = description;
    service_.answer("GET", kReleasePath, release);
    // The function given here runs the work before it returns, so check and download_and_install
    // have called back by the next line, and the local variables they fill by reference are still
    // alive.
    UpdaterService updater({{kEndpoint}, key_.public_key_base64(), version("2.4.19"), executable_.string()},
                           [](std::function<void()> work) {
                               work();
                               return true;
                           });

    std::optional<Result<std::string, UpdaterFailure>> checked;
    updater.check(std::chrono::seconds(15), [&](Result<std::string, UpdaterFailure> answer) { checked = answer; });
    ASSERT_TRUE(checked && checked->ok());
    // The first star opens the optional and the second the Result, giving the JSON text that the
    // page would receive.
    const auto record = nlohmann::json::parse(**checked);
    EXPECT_EQ(record["currentVersion"], "2.4.19");
    EXPECT_EQ(record["version"], "2.4.20");
    EXPECT_EQ(record["date"], "2026-03-01T12:00:00Z");
    EXPECT_EQ(record["body"], "Novidades");
    // The whole description is passed on besides the fields picked from it, and there the version
    // keeps its v, unlike the version field above.
    EXPECT_EQ(record["rawJson"], nlohmann::json::parse(description));
    const auto asked = service_.requests().back();
    EXPECT_EQ(asked.target, kReleasePath);
    EXPECT_EQ(asked.header_values("Accept"), std::vector<std::string>{"application/json"});
    EXPECT_EQ(asked.header_values("User-Agent"), std::vector<std::string>{"tavra-bot-desktop-updater/2.4.19"});
    EXPECT_TRUE(asked.header_values("Authorization").empty());

    std::vector<std::string> progress;
    std::optional<bool> installed;
    const std::uint64_t rid = record["rid"];
    updater.download_and_install(
        rid, std::chrono::seconds(30), [&](std::string message) { progress.push_back(std::move(message)); },
        [&](Result<void, UpdaterFailure> done) { installed = done.ok(); });
    EXPECT_EQ(installed, true);
    EXPECT_EQ(test::file_text(executable_), package_);
    ASSERT_GE(progress.size(), 3U);
    // The length is the package's 12 characters of text and 3000 of n, known at the start because
    // the service announced it.
    EXPECT_EQ(progress.front(), R"({"kind":"started","contentLength":3012})");
    EXPECT_EQ(progress.back(), R"({"kind":"finished"})");
    std::uint64_t received = 0;
    // The messages between the first and the last carry the chunk lengths. Their number may vary,
    // but their sum has to be the size of the package.
    for (std::size_t i = 1; i + 1 < progress.size(); ++i) {
        received += nlohmann::json::parse(progress[i])["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_EQ(received, package_.size());

    // The first release succeeds, so a finished install does not drop the record by itself. The
    // second finds nothing and says so.
    EXPECT_TRUE(updater.release(rid));
    EXPECT_FALSE(updater.release(rid));
    std::optional<Result<void, UpdaterFailure>> after_release;
    updater.download_and_install(
        rid, std::chrono::seconds(30), [](std::string) {},
        [&](Result<void, UpdaterFailure> done) { after_release = done; });
    // A stale id is reported through the same callback as other failures, so the page still gets
    // an answer.
    ASSERT_TRUE(after_release && !after_release->ok());
    EXPECT_EQ(after_release->error(), UpdaterFailure::NoSuchUpdate);
}

// The release asked for and the package taken are this build's processor's: a build for another
// processor (here one that says it is aarch64) asks for its own and refuses a description that names
// only another processor's package.
TEST_F(UpdateInstall, TheCheckAsksForTheBuildsProcessorAndTakesOnlyItsPackage) {
    utsname machine{};
    ASSERT_EQ(uname(&machine), 0);
    const std::string running_on = machine.machine;
    // The comparison is limited to these three names; on a machine that reports another one, the
    // test makes no claim about kBuildArch here.
    if (running_on == "x86_64" || running_on == "aarch64" || running_on == "riscv64") {
        EXPECT_EQ(kBuildArch, running_on);
    }
    EXPECT_EQ(kBuildPlatformKey, "linux-" + std::string(kBuildArch));

    const std::vector<std::string> endpoints{kEndpoint};
    const std::array<std::string_view, 1> keys{"linux-aarch64"};
    // The last field fills the arch placeholder and the keys choose the platform entry. Both say
    // aarch64, so the result is the same whichever processor the tests were built for.
    const CheckRequest request{endpoints, version("2.4.19"), "2.4.19", keys, std::chrono::seconds(15), "aarch64"};
    const auto described = [&](std::string_view key) {
        ScriptedAnswer release;
        release.body = R"({"version":"2.4.20","platforms":{")" + std::string(key) + R"(":{"url":")" + kHost +
                       R"(/packages/next","signature":"s"}}})";
        return release;
    };
    service_.answer("GET", "/api/desktop/releases/v1/linux/aarch64/2.4.19", described("linux-x86_64"));
    const auto other_processor = check_for_update(client_, request);
    ASSERT_FALSE(other_processor.ok());
    // The release is newer but has no entry for linux-aarch64, so the check fails; it does not
    // pass for "no update".
    EXPECT_EQ(other_processor.error(), CheckFailure::Undecidable);
    // This takes the place of the earlier answer at the same path, and the platform key is all
    // that differs.
    service_.answer("GET", "/api/desktop/releases/v1/linux/aarch64/2.4.19", described("linux-aarch64"));
    const auto own_processor = check_for_update(client_, request);
    ASSERT_TRUE(own_processor.ok() && own_processor->has_value());
    EXPECT_EQ((*own_processor)->offer.package_url, kHost + "/packages/next");
    for (const auto& asked : service_.requests())
        EXPECT_EQ(asked.target, "/api/desktop/releases/v1/linux/aarch64/2.4.19");
}

// 204 is "no update"; a failure status, an unreadable description and one over 64 KiB fail the check.
TEST_F(UpdateInstall, TheServiceTellsNoUpdateFromAFailedCheck) {
    UpdaterService updater({{kEndpoint}, key_.public_key_base64(), version("2.4.19"), executable_.string()},
                           [](std::function<void()> work) {
                               work();
                               return true;
                           });
    // Scripts one answer, runs a whole check on it and reduces the result to text: the answer's
    // JSON on success, or the word failed.
    const auto check = [&](ScriptedAnswer answer) {
        service_.answer("GET", kReleasePath, std::move(answer));
        std::optional<Result<std::string, UpdaterFailure>> checked;
        updater.check(std::chrono::seconds(15), [&](Result<std::string, UpdaterFailure> a) { checked = a; });
        return checked->ok() ? **checked : std::string("failed");
    };
    ScriptedAnswer no_update;
    no_update.status = 204;
    ScriptedAnswer server_error;
    server_error.status = 500;
    const auto description_of_size = [](std::size_t size) {
        ScriptedAnswer answer;
        answer.body = R"({"version":"2.4.18","notes":"")";
        // Fills the notes so that the body is exactly size bytes long. The text so far has 30
        // characters; the padding goes in before its last quote and leaves room for the closing
        // brace. For 65536 that is 65505 times x, and 30 + 65505 + 1 = 65536.
        answer.body.insert(answer.body.size() - 1, size - answer.body.size() - 1, 'x');
        answer.body += "}";
        return answer;
    };
    ScriptedAnswer unreadable;
    // The version is fine and newer, but the date is not an RFC 3339 one, and that alone makes the
    // description unreadable.
    unreadable.body = R"({"version":"2.4.20","pub_date":"ontem"})";
    EXPECT_EQ(check(no_update), "null");
    // The padded description names 2.4.18, older than the running copy, so null means that it was
    // read and judged. One byte more turns the same content into a failure.
    EXPECT_EQ(check(description_of_size(kMaxReleaseDescriptionBytes)), "null");
    EXPECT_EQ(check(description_of_size(kMaxReleaseDescriptionBytes + 1)), "failed");
    EXPECT_EQ(check(server_error), "failed");
    EXPECT_EQ(check(unreadable), "failed");
}

}  // namespace
}  // namespace tavra::updater
