#pragma once
// Development entry point: plays the chapter packaged with the application instead of one fetched from the
// server. When its scene starts it signs the device in, waits LAUNCH_DELAY seconds after the answer (whatever
// it says: the token is not kept, so the player's server saves are skipped and only the local save file is
// written), reads the packaged document and hands it to the story player, which then plays it as any
// fetched chapter, pushed over the scene on top (closing the chapter returns to it). Nothing in the regular
// screens uses it.

#include <filesystem>
#include <string>

#include "engine/Component.h"
#include "story_views/player/StoryPlayer.h"

namespace Orvanta::Story {

class Example : public Engine::Cloneable<Example> {
public:
    // Under the packaged resources.
    static constexpr const char* DOCUMENT_PATH =
        "Orvanta/Core/Packages/StoryEngine/Examples/Data/play new.json";
    static constexpr double LAUNCH_DELAY = 3.0;  // seconds after the sign-in answer

    Engine::Handle<StoryPlayer> player;
    // The packaged resources folder; empty: the layouts' assets root.
    std::filesystem::path resourcesRoot;

    void VisitReferences(Engine::ReferenceVisitor& visit) override { visit(player); }

    void AuthUser();
    void LaunchStory();
    std::filesystem::path DocumentFile() const;
    // Whether the chapter has been handed to the player.
    bool Launched() const { return launched_; }

protected:
    void Start() override { AuthUser(); }

private:
    bool launched_ = false;
};

}  // namespace Orvanta::Story
