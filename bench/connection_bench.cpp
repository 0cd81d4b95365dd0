// What a connection of its own for every POST costs a chat with three attachments: three uploads and
// the chat request on one client, as the authorization connection sends them, against the in-process
// HTTPS test service on loopback. Each iteration is one command: a new client, whose first request
// always opens a connection.
//
//   HttpLayer  the HTTP layer as it sends them now: four connections (TLS sessions resumed)
//   Fresh      libcurl with the layer's TLS settings, each request on a new connection closed after it
//   Kept       the same, the four requests on one kept connection, as the layer sent them before
//
// The argument is the size of each attachment in bytes.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/http_client.hpp"
#include "support/test_https_service.hpp"
#include "support/test_routing.hpp"

namespace {

using tavra::core::HttpRouting;
using tavra::test::ScriptedAnswer;
using tavra::test::TestHttpsService;

const std::string kUpload = "https://desktop.quorvane.com/api/desktop/v2/media/upload";
const std::string kChat = "https://desktop.quorvane.com/api/desktop/v2/chat/stream";
const std::string kChatBody =
    R"({"content":"veja estes arquivos","clientMessageId":"3f0c1d52-7a4e-4b8a-9c1e-2d6f5a7b8c9d",)"
    R"("attachmentIds":["vrnmd01_aaaaaaaaaaaaaaaa","vrnmd01_bbbbbbbbbbbbbbbb","vrnmd01_cccccccccccccccc"]})";

ScriptedAnswer json(std::string body) {
    ScriptedAnswer answer;
    answer.headers = {{"Content-Type", "application/json"}};
    answer.body = std::move(body);
    return answer;
}

// One service for the whole program: its start is not what is measured.
TestHttpsService& service() {
    static TestHttpsService* const running = [] {
        auto* made = new TestHttpsService();
        made->answer("POST", "/api/desktop/v2/media/upload",
                     json(R"({"publicId":"vrnmd01_aaaaaaaaaaaaaaaa","name":"a.png","status":"ready"})"));
        made->answer("POST", "/api/desktop/v2/chat/stream",
                     json(R"({"type":"done","clientMessageId":"3f0c1d52-7a4e-4b8a-9c1e-2d6f5a7b8c9d"})"));
        return made;
    }();
    return *running;
}

struct EasyDeleter {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct ShareDeleter {
    void operator()(CURLSH* handle) const noexcept { curl_share_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// libcurl as the HTTP layer sets it up, the connection reused or not.
void post_with_libcurl(CURL* easy, const HttpRouting& routing, curl_slist* connect_to, curl_slist* headers,
                       const std::string& url, const std::string& body, bool fresh) {
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connect_to);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_CAINFO, routing.ca_file.c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    if (fresh) {
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    }
    long status = 0;
    if (curl_easy_perform(easy) != CURLE_OK || curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
        status != 200) {
        throw std::runtime_error("connection_bench: a request failed");
    }
}

void chat_with_libcurl(benchmark::State& state, bool fresh) {
    TestHttpsService& running = service();
    const HttpRouting routing = running.routing();
    const std::string attachment(static_cast<std::size_t>(state.range(0)), 'x');
    std::unique_ptr<curl_slist, SlistDeleter> connect_to(curl_slist_append(nullptr, routing.connect_to[0].c_str()));
    std::unique_ptr<curl_slist, SlistDeleter> upload_headers(
        curl_slist_append(curl_slist_append(nullptr, "Content-Type: application/octet-stream"), "Expect:"));
    std::unique_ptr<curl_slist, SlistDeleter> chat_headers(
        curl_slist_append(curl_slist_append(nullptr, "Content-Type: application/json"), "Expect:"));
    for (auto _ : state) {
        std::unique_ptr<CURLSH, ShareDeleter> share(curl_share_init());
        curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
        // Kept by curl_easy_reset, as are the handle's live connections.
        curl_easy_setopt(easy.get(), CURLOPT_SHARE, share.get());
        for (int n = 0; n < 3; ++n) {
            post_with_libcurl(easy.get(), routing, connect_to.get(), upload_headers.get(), kUpload, attachment, fresh);
        }
        post_with_libcurl(easy.get(), routing, connect_to.get(), chat_headers.get(), kChat, kChatBody, fresh);
        easy.reset();
        state.PauseTiming();
        running.clear_requests();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * (3 * state.range(0) + static_cast<std::int64_t>(kChatBody.size())));
}

void BM_ChatWithThreeAttachments_Fresh(benchmark::State& state) { chat_with_libcurl(state, true); }
void BM_ChatWithThreeAttachments_Kept(benchmark::State& state) { chat_with_libcurl(state, false); }

void BM_ChatWithThreeAttachments_HttpLayer(benchmark::State& state) {
    TestHttpsService& running = service();
    const tavra::test::ScopedTestRouting routing(running.routing());
    const std::string attachment(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        auto client = tavra::core::make_http_client({std::chrono::seconds(45), "VornDesktop/2.4.19"});
        if (!client) throw std::runtime_error("connection_bench: no client");
        for (int n = 0; n < 3; ++n) {
            const tavra::core::HttpRequest upload{
                "POST", kUpload, {{"Content-Type", "application/octet-stream"}}, attachment, std::nullopt, nullptr};
            if (!tavra::core::read_http_answer(*client, upload, 16'384)) throw std::runtime_error("upload failed");
        }
        const tavra::core::HttpRequest chat{"POST",    kChat,        {{"Content-Type", "application/json"}},
                                            kChatBody, std::nullopt, nullptr};
        if (!tavra::core::read_http_answer(*client, chat, 131'072)) throw std::runtime_error("chat failed");
        state.PauseTiming();
        running.clear_requests();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * (3 * state.range(0) + static_cast<std::int64_t>(kChatBody.size())));
}

}  // namespace

BENCHMARK(BM_ChatWithThreeAttachments_Kept)->Arg(64 << 10)->Arg(2 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChatWithThreeAttachments_Fresh)->Arg(64 << 10)->Arg(2 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChatWithThreeAttachments_HttpLayer)
    ->Arg(64 << 10)
    ->Arg(2 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
