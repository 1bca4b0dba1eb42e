#pragma once
// How the screens serve the layers below them: the dynamic buttons' hooks for the chapter title screen,
// the home page and the story player.

#include <string>
#include <vector>

namespace Orvanta::UI {
class GamePlayClosable;
}

namespace Orvanta::Screens {

// Preloads `cover` on the chapter title screen and pushes it over the current scene, which it hides, with
// `parameters` (story id, story title, chapter id, chapter title, optional restart option). False (logged)
// when there is no chapter title screen.
bool PushChapterTitle(const std::string& cover, const std::vector<std::string>& parameters);
// The story player while its object is active in the hierarchy and it is on the screen stack, else nullptr.
UI::GamePlayClosable* ActiveStoryPlayer();
// Replaces every scene by the home page. False (logged) when there is no home page.
bool OpenHomePage();

// Fills UI::DynamicButtonActions::Connections().pushChapterTitle, openHomePage and activeStoryPlayer.
void ConnectDynamicButtons();

}  // namespace Orvanta::Screens
