/*
 * Turns a chapter document into a drawing of its steps and the ways between them, written as
 * Graphviz DOT, Mermaid or JSON text. The chapter is read, not played: conditions become labels
 * and are never evaluated, so an edge shows a way the script offers, not one a player is sure to
 * reach. StoryGraph makes a GraphBuilder, runs Build and then calls one exporter. Build first
 * lists the dialogs as nodes and then derives the edges, adding extra nodes for the end of the
 * chapter and for targets outside the node list. The exporters only read those shared lists, so
 * they have nothing to write before Build has run.
 */
#include "story_engine/StoryGraph.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "story_engine/StoryParser.h"

namespace Orvanta::Story {
namespace {

using Json::Ordered;

constexpr size_t kShortText = 32;  // characters of a dialog's text shown on its node

// One dialog of the script. Sequence and plan count from 1 but dialog counts from 0, so the first
// dialog of sequence 1, plan 2 holds 1, 2, 0.
struct Node {
    std::string id;
    int64_t sequence = 0;
    int64_t plan = 0;
    int64_t dialog = 0;
    std::string kind;
    std::string text;
};

// A way from one step to another; both ends are node ids, and the target may be an extra node. The
// condition is kept apart from the label, although the label may repeat it, so that the JSON form
// can give it as a field.
struct Edge {
    std::string from;
    std::string to;
    std::string kind;  // "tap", "choice", "input", "wear", "goto", "end"
    std::string label;
    int64_t price = 0;
    std::string condition;
};

struct Plan {
    std::string id;
    std::string label;
    // Indexes into the builder's node list rather than pointers, because that list still grows
    // while plans are being filled.
    std::vector<size_t> nodes;
};

// One sequence of the chapter, drawn as a box around the boxes of its plans.
struct Cluster {
    std::string id;
    std::string label;
    std::vector<Plan> plans;
};

// Sequence 1, plan 2, dialog 0 gives "s1p2d0". Jump targets are built here too, so edges and nodes
// agree on the spelling. Only letters and digits occur, which lets the DOT and Mermaid writers use
// an id without quotes.
std::string NodeId(int64_t sequence, int64_t plan, int64_t dialog) {
    return "s" + std::to_string(sequence) + "p" + std::to_string(plan) + "d" + std::to_string(dialog);
}

// At most kShortText characters of `text` (whole UTF-8 characters), "..." marking a cut.
std::string ShortText(const std::string& text) {
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the top bits 10 and are not counted, so the count rises
        // only where a character starts. The cut falls at the start of the 33rd character: a text
        // of exactly 32 comes back whole, one of 33 keeps 32 and gains "...".
        if ((static_cast<unsigned char>(text[i]) & 0xC0U) != 0x80U && characters++ == kShortText) {
            return text.substr(0, i) + "...";
        }
    }
    return text;
}

// Empty means the element has no condition, and AddEdges relies on that. Every other result starts
// with "if ", so even a condition of a type not spelled out below counts as one.
std::string ConditionText(const Ordered& element) {
    const Ordered* condition = Json::Find(element, "condition");
    if (condition == nullptr || !condition->is_object()) {
        return {};
    }
    const std::string type = Json::ReadTextOr(*condition, "type");
    // Stands in for params that are absent or not an object. It is a named local because the
    // reference below may bind to it and must stay valid until the return.
    const Ordered empty = Ordered::object();
    const Ordered* found = Json::Find(*condition, "params");
    const Ordered& params = found != nullptr && found->is_object() ? *found : empty;
    if (type == "choice") {
        return "if choice " + Json::ReadTextOr(params, "choice") + " in sequence " +
               Json::ReadTextOr(params, "sequence") + ", plan " + Json::ReadTextOr(params, "plan");
    }
    if (type == "compare") {
        return "if " + Json::ReadTextOr(params, "key") + " " + Json::ReadTextOr(params, "comparator") + " " +
               Json::ReadTextOr(params, "value");
    }
    return "if " + type;
}

// Keeps pointers into the document instead of copies, so the document must outlive the builder and
// stay unchanged until Build is done.
class GraphBuilder {
public:
    explicit GraphBuilder(const Ordered& document) {
        if (const Ordered* chapter = Json::Find(document, "chapter");
            chapter != nullptr && chapter->is_object()) {
            slug_ = Json::ReadTextOr(*chapter, "slug");
        }
        const Ordered* scenario = Json::Find(document, "scenario");
        const Ordered* sequences = scenario != nullptr ? Json::Find(*scenario, "sequences") : nullptr;
        // Without an array of sequences the pointer stays null; Build then does nothing and the
        // exporters write a graph with no nodes.
        if (sequences != nullptr && sequences->is_array()) {
            sequences_ = sequences;
        }
    }

