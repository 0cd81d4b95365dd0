// The service simulator as a program: the endpoints of both connections on 127.0.0.1, for a person
// to try the application without an account. A developer's build of the application that
// links tavra_routing_simulator talks to it (TAVRA_SIMULATOR_PORT, 8443 by default).

#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/simulator/scenario.hpp"
#include "support/simulator/service_simulator.hpp"

namespace {

using tavra::simulator::named_scenarios;
using tavra::simulator::scenario_named;
using tavra::simulator::ServiceSimulator;

constexpr int kDefaultPort = 8443;

// The values here stand for options left off the command line; parse_options overwrites them, and
// an empty release_package means nothing is published.
struct Options {
    int port = kDefaultPort;
    std::string scenario = "normal";
    bool auto_approve = false;
    std::string release_package;  // with its signature beside it, PACKAGE.minisig
    std::string release_version;
};

void print_usage() {
    std::printf(
        "usage: tavra-service-simulator [--port N] [--scenario NAME] [--auto-approve] [--release PACKAGE VERSION]\n"
        "  --port N         listen on 127.0.0.1:N (default %d; 0 takes a free port)\n"
        "  --scenario NAME  the faults to show (default normal); see the list below\n"
        "  --auto-approve   approve every login and every pairing as soon as it starts\n"
        "  --release PACKAGE VERSION\n"
        "                   publish PACKAGE (a program built with this version) and its signature\n"
        "                   PACKAGE.minisig as the release the update-* scenarios offer\n"
        "commands on standard input:\n"
        "  approve          approve the latest login (the browser's part) and print its callback link\n"
        "  pair CODE        approve the pairing request showing this confirmation code\n"
        "  scenario NAME    switch to another scenario\n"
        "  scenarios        list the scenarios\n"
        "  quit\n",
        kDefaultPort);
}

void print_scenarios() {
    for (const auto& named : named_scenarios()) {
        // The names and descriptions are string views, which carry no promise of a closing zero,
        // so each is printed with its length as precision, cast to the int that printf expects.
        // Names are padded to 17 columns to line up the descriptions.
        std::printf("  %-17.*s %.*s\n", static_cast<int>(named.name.size()), named.name.data(),
                    static_cast<int>(named.description.size()), named.description.data());
    }
}

// The whole text must be a number from 0 to 65535. "8443x" stops at the x and fails the end check,
// "-1" parses but fails the range, and empty text gives an error. The port may already be
// overwritten when this returns false, so the caller must give up then.
bool parse_port(std::string_view text, int& port) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    return error == std::errc() && end == text.data() + text.size() && port >= 0 && port <= 65535;
}

// Returns false at the first unknown option, missing value or bad value, leaving options partly
// filled. A repeated option takes its last value.
bool parse_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // An option at the end without its value matches no branch and falls to the final else;
        // "--release" needs two more arguments and checks that itself.
        const bool has_value = i + 1 < argc;
        if (argument == "--port" && has_value) {
            if (!parse_port(argv[++i], options.port)) return false;
        } else if (argument == "--scenario" && has_value) {
            options.scenario = argv[++i];
            // Checked here so that main can dereference the lookup without a test. The default
            // name skips this check, so "normal" must stay among the named scenarios.
            if (!scenario_named(options.scenario)) return false;
        } else if (argument == "--auto-approve") {
            options.auto_approve = true;
        } else if (argument == "--release" && i + 2 < argc) {
            options.release_package = argv[++i];
            options.release_version = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

void approve(ServiceSimulator& simulator) {
    if (!simulator.approve_latest()) {
        std::printf("no login waits for approval\n");
        return;
    }
    const auto link = simulator.callback_link_for_latest();
    std::printf("login approved; the application's next poll completes it.\ncallback link: %s\n",
                link ? link->c_str() : "");
}

// Reads in binary so that package and signature reach the simulator byte for byte. An unreadable
// file throws, which main turns into exit status 1.
std::string file_text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void approve_pairing(ServiceSimulator& simulator, std::string code) {
    // Lets a person type the code in lower case: "ab12" is looked up as "AB12". The cast to
    // unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (simulator.approve_pairing(code)) {
        std::printf("pairing %s approved; the application's redemption completes it.\n", code.c_str());
    } else {
        std::printf("no pairing request shows the code %s\n", code.c_str());
    }
}

}  // namespace

