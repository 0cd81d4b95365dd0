#pragma once

#include <optional>

#include "core/http_routing.hpp"

namespace tavra::test {

// Replaces the routing every later request in this test program uses (nullopt: direct).
void set_test_routing(std::optional<core::HttpRouting> routing);

// Sets a routing for the life of the scope and puts the previous one back afterwards.
class ScopedTestRouting {
public:
    explicit ScopedTestRouting(core::HttpRouting routing);
    ScopedTestRouting(const ScopedTestRouting&) = delete;
    ScopedTestRouting& operator=(const ScopedTestRouting&) = delete;
    ~ScopedTestRouting();

private:
    std::optional<core::HttpRouting> previous_;
};

}  // namespace tavra::test
