// A page's request through the bridge, read in place as the page request reader reads it (the
// toolkit-free part of the bridge). Checked against nlohmann's reading of the same text: a request
// that reads is one JSON object whose top level has exactly the kind's keys, with the same strings,
// and an object under "args"; a request refused as not JSON is one nlohmann refuses too (outside
// the two places where nlohmann reads differently on purpose: a leading BOM and a NUL byte).
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "shell/bridge_message.hpp"

namespace {

using namespace tavra::shell;

void check(bool holds) {
    if (!holds) std::abort();
}

bool has_string(const nlohmann::json& object, const char* key, const std::string& value) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() && found->get<std::string>() == value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The reader's own call: the message in a buffer its owner keeps alive, read where it lies.
    auto owned = std::make_shared<std::string>(input);
    const std::span<char> message(owned->data(), owned->size());
    auto request = read_bridge_request(message, owned);
    owned.reset();

    const bool has_bom = input.starts_with("\xEF\xBB\xBF");
    const bool has_nul = input.find('\0') != std::string::npos;
    if (has_bom || has_nul) return 0;
    // nlohmann also refuses numbers out of a double's range, which JSON allows: such a request that
    // reads is not compared.
    nlohmann::json parsed = nlohmann::json::parse(input, nullptr, false);
    if (!request) {
        if (request.error() == BridgeMessageError::NotJson) check(parsed.is_discarded());
        if (request.error() == BridgeMessageError::NotAnObject) check(parsed.is_discarded() || !parsed.is_object());
        return 0;
    }
    if (parsed.is_discarded()) return 0;
    check(parsed.is_object());
    const bool command = request->kind == BridgeRequestKind::Command;
    check(parsed.size() == (command ? 3u : 4u));
    check(has_string(parsed, "kind", command ? "command" : "shell"));
    if (command) {
        check(has_string(parsed, "name", request->name));
    } else {
        check(has_string(parsed, "module", request->module) && has_string(parsed, "operation", request->name));
    }
    check(parsed.contains("args") && parsed["args"].is_object());
    check(request->args.has_keys());
    check(request->args.tape().tokens()[request->args.object()].kind == tavra::core::JsonTokenKind::ObjectBegin);
    return 0;
}
