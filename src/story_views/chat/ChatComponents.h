#pragma once
// Makes the dialogue, choice and media bubbles, the wardrobe bubble (chat and classic chapters), the chat
// view with its top bar and prompt, and the chapter title screen available to layout files under their class
// names. Call once at start-up (after the story view components), before the layouts that use them are
// loaded.

namespace Orvanta::Story {

void RegisterChatComponents();

}  // namespace Orvanta::Story