    // Works in two passes because a jump may lead forward: a target can be looked up only once
    // every dialog is a node. Call it once per builder, as a second call would append everything
    // again.
    void Build() {
        if (sequences_ == nullptr) {
            return;
        }
        for (size_t s = 0; s < sequences_->size(); ++s) {
            const Ordered& sequence = (*sequences_)[s];
            Cluster cluster;
            cluster.id = "s" + std::to_string(s + 1);
            const std::string title = Json::ReadTextOr(sequence, "title");
            cluster.label = "sequence " + std::to_string(s + 1) + (title.empty() ? "" : ": " + title);
            const Ordered* plans = Json::Find(sequence, "plans");
            for (size_t p = 0; plans != nullptr && plans->is_array() && p < plans->size(); ++p) {
                Plan plan;
                plan.id = cluster.id + "p" + std::to_string(p + 1);
                const std::string mode = Json::ReadTextOr((*plans)[p], "mode");
                plan.label = "plan " + std::to_string(p + 1) + (mode.empty() ? "" : " (" + mode + ")");
                const Ordered* dialogs = Json::Find((*plans)[p], "dialogs");
                for (size_t d = 0; dialogs != nullptr && dialogs->is_array() && d < dialogs->size(); ++d) {
                    // The size before the push is the index the new node is about to get, so this
                    // line has to come before the push.
                    plan.nodes.push_back(nodes_.size());
                    nodes_.push_back(MakeNode((*dialogs)[d], static_cast<int64_t>(s + 1),
                                              static_cast<int64_t>(p + 1), static_cast<int64_t>(d)));
                    // Pushed together with the node, so that the same index finds a node and its
                    // source dialog.
                    order_.push_back(&(*dialogs)[d]);
                }
                cluster.plans.push_back(std::move(plan));
            }
            clusters_.push_back(std::move(cluster));
        }
        for (size_t i = 0; i < nodes_.size(); ++i) {
            AddEdges(i);
        }
    }

    std::string Dot() const;
    std::string Mermaid() const;
    std::string JsonText() const;

private:
    static Node MakeNode(const Ordered& dialog, int64_t sequence, int64_t plan, int64_t index) {
        Node node{NodeId(sequence, plan, index), sequence, plan, index, Json::ReadTextOr(dialog, "type"), {}};
        if (const Ordered* media = Json::Find(dialog, "media"); media != nullptr && media->is_object()) {
            // The media type is appended to the dialog type: "me" with media of type "image"
            // becomes "me image", and without a dialog type the media type stands alone.
            node.kind += (node.kind.empty() ? "" : " ") + Json::ReadTextOr(*media, "type");
        }
        if (node.kind.empty()) {
            node.kind = "dialog";
        }
        const Ordered* display = Json::Find(dialog, "display");
        if (IsOptions(dialog)) {
            // IsOptions has already established that display is a non-null array, which is why it
            // is used here without a check.
            node.text = std::to_string(display->size()) + " options";
        } else if (display != nullptr && display->is_array() && !display->empty()) {
            const Ordered& first = display->front();
            node.text =
                ShortText(Json::Find(first, "input") != nullptr ? "input" : Json::ReadTextOr(first, "text"));
        }
        return node;
    }

    // A step of options: a "me" dialog of two or more elements that is not a text prompt.
    static bool IsOptions(const Ordered& dialog) {
        const Ordered* display = Json::Find(dialog, "display");
        return Json::ReadTextOr(dialog, "type") == "me" && display != nullptr && display->is_array() &&
               display->size() > 1;
    }

