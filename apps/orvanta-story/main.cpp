// orvanta-story: plays, lints, explores and draws story chapters headless, for story authors and continuous
// integration. FILE is a served story document (or an answer envelope whose "payload" is one) or an
// author's chapter file of the content folder, which is built into the document the server serves for it.
//
//   orvanta-story play FILE [ACTION...]   prints every view state as JSON Lines
//   orvanta-story lint FILE               one finding per line (one summary line when there are none);
//                                         exit 1 when there are errors
//   orvanta-story explore FILE [--max-states N] [--seconds S] [--answer TEXT]... [--json]
//                                         plays every branch; exit 1 on dead ends, loops without an exit
//                                         or engine errors
//   orvanta-story graph FILE --format dot|mermaid|json
//
// Exit codes: 0 success, 1 a file that cannot be read or parsed or a document with errors, 2 a usage error.

#include <CLI/CLI.hpp>
#include <map>
#include <string>
#include <vector>

#include "Commands.h"
#include "json/CommandLine.h"

int main(int argc, char** argv) {
    using namespace Orvanta::Tools;
    using Orvanta::CommandLine::WholeNumber;
    CLI::App app{
        "Plays and checks chapters: a served story document (or an answer envelope whose \"payload\" is "
        "one), or a chapter file of the content folder beside its story.json."};
    app.require_subcommand(1);

    std::string playFile;
    std::vector<std::string> actions;
    CLI::App* play =
        app.add_subcommand("play", "Run the story parser and print JSON Lines on standard output");
    play->add_option("FILE", playFile, "Story document or chapter file")->required();
    play->add_option("ACTION", actions,
                     "tap | input=TEXT | choice=N | inventory=N | wear=FILE | history | save=LEAVE | assets");

    std::string lintFile;
    CLI::App* lint =
        app.add_subcommand("lint", "Report broken jumps, missing pictures and unreachable steps");
    lint->add_option("FILE", lintFile, "Story document or chapter file")->required();

    std::string exploreFile;
    Orvanta::Story::ExploreSettings settings;
    int64_t seconds = static_cast<int64_t>(settings.maxSeconds);
    std::vector<std::string> answers;
    bool json = false;
    CLI::App* explore = app.add_subcommand(
        "explore", "Play every branch and report coverage, endings, dead ends, loops and paid options");
    explore->add_option("FILE", exploreFile, "Story document or chapter file")->required();
    explore->add_option("--max-states", settings.maxStates, "Most states to search (default 100000)")
        ->check(WholeNumber("a number of states", 1, 100'000'000));
    explore->add_option("--seconds", seconds, "Most seconds to search, 0 for no limit (default 60)")
        ->check(WholeNumber("a number of seconds", 0, 86'400));
    explore->add_option("--answer", answers, "A sample answer for text prompts, each a branch (default Alex)")
        ->take_all();
    explore->add_flag("--json", json, "Print the report as one JSON object");

    std::string graphFile;
    Orvanta::Story::GraphFormat format = Orvanta::Story::GraphFormat::Dot;
    const std::map<std::string, Orvanta::Story::GraphFormat> formats{
        {"dot", Orvanta::Story::GraphFormat::Dot},
        {"mermaid", Orvanta::Story::GraphFormat::Mermaid},
        {"json", Orvanta::Story::GraphFormat::Json}};
    CLI::App* graph = app.add_subcommand("graph", "Print the branch graph (Graphviz DOT, Mermaid or JSON)");
    graph->add_option("FILE", graphFile, "Story document or chapter file")->required();
    graph->add_option("--format", format, "dot, mermaid or json")
        ->required()
        ->transform(CLI::CheckedTransformer(formats, CLI::ignore_case));

    if (auto code = Orvanta::CommandLine::Parse(app, argc, argv)) {
        return *code;
    }
    if (play->parsed()) {
        return RunPlay(playFile, actions);
    }
    if (explore->parsed()) {
        settings.maxSeconds = static_cast<double>(seconds);
        if (!answers.empty()) {
            settings.answers = answers;
        }
        return RunExplore(exploreFile, settings, json);
    }
    if (graph->parsed()) {
        return RunGraph(graphFile, format);
    }
    return RunLint(lintFile);
}
