// The incremental event-stream decoder against a plain memchr line split of the same 128 KiB stream.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "quorvane_client/connection_event_stream.hpp"

namespace {

constexpr std::string_view kId = "3f2c6a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5f";
// What the HTTP layer hands over at a time (libcurl's default write size).
constexpr std::size_t kPiece = 16 * 1024;

// Chunk events of a few words each, as a model streams them, ending with the done event; 128 KiB in all.
std::string chat_stream() {
    static constexpr std::string_view kWords[] = {
        "Olá",
        " aqui",
        " está",
        " o resumo",
        " da reunião",
        " \\\"semanal\\\"",
        ":\\n- ação",
        " 1",
        " com acentuação",
        " e pontuação.",
        " Próximos",
        " passos",
        " para a equipe",
        " de produto",
        ",",
        " sem",
        " pressa",
    };
    const std::string done = "data: {\"type\":\"done\",\"clientMessageId\":\"" + std::string(kId) + "\"}\n";
    std::string body;
    for (std::size_t i = 0;; ++i) {
        std::string line = "data: {\"type\":\"chunk\",\"content\":\"" + std::string(kWords[i % std::size(kWords)]) +
                           std::string(kWords[(i * 7 + 3) % std::size(kWords)]) + "\"}\n";
        if (body.size() + line.size() + done.size() > tavra::quorvane::kEventStreamLimit) break;
        body += line;
    }
    body += done;
    return body;
}

void BM_StreamDecoder(benchmark::State& state) {
    const std::string body = chat_stream();
    for (auto _ : state) {
        tavra::quorvane::EventStreamDecoder decoder(kId);
        for (std::size_t at = 0; at < body.size(); at += kPiece) {
            auto pushed = tavra::quorvane::push_event_stream_bytes(decoder, std::string_view(body).substr(at, kPiece));
            if (!pushed || *pushed) {
                benchmark::DoNotOptimize(pushed);
                break;
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_StreamDecoder);

void BM_StreamWholeBody(benchmark::State& state) {
    const std::string body = chat_stream();
    for (auto _ : state) {
        auto reply = tavra::quorvane::parse_connection_event_stream(body, kId);
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_StreamWholeBody);

// The floor: finding the lines and nothing else.
void BM_StreamMemchrLineSplit(benchmark::State& state) {
    const std::string body = chat_stream();
    for (auto _ : state) {
        const char* p = body.data();
        const char* end = p + body.size();
        while (p < end) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (!lf) lf = end;
            std::string_view line(p, static_cast<std::size_t>(lf - p));
            benchmark::DoNotOptimize(line);
            p = lf + 1;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_StreamMemchrLineSplit);

}  // namespace