    // Where a "goto" leads: the plan's first dialog, or its last dialog of the "actor" type named.
    std::string JumpTarget(const Ordered& params) {
        // Nodes are scanned in script order. The first one in the plan is taken because dialog is
        // still negative; later ones replace it only if an actor is given and equals their kind.
        // With kinds a, b, a and actor "b" the result goes from 0 to 1 and stays there; without an
        // actor it stays 0.
        const int64_t sequence = Json::ReadInt64(params, "sequence");
        const int64_t plan = Json::ReadInt64(params, "plan");
        const std::string actor = Json::ReadTextOr(params, "actor");
        int64_t dialog = -1;
        for (const Node& node : nodes_) {
            if (node.sequence == sequence && node.plan == plan &&
                (dialog < 0 || (!actor.empty() && node.kind == actor))) {
                dialog = node.dialog;
            }
        }
        if (dialog < 0) {
            return Missing("no dialog at sequence " + std::to_string(sequence) + ", plan " +
                           std::to_string(plan));
        }
        return NodeId(sequence, plan, dialog);
    }

    // Returns the id of the extra node with this label, creating it on first use. The label is the
    // key, so all jumps to the end of the chapter share one node. Ids run x1, x2 and so on, apart
    // from the "s" ids of dialogs.
    std::string Missing(const std::string& label) {
        for (const auto& [id, text] : extra_) {
            if (text == label) {
                return id;
            }
        }
        extra_.emplace_back("x" + std::to_string(extra_.size() + 1), label);
        return extra_.back().first;
    }

    // The jump an element's actions make: a "goto" within this chapter, the end of the chapter, or none.
    std::optional<std::pair<std::string, std::string>> Jump(const Ordered& element) {
        // Yields the target id and the edge kind. Actions are tried in order and the first that
        // leaves the step wins; other actions, including an "end" whose value is not "chapter",
        // are passed over.
        const Ordered* actions = Json::Find(element, "onclick");
        if (actions == nullptr || !actions->is_array()) {
            return std::nullopt;
        }
        for (const Ordered& action : *actions) {
            const std::string name = Json::ReadTextOr(action, "action");
            const Ordered* params = Json::Find(action, "params");
            if (name == "end" && params != nullptr && Json::ReadTextOr(*params, "value") == "chapter") {
                return std::pair<std::string, std::string>{Missing("end"), "end"};
            }
            if (name == "goto" && params != nullptr) {
                // Nodes exist only for this chapter, so a jump to another one ends at an extra
                // node named after it instead of being looked up.
                if (Json::ReadTextOr(*params, "chapter") != slug_) {
                    return std::pair<std::string, std::string>{
                        Missing("chapter " + Json::ReadTextOr(*params, "chapter")), "goto"};
                }
                return std::pair<std::string, std::string>{JumpTarget(*params), "goto"};
            }
        }
        return std::nullopt;
    }

    // The node list is flat, so the step after the last dialog of a plan is the first dialog of
    // the next plan or sequence that has one. With 5 nodes, index 4 has no successor and leads to
    // the "out of the script" node.
    std::string Next(size_t index) {
        return index + 1 < nodes_.size() ? nodes_[index + 1].id : Missing("out of the script");
    }

    void AddEdges(size_t index) {
        const Ordered& dialog = *order_[index];
        // A reference is enough because this pass adds to the edges and extra nodes but never to
        // the node list.
        const std::string& from = nodes_[index].id;
        const Ordered* display = Json::Find(dialog, "display");
        const bool hasElements = display != nullptr && display->is_array() && !display->empty();
        if (IsOptions(dialog)) {
            for (const Ordered& element : *display) {
                // Every option gets its own edge, whether or not its condition could hold. Choice
                // 2 with the text "Take the car", price 30 and a condition on gold reads "2: Take
                // the car (30) [if gold > 3]".
                const auto jump = Jump(element);
                const int64_t price = StoryParser::ElementPrice(&element);
                std::string label =
                    Json::ReadTextOr(element, "choice") + ": " + ShortText(Json::ReadTextOr(element, "text"));
                if (price > 0) {
                    label += " (" + std::to_string(price) + ")";
                }
                const std::string condition = ConditionText(element);
                if (!condition.empty()) {
                    label += " [" + condition + "]";
                }
                // An option without a jump goes on to the next step. The kind stays "choice" even
                // when the option jumps, so these edges are not drawn in the "goto" style.
                edges_.push_back({from, jump ? jump->first : Next(index), "choice", label, price, condition});
            }
            return;
        }
        // Only a "tap" step has its elements searched for jumps below; "wear" and "input" steps
        // get a single edge to the next step.
        std::string kind = "tap";
        if (Json::ReadTextOr(dialog, "type") == "wear") {
            kind = "wear";
        } else if (hasElements && Json::Find(display->front(), "input") != nullptr) {
            kind = "input";
        }
        // The first element shown decides the jump; an element shown under a condition jumps only then.
        bool conditional = false;
        for (size_t e = 0; hasElements && kind == "tap" && e < display->size(); ++e) {
            const auto jump = Jump((*display)[e]);
            const std::string condition = ConditionText((*display)[e]);
            if (jump) {
                // The condition serves as the label, so a jump that is always taken has none. The
                // kind is the one Jump found, "goto" or "end".
                edges_.push_back({from, jump->first, jump->second, condition, 0, condition});
            }
            // An element without a condition is always shown, so nothing after it can decide the
            // jump. If it jumps, the next step cannot follow and no such edge is added; if not,
            // the search stops and the edge to the next step is added below. A conditional "goto"
            // followed by a plain text gives two edges: the jump with its condition, and "else" to
            // the next step.
            if (condition.empty()) {
                if (jump) {
                    return;
                }
                break;
            }
            // Remembers that some jump depends on a condition, so that the edge to the next step
            // is marked as the other case.
            conditional = conditional || jump.has_value();
        }
        std::string label = kind == "tap" ? "" : kind;
        if (conditional) {
            label += label.empty() ? "else" : " (else)";
        }
        edges_.push_back({from, Next(index), kind, label, 0, ""});
    }

