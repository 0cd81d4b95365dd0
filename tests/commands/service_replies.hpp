#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "support/test_https_service.hpp"

namespace tavra::commands::testing {

// An answer given in the service's place.
inline test::ScriptedAnswer json_reply(int status, std::string body) {
    test::ScriptedAnswer answer;
    answer.status = status;
    answer.headers = {{"Content-Type", "application/json"}};
    answer.body = std::move(body);
    return answer;
}

// A JSON body that reads the same and is exactly `size` bytes long.
inline std::string padded_to(std::string json, std::size_t size) {
    json.append(size - json.size(), ' ');
    return json;
}

}  // namespace tavra::commands::testing
