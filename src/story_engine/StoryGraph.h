#pragma once
// The branch graph of a chapter, read from its script: sequences and plans as clusters, dialogs as nodes
// (kind and a short text), and the ways on from each dialog as edges: a tap to the next dialog, each option
// (with its price), a text answer, a wardrobe, a "goto" and the chapter's end. An element shown only under a
// condition labels its edge with the condition; the way on when it is not shown is labelled "else".

#include <string>

#include "json/Json.h"

namespace Orvanta::Story {

enum class GraphFormat { Dot, Mermaid, Json };

// The graph of the chapter in `document` (the story document itself, not an envelope), as Graphviz DOT,
// Mermaid flowchart text or JSON ({"clusters", "nodes", "edges"}).
std::string StoryGraph(const Json::Ordered& document, GraphFormat format);

}  // namespace Orvanta::Story