    // The chapter's own slug, against which Jump compares the chapter of each "goto".
    std::string slug_;
    const Ordered* sequences_ = nullptr;
    std::vector<Cluster> clusters_;
    // In script order, on which both Next and JumpTarget depend.
    std::vector<Node> nodes_;
    // The source dialog of each node, at the same index as in the node list.
    std::vector<const Ordered*> order_;
    std::vector<Edge> edges_;
    std::vector<std::pair<std::string, std::string>> extra_;  // (id, label): the end, missing targets
};

// A DOT string in its quotes. Backslashes are escaped as well as quotes, since Graphviz would
// otherwise read them as escape sequences in a label; a line break becomes a space.
std::string DotQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c == '\n' ? ' ' : c;
    }
    return out + "\"";
}

// Shared by the DOT and Mermaid writers; the JSON form keeps kind and text as separate fields.
std::string NodeLabel(const Node& node) {
    return node.text.empty() ? node.kind : node.kind + ": " + node.text;
}

std::string GraphBuilder::Dot() const {
    std::string out =
        "digraph chapter {\n"
        "  rankdir=TB;\n"
        "  graph [fontname=\"DejaVu Sans\"];\n"
        "  node [shape=box, style=rounded, fontname=\"DejaVu Sans\"];\n"
        "  edge [fontname=\"DejaVu Sans\", fontsize=10];\n";
    for (const Cluster& cluster : clusters_) {
        // Graphviz draws a subgraph as a box only if its name starts with "cluster", hence the
        // prefix on sequences and plans.
        out += "  subgraph cluster_" + cluster.id + " {\n    label=" + DotQuoted(cluster.label) + ";\n";
        for (const Plan& plan : cluster.plans) {
            out += "    subgraph cluster_" + plan.id + " {\n      label=" + DotQuoted(plan.label) + ";\n";
            for (size_t n : plan.nodes) {
                out += "      " + nodes_[n].id + " [label=" + DotQuoted(NodeLabel(nodes_[n])) + "];\n";
            }
            out += "    }\n";
        }
        out += "  }\n";
    }
    // Extra nodes belong to no plan, so they are declared outside the boxes. The label "end" is
    // what picks the double circle here, so it must match the text Jump passes to Missing.
    for (const auto& [id, label] : extra_) {
        out += "  " + id + " [label=" + DotQuoted(label) +
               (label == "end" ? ", shape=doublecircle" : ", shape=octagon") + "];\n";
    }
    for (const Edge& edge : edges_) {
        out += "  " + edge.from + " -> " + edge.to;
        // Collected first so that the brackets appear only when there is something to put in them
        // and commas stand only between entries. A paid option gets a label and a colour; a plain
        // tap gets neither.
        std::vector<std::string> attributes;
        if (!edge.label.empty()) {
            attributes.push_back("label=" + DotQuoted(edge.label));
        }
        if (edge.kind == "goto") {
            attributes.emplace_back("style=dashed");
        }
        if (edge.price > 0) {
            attributes.emplace_back("color=\"#FFB627\"");
        }
        if (!attributes.empty()) {
            out += " [";
            for (size_t i = 0; i < attributes.size(); ++i) {
                out += (i > 0 ? ", " : "") + attributes[i];
            }
            out += "]";
        }
        out += ";\n";
    }
    return out + "}\n";
}

