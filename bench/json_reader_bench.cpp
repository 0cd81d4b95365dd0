// The strict typed reader against nlohmann's DOM parse of the same 128 KiB answer.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>

#include "core/json_reader.hpp"

namespace {

// Builds one synthetic history answer and parses it repeatedly in two ways: into these structs
// through the JsonRecord descriptions, and into nlohmann's generic tree. Both benchmarks build the
// body before their timed loop and report bytes processed, so their throughput can be compared
// directly.
struct Message {
    std::string id;
    std::string role;
    std::string content;
    std::string createdAt;
    std::optional<std::string> taskId;
};

struct History {
    std::vector<Message> messages;
};

}  // namespace

// The unnamed namespace is closed around these specialisations because they must stand in a
// namespace that encloses the template.
template <>
struct tavra::core::JsonRecord<Message> {
    static constexpr std::array kFields{
        json_field<&Message::id>("id"),           json_field<&Message::role>("role"),
        json_field<&Message::content>("content"), json_field<&Message::createdAt>("createdAt"),
        json_field<&Message::taskId>("taskId"),
    };
    // Each message in the test body carries a "meta" object that no field above names, so unknown
    // keys have to be passed over.
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

template <>
struct tavra::core::JsonRecord<History> {
    static constexpr std::array kFields{json_field<&History::messages>("messages")};
    static constexpr UnknownKeys kUnknownKeys = UnknownKeys::Skip;
};

namespace {

// A history answer of about 128 KiB: messages with escaped and accented text and an unknown key.
std::string history_answer() {
    std::string body = R"({"messages":[)";
    // The size is tested before a message is added, so the body ends at most one message, plus the
    // closing brackets, beyond 131,000 bytes.
    for (int i = 0; body.size() < 131'000; ++i) {
        if (i) body += ',';
        // In these raw strings the backslashes reach the JSON as they stand, so both parsers have
        // escapes to decode in every message.
        body +=
            R"({"id":"msg_)" + std::to_string(i) + R"(","role":")" + (i % 2 ? "assistant" : "user") +
            R"(","content":"Olá! Aqui está o resumo da reunião \"semanal\":\n- ação 1\n- ação 2 com acentuação e pontuação.",)"
            R"("createdAt":"2026-12-17T04:00:00.000Z","taskId":null,"meta":{"tokens":[1,2,3],"model":"x"}})";
    }
    body += "]}";
    return body;
}

void BM_StrictTypedReader(benchmark::State& state) {
    const std::string body = history_answer();
    for (auto _ : state) {
        auto history = tavra::core::read_json<History>(body);
        // Keeps the compiler from dropping a parse whose result is otherwise unused.
        benchmark::DoNotOptimize(history);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_StrictTypedReader);

void BM_NlohmannDomParse(benchmark::State& state) {
    const std::string body = history_answer();
    for (auto _ : state) {
        auto doc = nlohmann::json::parse(body.begin(), body.end());
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_NlohmannDomParse);

}  // namespace
