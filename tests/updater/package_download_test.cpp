/*
 * Downloads packages from a scripted HTTPS service into a temporary file and checks the bytes
 * written, the progress told, the size limit and the handling of redirects. Each test scripts
 * answers by path, calls the fixture's download, and then compares the Result with what written
 * reads back from the file and with the events collected in told_. The temporary file lasts for
 * the whole test, so several downloads in one test share it, and checks made after the first must
 * allow for what is already there.
 */
#include "updater/package_download.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "support/test_https_service.hpp"
#include "support/test_routing.hpp"

namespace tavra::updater {
namespace {

using test::BodyPiece;
using test::ScriptedAnswer;

// What the progress said, in order: the start's total (or -1 for none), each piece's length, then 0 for
// the end.
struct Told {
    // An entry is text: "started 70000" or "started ?" when no total is known, "piece 512" for a
    // length of 512, and "finished".
    std::vector<std::string> events;
    // The callbacks hold a pointer to this object, so the returned progress must not be used after
    // it is gone, nor may it be moved while a download runs.
    DownloadProgress progress() {
        return {[this](std::optional<std::uint64_t> total) {
                    events.push_back("started " + (total ? std::to_string(*total) : std::string("?")));
                },
                [this](std::size_t length) { events.push_back("piece " + std::to_string(length)); },
                [this] { events.push_back("finished"); }};
    }
};

class PackageDownload : public testing::Test {
protected:
    void SetUp() override {
        // The file has no name to clean up: closing it in TearDown also deletes it.
        file_ = std::tmpfile();
        ASSERT_NE(file_, nullptr);
    }
    void TearDown() override { std::fclose(file_); }

    Result<std::uint64_t, DownloadFailure> download(const std::string& url, std::uint64_t limit = kMaxPackageBytes) {
        DownloadLimits limits;
        limits.max_bytes = limit;
        limits.timeout = std::chrono::seconds(30);
        return download_package(*client_, url, fileno(file_), limits, told_.progress());
    }

