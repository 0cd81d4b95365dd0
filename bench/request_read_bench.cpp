// Reading one page request that carries three 10 MiB attachments (what the composer allows), the
// way the shell and the media command read it: about 112 MB of JSON numbers. Time, and the peak of
// heap bytes held during the read against the decoded attachment bytes.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/json_arguments.hpp"
#include "quorvane_client/media_input.hpp"
#include "shell/bridge_message.hpp"

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void count_allocation(void* p) noexcept {
    const std::size_t live = g_live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
}

}  // namespace

// The replacements pair malloc with free themselves, which GCC cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    count_allocation(p);
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    g_live.fetch_sub(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace {

struct MediaArguments {
    std::string content;
    std::vector<tavra::quorvane::VornDesktopMediaInput> attachments;
};

}  // namespace

template <>
struct tavra::core::JsonRecord<MediaArguments> {
    static constexpr std::array kFields{json_field<&MediaArguments::content>("content"),
                                        json_field<&MediaArguments::attachments>("attachments")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

namespace {

constexpr std::size_t kFileBytes = 10 * 1024 * 1024;
constexpr std::size_t kFiles = 3;

// What the page's bridge sends for a media message: every byte a JSON number.
const std::string& media_request() {
    static const std::string message = [] {
        std::mt19937 random(7);
        std::string text =
            R"({"kind":"command","name":"send_quorvane_message_with_media","args":{"content":"três fotos",)"
            R"("attachments":[)";
        for (std::size_t file = 0; file < kFiles; ++file) {
            if (file) text += ',';
            text += R"({"name":"foto-)" + std::to_string(file) + R"(.png","mimeType":"image/png","bytes":[)";
            for (std::size_t i = 0; i < kFileBytes; ++i) {
                if (i) text += ',';
                text += std::to_string(random() & 0xFF);
            }
            text += "]}";
        }
        text += "]}}";
        return text;
    }();
    return message;
}

void report(benchmark::State& state, std::size_t peak_bytes) {
    const double decoded = static_cast<double>(kFiles * kFileBytes);
    state.counters["request_MB"] = static_cast<double>(media_request().size()) / 1e6;
    state.counters["peak_heap_MB"] = static_cast<double>(peak_bytes) / 1e6;
    state.counters["peak_per_decoded"] = static_cast<double>(peak_bytes) / decoded;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["max_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1e3;
}

// The heap the read holds beyond the request text, at its highest. The shell reads its own copy of
// the page's text in place; that copy is made outside the measure.
template <class Read>
void measure(benchmark::State& state, Read read) {
    std::size_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string message = media_request();
        const std::size_t before = g_live.load();
        g_peak = before;
        state.ResumeTiming();
        read(std::span<char>(message.data(), message.size()));
        peak = std::max(peak, g_peak.load() - before);
    }
    report(state, peak);
}

void BM_ReadBridgeRequest(benchmark::State& state) {
    measure(state, [](std::span<char> message) {
        auto request = tavra::shell::read_bridge_request(message, nullptr);
        if (!request) std::abort();
        benchmark::DoNotOptimize(request);
    });
}
BENCHMARK(BM_ReadBridgeRequest)->Unit(benchmark::kMillisecond);

void BM_ReadRequestAndAttachments(benchmark::State& state) {
    measure(state, [](std::span<char> message) {
        auto request = tavra::shell::read_bridge_request(message, nullptr);
        if (!request) std::abort();
        auto arguments = tavra::core::read_arguments<MediaArguments>(request->args);
        if (!arguments || arguments->attachments.size() != kFiles) std::abort();
        benchmark::DoNotOptimize(arguments);
    });
}
BENCHMARK(BM_ReadRequestAndAttachments)->Unit(benchmark::kMillisecond);

}  // namespace
