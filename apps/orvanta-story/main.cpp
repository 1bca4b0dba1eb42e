// orvanta-story: plays and lints story documents headless, for story authors and continuous integration.
//
//   orvanta-story play FILE [ACTION...]   prints every view state as JSON Lines
//   orvanta-story lint FILE               one finding per line (one summary line when there are none);
//                                         exit 1 when there are errors
//
// Exit codes: 0 success, 1 a file that cannot be read or parsed or a document with errors, 2 a usage error.

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "Commands.h"
#include "json/CommandLine.h"

int main(int argc, char** argv) {
    using namespace Orvanta::Tools;
    CLI::App app{
        "Plays and checks chapter story documents (a document, or an answer envelope whose \"payload\" "
        "is one)."};
    app.require_subcommand(1);

    std::string playFile;
    std::vector<std::string> actions;
    CLI::App* play =
        app.add_subcommand("play", "Run the story parser and print JSON Lines on standard output");
    play->add_option("FILE", playFile, "Story document")->required();
    play->add_option("ACTION", actions,
                     "tap | input=TEXT | choice=N | inventory=N | wear=FILE | history | save=LEAVE | assets");

    std::string lintFile;
    CLI::App* lint =
        app.add_subcommand("lint", "Report broken jumps, missing pictures and unreachable steps");
    lint->add_option("FILE", lintFile, "Story document")->required();

    if (auto code = Orvanta::CommandLine::Parse(app, argc, argv)) {
        return *code;
    }
    if (play->parsed()) {
        return RunPlay(playFile, actions);
    }
    return RunLint(lintFile);
}
