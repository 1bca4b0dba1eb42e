/*
 * Builds a graph from one small chapter and checks what StoryGraph writes for it as Dot, Mermaid
 * and JSON. The chapter is held as text in kChapter, which both tests parse for themselves. The
 * Dot test compares the whole output, so it pins the node ids, the order and the labels. The other
 * test looks for a few marks of the same nodes and edges in the other two formats, relying on the
 * edge order seen in the Dot text.
 */
#include <gtest/gtest.h>

#include <string>

#include "story_engine/StoryGraph.h"

namespace Orvanta::Story {
namespace {

using Json::Ordered;

// Two sequences: a pick (one option paid, one jumping), a line shown under a condition that jumps, a text
// prompt, a wardrobe, a line with a variant under a condition (no jump: one way on), the end, and a jump to
// a plan that does not exist.
const char* kChapter = R"({"chapter": {"slug": "c"}, "scenario": {"sequences": [
  {"title": "Night", "plans": [
    {"dialogs": [
      {"type": "narrative", "display": [{"text": "A \"storm\" knocks out half the town tonight."}]},
      {"type": "me", "display": [
        {"text": "Answer", "choice": 1, "onclick": [{"action": "purchase", "params": {"value": 3}}]},
        {"text": "Hang up", "choice": 2, "onclick": [{"action": "goto", "params": {"chapter": "c", "sequence": 2, "plan": 1}}]}]},
      {"type": "narrative", "display": [
        {"text": "She calls back", "condition": {"type": "choice", "params": {"chapter": "c", "sequence": 1, "plan": 1, "choice": 1}},
         "onclick": [{"action": "goto", "params": {"chapter": "c", "sequence": 1, "plan": 9}}]},
        {"text": "Silence"}]}]},
    {"mode": "sms", "dialogs": [
      {"type": "me", "display": [{"input": {"label": "Name", "variable": "name"}}]},
      {"type": "wear", "display": [{"items": []}]}]}]},
  {"title": "Morning", "plans": [
    {"dialogs": [
      {"type": "narrative", "display": [
        {"text": "Warm", "condition": {"type": "compare", "params": {"key": "trust", "value": 2, "comparator": ">="}}},
        {"text": "Cold"}]},
      {"type": "actor", "name": "Juno", "display": [{"text": "Hi", "onclick": [{"action": "end", "params": {"value": "chapter"}}]}]}]}]}]}})";

// The whole text is compared, so a change of indentation or order fails here as well. Ids count
// sequences and plans from 1 and dialogs from 0: s1p2d0 is the first dialog of plan 2. Targets
// that are not dialogs get x1, x2 in the order the edges reach them.
TEST(StoryGraph, DotOfASmallChapter) {
    // The first label keeps 32 characters of the line and adds three dots. The Mermaid label stops
    // at the same word although its quotes take six characters each, so the cut comes before the
    // escaping.
    const std::string expected = R"dot(digraph chapter {
  rankdir=TB;
  graph [fontname="DejaVu Sans"];
  node [shape=box, style=rounded, fontname="DejaVu Sans"];
  edge [fontname="DejaVu Sans", fontsize=10];
  subgraph cluster_s1 {
    label="sequence 1: Night";
    subgraph cluster_s1p1 {
      label="plan 1";
      s1p1d0 [label="narrative: A \"storm\" knocks out half the to..."];
      s1p1d1 [label="me: 2 options"];
      s1p1d2 [label="narrative: She calls back"];
    }
    subgraph cluster_s1p2 {
      label="plan 2 (sms)";
      s1p2d0 [label="me: input"];
      s1p2d1 [label="wear"];
    }
  }
  subgraph cluster_s2 {
    label="sequence 2: Morning";
    subgraph cluster_s2p1 {
      label="plan 1";
      s2p1d0 [label="narrative: Warm"];
      s2p1d1 [label="actor: Hi"];
    }
  }
  x1 [label="no dialog at sequence 1, plan 9", shape=octagon];
  x2 [label="end", shape=doublecircle];
  s1p1d0 -> s1p1d1;
  s1p1d1 -> s1p1d2 [label="1: Answer (3)", color="#FFB627"];
  s1p1d1 -> s2p1d0 [label="2: Hang up"];
  s1p1d2 -> x1 [label="if choice 1 in sequence 1, plan 1", style=dashed];
  s1p1d2 -> s1p2d0 [label="else"];
  s1p2d0 -> s1p2d1 [label="input"];
  s1p2d1 -> s2p1d0 [label="wear"];
  s2p1d0 -> s2p1d1;
  s2p1d1 -> x2;
}
)dot";
    EXPECT_EQ(StoryGraph(Ordered::parse(kChapter), GraphFormat::Dot), expected);
}

TEST(StoryGraph, MermaidAndJsonCarryTheSameGraph) {
    const Ordered document = Ordered::parse(kChapter);
    const std::string mermaid = StoryGraph(document, GraphFormat::Mermaid);
    // Searching backwards from position 0 can match nowhere but at the very start, so this is a
    // test for a prefix.
    EXPECT_EQ(mermaid.rfind("flowchart TB\n", 0), 0U);
    EXPECT_NE(mermaid.find("s1p1d0[\"narrative: A #quot;storm#quot; knocks out half the to...\"]"),
              std::string::npos)
        << mermaid;
    EXPECT_NE(mermaid.find("s1p1d2 -.->|\"if choice 1 in sequence 1, plan 1\"| x1"), std::string::npos)
        << mermaid;

    const Ordered json = Ordered::parse(StoryGraph(document, GraphFormat::Json));
    // Two clusters for two sequences: the three plans are not counted at this level.
    EXPECT_EQ(json["clusters"].size(), 2U);
    EXPECT_EQ(json["nodes"].size(), 9U);  // seven dialogs, the missing plan and the end
    // Must stop the test on a mismatch, since the lines below index into this array.
    ASSERT_EQ(json["edges"].size(), 9U);
    // Edges come in the order of the Dot text: 0 leads from the first line to the pick, 1 is
    // "Answer" with its purchase of 3, and 3 is the jump taken under a condition.
    EXPECT_EQ(json["edges"][1]["price"], 3);
    EXPECT_EQ(json["edges"][1]["kind"], "choice");
    EXPECT_EQ(json["edges"][3]["condition"], "if choice 1 in sequence 1, plan 1");
}

}  // namespace
}  // namespace Orvanta::Story