// Ends with 2 for bad options and 1 when an exception such as an unreadable release file stops it.
int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        print_usage();
        print_scenarios();
        return 2;
    }
    try {
        ServiceSimulator simulator(options.port);
        simulator.use_scenario(*scenario_named(options.scenario));
        if (!options.release_package.empty()) {
            simulator.publish_release({options.release_version, "Versão de teste publicada no simulador.",
                                       file_text(options.release_package),
                                       file_text(options.release_package + ".minisig")});
        }
        // Shared by the log callback and the command loop, so a command's reply and a log line
        // don't mix on standard output.
        std::mutex output;
        simulator.set_log([&](std::string_view line) {
            {
                // The inner block releases the lock before the calls into the simulator below.
                std::lock_guard lock(output);
                std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
                std::fflush(stdout);
            }
            // Approval hangs on the text of the log line, path then status, so a start answered
            // with another status approves nothing. A change to the log format must be matched
            // here and in the pairing test below.
            if (options.auto_approve && line.find("/authorization/start 200") != std::string_view::npos) {
                static_cast<void>(simulator.approve_latest());
            }
            if (line.find("/pairing/start 200") != std::string_view::npos) {
                const std::string code = simulator.latest_pairing_code();
                if (options.auto_approve) static_cast<void>(simulator.approve_pairing(code));
                std::lock_guard lock(output);
                std::printf("confirmation code %s%s\n", code.c_str(),
                            options.auto_approve ? " (approved)" : ": type \"pair CODE\" to approve it");
                std::fflush(stdout);
            }
        });
        // Prints the simulator's own port, since with "--port 0" the requested number is not the
        // one in use.
        std::printf(
            "service simulator on https://127.0.0.1:%d for desktop.quorvane.com and canary.quorvane.com, scenario %s\n"
            "start the application's simulator build with TAVRA_SIMULATOR_PORT=%d; type \"approve\" to "
            "approve a login\n",
            simulator.port(), options.scenario.c_str(), simulator.port());
        std::fflush(stdout);

        std::string line;
        while (std::getline(std::cin, line)) {
            // Held for the whole command, and released before the next getline so that log lines
            // can print while the loop waits for input.
            std::lock_guard lock(output);
            if (line == "approve" || line == "a") {
                approve(simulator);
            } else if (line.rfind("pair ", 0) == 0) {
                // Drops the five characters of "pair ", so "pair ab12" passes "ab12". A bare
                // "pair" lacks the space and gets the usage text.
                approve_pairing(simulator, line.substr(5));
            } else if (line.rfind("scenario ", 0) == 0) {
                // The prefix includes its space, which keeps "scenarios" out of this branch. An
                // unknown name leaves the current scenario in force.
                const std::string name = line.substr(9);
                if (const auto scenario = scenario_named(name)) {
                    simulator.use_scenario(*scenario);
                    std::printf("scenario %s\n", name.c_str());
                } else {
                    std::printf("no scenario %s\n", name.c_str());
                }
            } else if (line == "scenarios") {
                print_scenarios();
            } else if (line == "quit" || line == "q") {
                return 0;
            } else if (!line.empty()) {
                print_usage();
            }
            // Standard output is usually block-buffered when it is a pipe or file, so without this
            // a reader would see replies late.
            std::fflush(stdout);
        }
        // Without a terminal (started in the background) it serves until a signal ends it.
        for (;;) pause();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavra-service-simulator: %s\n", error.what());
        return 1;
    }
}
