// The desktop game. Flags: see App::AddOptions.
#include <CLI/CLI.hpp>

#include "App.h"

int main(int argc, char** argv) {
    Orvanta::Desktop::AppOptions options;
    CLI::App cli{"Orvanta: chapter-based interactive stories"};
    Orvanta::Desktop::App::AddOptions(cli, options);
    CLI11_PARSE(cli, argc, argv);
    Orvanta::Desktop::App app(options);
    return app.Run();
}