// Mermaid text in quotes: quotes and the characters that end a label are written as entities.
std::string MermaidText(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '"':
                out += "#quot;";
                break;
            case '|':
                out += "#124;";
                // 124 is the character code of the bar, which would otherwise close an edge label,
                // as those are written between bars.
                break;
            case '\n':
                out += ' ';
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Sequences and plans become nested subgraphs, each closed by its own "end" line. A "goto" is a
// dotted arrow; a price has no style of its own here and shows only in the label.
std::string GraphBuilder::Mermaid() const {
    std::string out = "flowchart TB\n";
    for (const Cluster& cluster : clusters_) {
        out += "  subgraph " + cluster.id + "[\"" + MermaidText(cluster.label) + "\"]\n";
        for (const Plan& plan : cluster.plans) {
            out += "    subgraph " + plan.id + "[\"" + MermaidText(plan.label) + "\"]\n";
            for (size_t n : plan.nodes) {
                out += "      " + nodes_[n].id + "[\"" + MermaidText(NodeLabel(nodes_[n])) + "\"]\n";
            }
            out += "    end\n";
        }
        out += "  end\n";
    }
    for (const auto& [id, label] : extra_) {
        out += "  " + id + "((\"" + MermaidText(label) + "\"))\n";
    }
    for (const Edge& edge : edges_) {
        const std::string arrow = edge.kind == "goto" ? " -.->" : " -->";
        out += "  " + edge.from + arrow +
               (edge.label.empty() ? "" : "|\"" + MermaidText(edge.label) + "\"|") + " " + edge.to + "\n";
    }
    return out;
}

// Plans list only the ids of their nodes, and the details stand once in the flat node list, so a
// reader joins the two by id.
std::string GraphBuilder::JsonText() const {
    Ordered clusters = Ordered::array();
    for (const Cluster& cluster : clusters_) {
        Ordered plans = Ordered::array();
        for (const Plan& plan : cluster.plans) {
            Ordered nodes = Ordered::array();
            for (size_t n : plan.nodes) {
                nodes.push_back(nodes_[n].id);
            }
            plans.push_back(Ordered{{"id", plan.id}, {"label", plan.label}, {"nodes", std::move(nodes)}});
        }
        clusters.push_back(
            Ordered{{"id", cluster.id}, {"label", cluster.label}, {"plans", std::move(plans)}});
    }
    Ordered nodes = Ordered::array();
    for (const Node& node : nodes_) {
        nodes.push_back(Ordered{{"id", node.id},
                                {"sequence", node.sequence},
                                {"plan", node.plan},
                                {"dialog", node.dialog},
                                {"kind", node.kind},
                                {"text", node.text}});
    }
    for (const auto& [id, label] : extra_) {
        // Extra nodes carry no sequence, plan or dialog and appear in no cluster. Every one except
        // the end has the kind "missing", including the target of a jump to another chapter.
        nodes.push_back(Ordered{{"id", id}, {"kind", label == "end" ? "end" : "missing"}, {"text", label}});
    }
    Ordered edges = Ordered::array();
    for (const Edge& edge : edges_) {
        edges.push_back(Ordered{{"from", edge.from},
                                {"to", edge.to},
                                {"kind", edge.kind},
                                {"label", edge.label},
                                {"price", edge.price},
                                {"condition", edge.condition}});
    }
    Ordered out{{"clusters", std::move(clusters)}, {"nodes", std::move(nodes)}, {"edges", std::move(edges)}};
    // The replace handler writes a substitute character for invalid UTF-8, where the default
    // handler would throw and lose the whole graph.
    return out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

// The builder lives only for this call, so the document has to stay valid no longer than that. A
// format that matches none of the cases gives an empty string.
std::string StoryGraph(const Ordered& document, GraphFormat format) {
    GraphBuilder builder(document);
    builder.Build();
    switch (format) {
        case GraphFormat::Dot:
            return builder.Dot();
        case GraphFormat::Mermaid:
            return builder.Mermaid();
        case GraphFormat::Json:
            return builder.JsonText();
    }
    return {};
}

}  // namespace Orvanta::Story
