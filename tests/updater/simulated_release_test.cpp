// The updater against the service simulator's release scenarios, as the program meets them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/simulator/scenario.hpp"
#include "support/simulator/service_simulator.hpp"
#include "support/test_routing.hpp"
#include "support/update/minisign_tool.hpp"
#include "updater/updater_service.hpp"

namespace tavra::updater {
namespace {

namespace fs = std::filesystem;

TEST(SimulatedReleases, EachScenarioEndsAsTheProgramMustTreatIt) {
    simulator::ServiceSimulator simulator;
    tavra::test::ScopedTestRouting routing(simulator.routing());
    const fs::path folder = fs::temp_directory_path() / ("simulated-release-test-" + std::to_string(getpid()));
    // A folder left by an earlier run that had the same process id would upset the count of
    // entries below.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path executable = folder / "tavra-bot-desktop";
    const fs::path package = folder / "package";
    const std::string package_bytes = "next program " + std::string(200000, 'n');
    test::write_text(package, package_bytes);
    const test::SigningKey key = test::release_test_key();
    // The package has to be on disk before it is signed. Its trusted comment names 2.4.20, the
    // same version as the release published here.
    simulator.publish_release(
        {"2.4.20", "notas", package_bytes, test::sign_file(key, package, false, "version:2.4.20")});

    UpdaterSettings settings{
        {"https://desktop.quorvane.com/api/desktop/releases/v1/{{target}}/{{arch}}/{{current_version}}"},
        key.public_key_base64(),
        *app::parse_semantic_version("2.4.19"),
        executable.string()};
    // One MiB leaves ample room for the genuine package of 200013 bytes.
    settings.max_package_bytes = 1024 * 1024;
    // The work runs at once on the calling thread, so the callbacks below have filled their local
    // variables by the time check and download_and_install return.
    UpdaterService updater(settings, [](std::function<void()> work) {
        work();
        return true;
    });

    // The unsigned, other-key and tampered releases are still offered, because a check does not
    // verify the package; the install is what refuses them.
    const struct {
        const char* scenario;
        const char* check;  // "offer", "null" or "failed"
        bool installs;
    } cases[] = {
        {"normal", "null", false},
        {"update-older", "null", false},
        {"update-server-error", "failed", false},
        {"update-newer", "offer", true},
        {"update-unsigned", "offer", false},
        {"update-other-key", "offer", false},
        {"update-tampered", "offer", false},
        {"update-oversized", "offer", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        // A successful install replaces this file, so it is reset to give the cases after
        // update-newer an old program to keep.
        test::write_text(executable, "old program");
        simulator.use_scenario(*simulator::scenario_named(c.scenario));
        std::optional<Result<std::string, UpdaterFailure>> checked;
        updater.check(std::chrono::seconds(15), [&](Result<std::string, UpdaterFailure> a) { checked = a; });
        // A check that finds no update answers with the JSON text null, which is a success and not
        // a failure.
        const std::string outcome = !checked->ok() ? "failed" : **checked == "null" ? "null" : "offer";
        ASSERT_EQ(outcome, c.check);
        if (outcome != "offer") continue;
        // The answer begins with {"rid": and those 7 characters are skipped; stoull then stops at
        // the first character that is not a digit. This needs rid to be the first key.
        const std::uint64_t rid = std::stoull((*checked)->substr(7));
        std::optional<bool> installed;
        updater.download_and_install(
            rid, std::chrono::seconds(60), [](std::string) {},
            [&](Result<void, UpdaterFailure> done) { installed = done.ok(); });
        EXPECT_EQ(installed, c.installs);
        EXPECT_EQ(test::file_text(executable), c.installs ? package_bytes : "old program");
        // A fourth entry would be a download's temporary file left behind, after a failed install
        // as much as after a good one.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3)
            << "the program, the package and its signature only";
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tavra::updater
