#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavra::updater {

// What the updater puts into an endpoint template for each check.
struct EndpointValues {
    std::string_view current_version;
    std::string_view target;       // the operating system
    std::string_view arch;         // the processor
    std::string_view bundle_type;  // how the running copy was packaged; empty when it does not know
};

// Every placeholder replaced: first the percent-encoded forms ("%7B%7Btarget%7D%7D"), then the
// plain ones ("{{target}}").
[[nodiscard]] std::string fill_endpoint_template(std::string_view endpoint, const EndpointValues& values);

// The filled template as an address to ask, when it parses as an https URL; nothing otherwise.
[[nodiscard]] std::optional<std::string> release_endpoint_address(std::string_view endpoint,
                                                                  const EndpointValues& values);

}  // namespace tavra::updater
