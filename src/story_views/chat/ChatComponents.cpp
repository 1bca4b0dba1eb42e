/*
 * Registers bubble, view and title classes under string names and ties layout keys to their C++
 * members through member pointers. Three helper templates hold the bindings that related bubbles
 * share; RegisterChatComponents calls them, or ComponentRegistry::Define directly, and chains on
 * whatever is particular to a class. Ref binds references to other objects, Field binds plain
 * values such as names, and Setter passes a value through a function. The compiler can't check
 * these strings against the layouts, so a key or class name changed here must change in the
 * layouts that use it too.
 */
#include "story_views/chat/ChatComponents.h"

#include "engine/layout/ComponentRegistry.h"
#include "story_views/bubbles/ChoiceBubbles.h"
#include "story_views/bubbles/DialogueBubbles.h"
#include "story_views/bubbles/MediaBubbles.h"
#include "story_views/chat/ChatStoryView.h"
#include "story_views/player/StoryPlayer.h"
#include "story_views/title/ChapterTitleCanvas.h"
#include "story_views/wardrobe/WardrobeViews.h"

namespace Orvanta::Story {

using Engine::ComponentRegistry;

namespace {

// T must derive from AbstractBubbleView, because the member pointer names that base. The
// definition is returned so that callers can chain more keys after canvasGroup.
template <class T>
Engine::ComponentDefinition<T> DefineBubble(const char* name) {
    return ComponentRegistry::Define<T>(name).Ref("canvasGroup", &AbstractBubbleView::canvasGroup);
}

// T must derive from both LineBubbleView and AvatarBubbleView. Nothing is returned, so a class
// that needs further keys has to start from DefineBubble instead.
template <class T>
void DefineLine(const char* name) {
    DefineBubble<T>(name)
        .Ref("txtHeader", &LineBubbleView::txtHeader)
        .Ref("typeWriterEffect", &LineBubbleView::typeWriterEffect)
        .Ref("txtText", &LineBubbleView::txtText)
        .Ref("imgAvatar", &AvatarBubbleView::imgAvatar);
}

// For messages that carry a sender's name: T must derive from ChatMessageBubbleView and
// NamedChatMessage, whose members are bound here.
template <class T>
void DefineNamedMessage(const char* name) {
    DefineBubble<T>(name)
        .Ref("txtText", &ChatMessageBubbleView::txtText)
        .Ref("txtName", &NamedChatMessage::txtName);
}

}  // namespace

void RegisterChatComponents() {
    DefineLine<MeBubbleView>("MeBubbleView");
    DefineLine<MeThoughtsBubbleView>("MeThoughtsBubbleView");
    DefineLine<NarrativeBubbleView>("NarrativeBubbleView");
    // Spelled out rather than built with DefineLine, because this bubble binds bubbleHeaderImage
    // where that helper would bind imgAvatar.
    DefineBubble<NPCBubbleView>("NPCBubbleView")
        .Ref("txtHeader", &LineBubbleView::txtHeader)
        .Ref("typeWriterEffect", &LineBubbleView::typeWriterEffect)
        .Ref("txtText", &LineBubbleView::txtText)
        .Ref("bubbleHeaderImage", &NPCBubbleView::bubbleHeaderImage);
    // The wardrobe serves chat chapters as well as the stage.
    DefineBubble<WearBubbleView>("WearBubbleView")
        .Ref("image", &WearBubbleView::image)
        .Ref("txtCount", &WearBubbleView::txtCount)
        .Ref("typeWriterEffect", &WearBubbleView::typeWriterEffect)
        .Ref("txtTitle", &WearBubbleView::txtTitle)
        .Ref("arrowLeft", &WearBubbleView::arrowLeft)
        .Ref("arrowRight", &WearBubbleView::arrowRight)
        .Ref("costObj", &WearBubbleView::costObj)
        .Ref("costIcon", &WearBubbleView::costIcon)
        .Ref("txtCost", &WearBubbleView::txtCost)
        .Ref("btnCost", &WearBubbleView::btnCost)
        .Field("softCurrency", &WearBubbleView::softCurrencyName)
        .Field("hardCurrency", &WearBubbleView::hardCurrencyName);
    DefineBubble<InputBubbleView>("InputBubbleView")
        .Ref("txtLabel", &InputBubbleView::txtLabel)
        .Ref("inputField", &InputBubbleView::inputField)
        .Ref("btnOk", &InputBubbleView::btnOk);
    // Uses Define directly, so canvasGroup is not among the keys bound for this bubble.
    ComponentRegistry::Define<InvisibleBubbleView>("InvisibleBubbleView")
        .Ref("text", &InvisibleBubbleView::text);
    DefineBubble<ChatMessageBubbleView>("ChatMessageBubbleView")
        .Ref("txtText", &ChatMessageBubbleView::txtText);
    DefineNamedMessage<ChatMessageMe>("ChatMessageMe");
    DefineNamedMessage<ChatMessageOthers>("ChatMessageOthers");
    // Has no txtName key, unlike the two messages above, so DefineNamedMessage does not fit.
    DefineBubble<ChatMessageNarrative>("ChatMessageNarrative")
        .Ref("txtText", &ChatMessageBubbleView::txtText);

    // The bubble and its ChoiceView are separate components, each with its own keys.
    // InventoryBubbleView and InventoryView below are split in the same way.
    DefineBubble<ChoicesBubbleView>("ChoicesBubbleView")
        .Ref("choiceTemplate", &ChoicesBubbleView::choiceTemplate)
        .Ref("choiceContainer", &ChoicesBubbleView::choiceContainer)
        .Ref("imgAvatar", &AvatarBubbleView::imgAvatar);
    ComponentRegistry::Define<ChoiceView>("ChoiceView")
        .Ref("txtText", &ChoiceView::txtText)
        .Ref("txtCost", &ChoiceView::txtCost)
        .Ref("txtCostContainer", &ChoiceView::txtCostContainer);
    // Binds canvasGroup alone, whereas the choice and inventory bubbles also take a template and a
    // container.
    DefineBubble<DirectionsBubbleView>("DirectionsBubbleView");
    ComponentRegistry::Define<DirectionView>("DirectionView")
        .Ref("costObj", &DirectionView::costObj)
        .Ref("txtCost", &DirectionView::txtCost)
        .Ref("txtText", &DirectionView::txtText);
    DefineBubble<InventoryBubbleView>("InventoryBubbleView")
        .Ref("inventoryTemplate", &InventoryBubbleView::inventoryTemplate)
        .Ref("inventoryContainer", &InventoryBubbleView::inventoryContainer);
    ComponentRegistry::Define<InventoryView>("InventoryView")
        .Ref("image", &InventoryView::image)
        .Ref("costObj", &InventoryView::costObj)
        .Ref("txtCost", &InventoryView::txtCost)
        .Ref("txtText", &InventoryView::txtText);

    DefineBubble<CollectionImageView>("CollectionImageView")
        .Ref("image", &CollectionImageView::image)
        .Ref("unlockMessage", &CollectionImageView::unlockMessage)
        .Ref("txtCost", &CollectionImageView::txtCost);
    // Binds the three CollectionImageView members again and adds two keys. The key spPixeled fills
    // the string spPixeledName, not the sprite pointer that shares the key's name;
    // ChatMessageImage::Init then passes that string to the image as its spriteName.
    DefineBubble<ChatMessageImage>("ChatMessageImage")
        .Ref("image", &CollectionImageView::image)
        .Ref("unlockMessage", &CollectionImageView::unlockMessage)
        .Ref("txtCost", &CollectionImageView::txtCost)
        .Ref("txtCaption", &ChatMessageImage::txtCaption)
        .Field("spPixeled", &ChatMessageImage::spPixeledName);
    // CollectionVideoView and CollectionAudioView declare no members of their own, which leaves
    // canvasGroup as their only key.
    DefineBubble<CollectionVideoView>("CollectionVideoView");
    DefineBubble<CollectionAudioView>("CollectionAudioView");

    // ChatStoryView::GetTemplate chooses among these templates by bubble type. If
    // meThoughtsTemplate is unset, thoughts use meTemplate; if another one is unset, steps of that
    // type add no message to the history. Without messagesContainer no message can be made at all.
    ComponentRegistry::Define<ChatStoryView>("ChatStoryView")
        .Ref("messagesScroll", &ChatStoryView::messagesScroll)
        .Ref("messagesContainer", &ChatStoryView::messagesContainer)
        .Ref("meTemplate", &ChatStoryView::meTemplate)
        .Ref("meThoughtsTemplate", &ChatStoryView::meThoughtsTemplate)
        .Ref("othersTemplate", &ChatStoryView::othersTemplate)
        .Ref("narrativeTemplate", &ChatStoryView::narrativeTemplate)
        .Ref("imageTemplate", &ChatStoryView::imageTemplate)
        .Ref("videoTemplate", &ChatStoryView::videoTemplate)
        .Ref("audioTemplate", &ChatStoryView::audioTemplate);
    // The sort order goes through SetSortOrder instead of being written to a member. Either button
    // may be left unset, as BindButtons skips a missing one.
    ComponentRegistry::Define<ChatTopBarView>("ChatTopBarView")
        .Setter<int>("sortOrder", [](ChatTopBarView& bar, int order) { bar.SetSortOrder(order); })
        .Ref("txtNPCName", &ChatTopBarView::txtNPCName)
        .Ref("txtSubtitle", &ChatTopBarView::txtSubtitle)
        .Ref("imgThumbnail", &ChatTopBarView::imgThumbnail)
        .Ref("menuView", &ChatTopBarView::menuView)
        .Ref("btnBack", &ChatTopBarView::btnBack)
        .Ref("btnSettings", &ChatTopBarView::btnSettings);
    // If inputField is unset, a press on btnOk submits an empty answer.
    DefineBubble<ChatInputView>("ChatInputView")
        .Ref("inputField", &ChatInputView::inputField)
        .Ref("btnOk", &ChatInputView::btnOk);

    // Binds a canvasGroup member of its own, not the one in AbstractBubbleView that DefineBubble
    // would bind.
    ComponentRegistry::Define<ChapterTitleCanvas>("ChapterTitleCanvas")
        .Ref("canvasGroup", &ChapterTitleCanvas::canvasGroup)
        .Ref("animatingTransform", &ChapterTitleCanvas::animatingTransform)
        .Ref("txtGameTitle", &ChapterTitleCanvas::txtGameTitle)
        .Ref("txtChapterTitle", &ChapterTitleCanvas::txtChapterTitle)
        .Ref("imgBackground", &ChapterTitleCanvas::imgBackground)
        .Ref("txtLoadingStatus", &ChapterTitleCanvas::txtLoadingStatus)
        .Ref("progressBar", &ChapterTitleCanvas::progressBar)
        .Ref("player", &ChapterTitleCanvas::player)
        .Ref("backgroundCanvas", &ChapterTitleCanvas::backgroundCanvas)
        .Ref("failurePanel", &ChapterTitleCanvas::failurePanel)
        .Ref("txtFailure", &ChapterTitleCanvas::txtFailure)
        .Ref("btnFailureBack", &ChapterTitleCanvas::btnFailureBack);
}

}  // namespace Orvanta::Story
