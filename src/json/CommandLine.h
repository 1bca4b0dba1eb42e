#pragma once
// What the programs' command lines share (the game, orvanta-story, orvanta-devserver): one rule for exit
// codes and one way of checking number options. Header only, for the programs that link CLI11; it sits with
// the lowest layer because the reference server may use nothing of the client above it.
//
//   CLI::App cli;  cli.add_option("--story", id)->check(CommandLine::WholeNumber("a story id", 1,
//   999999999)); if (auto code = CommandLine::Parse(cli, argc, argv)) { return *code; }

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace Orvanta::CommandLine {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;  // the work failed, or found faults (lint)
inline constexpr int EXIT_USAGE = 2;   // the command line itself was wrong; nothing was done

// Parses the command line. Returns nullopt to go on, or the exit code to stop with: EXIT_OK after --help,
// EXIT_USAGE after any fault of the command line (CLI11's own codes, 105 and up, are not used), whose
// message CLI11 has printed on standard error.
inline std::optional<int> Parse(CLI::App& cli, int argc, const char* const* argv) {
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = cli.exit(e);
        return code == static_cast<int>(CLI::ExitCodes::Success) ? EXIT_OK : EXIT_USAGE;
    }
    return std::nullopt;
}

// Accepts a whole number from `min` to `max` written in decimal digits; `what` names the value ("a story
// id"). The help and the message of a refused value both say the range: "a story id from 1 to 999999999".
inline CLI::Validator WholeNumber(const std::string& what, int64_t min, int64_t max) {
    const std::string range = what + " from " + std::to_string(min) + " to " + std::to_string(max);
    return CLI::Validator(
        [range, min, max](const std::string& text) -> std::string {
            int64_t value = 0;
            const char* end = text.data() + text.size();
            auto [stop, ec] = std::from_chars(text.data(), end, value);
            if (text.empty() || ec != std::errc() || stop != end || value < min || value > max) {
                return "expected " + range + ", not \"" + text + "\"";
            }
            return {};
        },
        range);
}

// Accepts an http:// or https:// address with a host ("http://127.0.0.1:8080/api/v1/"): an address of a
// server. Anything else would only fail at the first request, long after start-up.
inline CLI::Validator WebAddress() {
    return CLI::Validator(
        [](const std::string& url) -> std::string {
            const size_t scheme = url.find("://");
            const std::string name = scheme == std::string::npos ? std::string() : url.substr(0, scheme);
            const bool web = name == "http" || name == "https";
            const bool host = web && url.size() > scheme + 3 && url[scheme + 3] != '/';
            const bool plain = std::none_of(url.begin(), url.end(), [](char c) {
                return static_cast<unsigned char>(c) <= ' ' || c == '\x7f';
            });
            if (web && host && plain) {
                return {};
            }
            return "expected an http:// or https:// address with a host, e.g. http://127.0.0.1:8080/api/v1/, "
                   "not \"" +
                   url + "\"";
        },
        "an http:// or https:// address");
}

}  // namespace Orvanta::CommandLine
