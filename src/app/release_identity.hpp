#pragma once

#include <string_view>

namespace tavra::app {

// What a build fixes of the release it makes: the program's version and the public key its updates
// must be signed with (the standard base64 of a minisign public-key file). Defined once per program,
// by the release-identity object library it links (src/app/CMakeLists.txt).
struct ReleaseIdentity {
    std::string_view version;
    std::string_view update_public_key;
};

[[nodiscard]] ReleaseIdentity release_identity() noexcept;

}  // namespace tavra::app
