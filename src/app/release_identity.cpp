#include "app/release_identity.hpp"

namespace tavra::app {

// Both come from the build: TAVRA_RELEASE_VERSION and TAVRA_UPDATE_PUBLIC_KEY.
ReleaseIdentity release_identity() noexcept { return {TAVRA_RELEASE_VERSION, TAVRA_UPDATE_PUBLIC_KEY}; }

}  // namespace tavra::app