    // The size comes from seeking to the end and the bytes from a read at offset 0, both on the
    // descriptor, so stdio's buffer is not involved. The seek leaves the position at the end of
    // the file. A short read gives an empty string, which makes a comparison with expected content
    // fail.
    std::string written() {
        std::string text(static_cast<std::size_t>(lseek(fileno(file_), 0, SEEK_END)), '\0');
        if (pread(fileno(file_), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) text.clear();
        return text;
    }

    static ScriptedAnswer redirect(std::string location) {
        ScriptedAnswer answer;
        answer.status = 302;
        answer.headers = {{"Location", std::move(location)}};
        return answer;
    }

    // The order of these members matters: routing_ is built from service_ and must be destroyed
    // before it, which declaring it second ensures.
    test::TestHttpsService service_;
    tavra::test::ScopedTestRouting routing_{service_.routing()};
    Result<core::HttpClient, core::HttpFailure> client_ = core::make_http_client({});
    std::FILE* file_ = nullptr;
    Told told_;
};

const std::string kHost = "https://desktop.quorvane.com";

TEST_F(PackageDownload, WritesThePackageAndTellsItsStartPiecesAndEnd) {
    ScriptedAnswer whole;
    whole.body = std::string(70000, 'a');
    service_.answer("GET", "/pkg", whole);
    ASSERT_EQ(download(kHost + "/pkg").value(), 70000U);
    EXPECT_EQ(written(), whole.body);
    ASSERT_GE(told_.events.size(), 3U);
    EXPECT_EQ(told_.events.front(), "started 70000");
    EXPECT_EQ(told_.events.back(), "finished");
    std::uint64_t sum = 0;
    // How many pieces the body arrives in is not fixed, so their lengths are added up. The loop
    // leaves out the first and last events, and substr(6) drops the word "piece" and its space.
    for (std::size_t i = 1; i + 1 < told_.events.size(); ++i) sum += std::stoull(told_.events[i].substr(6));
    EXPECT_EQ(sum, 70000U);
}

TEST_F(PackageDownload, AnUnannouncedLengthStartsWithoutATotal) {
    ScriptedAnswer chunked;
    // The body is given as pieces and not as a whole, so there is no length to announce. The two
    // pieces hold 3 and 4 bytes, hence the 7 below.
    chunked.pieces = {BodyPiece{"abc", {}}, BodyPiece{"defg", {}}};
    service_.answer("GET", "/pkg", chunked);
    ASSERT_EQ(download(kHost + "/pkg").value(), 7U);
    EXPECT_EQ(written(), "abcdefg");
    EXPECT_EQ(told_.events.front(), "started ?");
}

// The limit holds whether the server announces the length or not; a package of exactly the limit is taken.
TEST_F(PackageDownload, NoMoreThanTheLimitIsTaken) {
    ScriptedAnswer exact;
    exact.body = std::string(100, 'x');
    ScriptedAnswer announced;
    announced.body = std::string(101, 'x');
    ScriptedAnswer streamed;
    streamed.pieces = {BodyPiece{std::string(60, 'x'), {}}};
    // Two rounds of 60 bytes make 120: the first fits within the limit of 100 and the second
    // crosses it, so the excess shows only while the body is being received.
    streamed.rounds = 2;
    service_.answer("GET", "/exact", exact);
    service_.answer("GET", "/announced", announced);
    service_.answer("GET", "/streamed", streamed);

    EXPECT_EQ(download(kHost + "/exact", 100).value(), 100U);
    EXPECT_EQ(download(kHost + "/announced", 100).error(), DownloadFailure::TooLarge);
    // The file already holds the exact package, so the limit is checked against how much it grows
    // and not against its whole size.
    const std::size_t before = written().size();
    EXPECT_EQ(download(kHost + "/streamed", 100).error(), DownloadFailure::TooLarge);
    EXPECT_LE(written().size() - before, 100U);
}

TEST_F(PackageDownload, FollowsRedirectsToHttpsAddressesOnly) {
    ScriptedAnswer package;
    package.body = "package";
    service_.answer("GET", "/final", package);
    service_.answer("GET", "/relative", redirect("/final"));
    service_.answer("GET", "/absolute", redirect(kHost + "/relative"));
    service_.answer("GET", "/to-http", redirect("http://desktop.quorvane.com/final"));
    service_.answer("GET", "/loop", redirect("/loop"));
    ScriptedAnswer missing;
    missing.status = 404;
    service_.answer("GET", "/missing", missing);

    // This passes through three answers: /absolute names a full address, /relative names a path
    // that is resolved against the current host, and /final holds the 7 bytes.
    EXPECT_EQ(download(kHost + "/absolute").value(), 7U);
    EXPECT_EQ(written(), "package");
    // The first three addresses are acceptable and fail on what the service answers; the last two
    // are refused for the address itself, one for its scheme and one for having none.
    const struct {
        std::string url;
        DownloadFailure failure;
    } refused[] = {
        {kHost + "/to-http", DownloadFailure::NotHttps},
        {kHost + "/loop", DownloadFailure::TooManyRedirects},
        {kHost + "/missing", DownloadFailure::FailureStatus},
        {"http://desktop.quorvane.com/final", DownloadFailure::NotHttps},
        {"/final", DownloadFailure::NotHttps},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(download(c.url).error(), c.failure);
    }
    std::size_t loops = 0;
    for (const auto& request : service_.requests()) loops += request.target == "/loop" ? 1 : 0;
    // The first request is not a redirect, so following the permitted number of redirects makes
    // one request more than that number.
    EXPECT_EQ(loops, static_cast<std::size_t>(kMaxPackageRedirects) + 1);
    EXPECT_EQ(written(), "package") << "nothing of a refused answer was written";
}

}  // namespace
}  // namespace tavra::updater
