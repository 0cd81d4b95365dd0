/*
 * Parses the page's attachment list in one step; upload_connection_media checks names, types and
 * sizes.
 */
#include "quorvane_client/media_input.hpp"

namespace tavra::quorvane {

Result<std::vector<VornDesktopMediaInput>, core::JsonReadFailure> parse_media_inputs(std::string_view json) {
    return core::read_json<std::vector<VornDesktopMediaInput>>(json);
}

}  // namespace tavra::quorvane
