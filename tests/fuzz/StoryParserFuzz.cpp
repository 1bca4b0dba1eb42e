// Loads the input as a story document and plays a short list of actions taken from the input's last bytes,
// with the lint run over the document as the parser has edited it. Whatever the document holds, neither may
// crash or throw.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "json/Json.h"
#include "json/Log.h"
#include "story_engine/StoryDocument.h"
#include "story_engine/StoryLint.h"
#include "story_engine/StoryParser.h"

namespace {
using Orvanta::Json::Ordered;
using Orvanta::Story::StoryParser;

constexpr int kMaxActions = 24;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        Orvanta::Log::SetConsoleOutput(false);
        return true;
    }();
    (void)quiet;

    FuzzedDataProvider provider(data, size);
    // Integral values are taken from the end of the input, so the document text stays at its start.
    const int count = provider.ConsumeIntegralInRange<int>(0, kMaxActions);
    int actions[kMaxActions];
    int64_t arguments[kMaxActions];
    for (int i = 0; i < count; ++i) {
        actions[i] = provider.ConsumeIntegralInRange<int>(0, 10);
        arguments[i] = provider.ConsumeIntegralInRange<int64_t>(-2, 6);
    }
    std::string text = provider.ConsumeRemainingBytesAsString();
    auto document = Orvanta::Story::ParseJsonText(text);
    if (!document) {
        return 0;
    }
    Ordered wardrobe =
        document->is_object() && document->contains("assets") ? (*document)["assets"] : Ordered();

    size_t reports = 0;
    StoryParser parser(std::move(*document),
                       {.reporter = [&](const std::string& message) { reports += message.size(); }});
    bool completed = false;
    auto done = [&] { completed = true; };
    for (int i = 0; i < count; ++i) {
        switch (actions[i]) {
            case 0:
            case 1:
                parser.ProcessTap(done);
                break;
            case 2:
                parser.ProcessInput("answer [username]", done);
                break;
            case 3:
                parser.ProcessChoice(arguments[i], done);
                break;
            case 4:
                parser.ProcessInventory(arguments[i], done);
                break;
            case 5:
                parser.ProcessWear(wardrobe, done);
                break;
            case 6:
                (void)parser.FetchHistory();
                break;
            case 7:
                (void)Orvanta::Story::ParseJsonText(
                    parser.BuildSavedJson(static_cast<int>(arguments[i] & 1)));
                break;
            case 8:
                (void)parser.GetAllImageAssets();
                break;
            case 9:
                (void)Orvanta::Story::LintStory(parser.GetDocument());
                break;
            default: {
                const auto& state = parser.GetCurrentState();
                (void)parser.GetAvatarImage(state.emotion.value_or("default"),
                                            state.appearance.value_or("default"));
                break;
            }
        }
    }
    (void)completed;
    return 0;
}
