#include <benchmark/benchmark.h>

#include <string>

#include "core/url.hpp"

namespace {

void BM_UrlParseAndSerialize(benchmark::State& state) {
    const std::string inputs[] = {
        "https://desktop.quorvane.com/api/desktop/v2/chat/history?limit=50",
        "vorn-quorvane://auth/callback?request=qrv_req_AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA&state=abc&code=xyz",
        "  https://User:Pa%20ss@Desktop.Quorvane.COM:443/a/./b/../%2e%2E/c?q=1 2#frag  ",
        "https://desktop.quorvane.com/autorizar-vorn?request=r&state=s&delivery=poll",
    };
    std::size_t bytes = 0;
    for (const auto& s : inputs) bytes += s.size();
    for (auto _ : state) {
        for (const auto& s : inputs) {
            auto url = tavra::core::parse_url(s);
            benchmark::DoNotOptimize(url);
            if (url) benchmark::DoNotOptimize(tavra::core::url_href(*url));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(inputs)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_UrlParseAndSerialize);

void BM_UrlRelativeJoin(benchmark::State& state) {
    const auto base = tavra::core::parse_url("https://desktop.quorvane.com");
    for (auto _ : state) {
        auto url = tavra::core::parse_url("/api/desktop/v2/chat/stream", &*base);
        benchmark::DoNotOptimize(url);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_UrlRelativeJoin);

}  // namespace
