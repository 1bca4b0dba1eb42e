// The sample stories: they load, use every kind of step between them, and every file they name is served.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "devserver/Players.h"
#include "devserver_fixture.h"

namespace Orvanta::DevServer::Testing {
namespace {

// Plays the sample stories against a running server over HTTP and checks the chapters, the files
// they point to and the signed addresses of bought pictures. ForEachChapter plays a story chapter
// by chapter, handing each document to a visitor, and Walk takes such a document apart down to its
// single values. BuyNote and ServedNote turn an answer into a server-relative path that can be
// requested again. The tests share server_, client_ and userId_ from the base class; userId_
// follows the latest Join, so it has to be read before another player joins. The restart test
// swaps the running server for one on its own folder.
class DevServerContent : public ServerTest {
protected:
    // Plays every chapter of a story in order, finishing each one so the next is answered.
    void ForEachChapter(const std::string& token, int story,
                        const std::function<void(const Ordered&)>& visit) {
        const std::string base = "story/" + std::to_string(story);
        for (int chapter = 1;; ++chapter) {
            // The request names no chapter: the server picks it from the saved progress, and the
            // counter only checks the pick. The third chapter of story 2 must have id 2 * 100 + 3
            // = 203. A failed ASSERT here leaves only this helper, not the test that called it.
            const Ordered doc = Send("PUT", base + "/play", "", token).Payload();
            ASSERT_EQ(doc["chapter"]["id"], story * 100 + chapter);
            visit(doc);
            // The count doubles as the number of the last chapter, which is visited but not saved.
            if (chapter == doc["chapter"]["count"]) {
                return;
            }
            // The server's own record goes back with one field changed, so the rest of it stays as
            // the server wrote it.
            Ordered record = doc["infos"]["userData"]["chapters"][0];
            record["completed"] = 1;
            // Braces alone leave it to the JSON library to choose between array and object, so the
            // empty values and the one-record list name their kind.
            Ordered save{{"data",
                          {{"game_id", story},
                           {"inputs", Ordered::object()},
                           {"choices", Ordered::array()},
                           {"chapters", Ordered::array({record})}}},
                         {"leave", 0}};
            // Without this save the next play request would not move on, and the id check at the
            // top of the loop would fail.
            ASSERT_EQ(Send("PUT", base + "/save?leave=0", save, token).status, 200);
        }
    }

    // Buys the locked note of story 1, chapter 1, and returns the path of the address it is given.
    std::string BuyNote(const std::string& token) {
        Answer bought =
            Send("PUT", "story/1/chapters/101/unlock/media", Ordered{{"token", "theo-note"}}, token);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in a
        // function that returns a string.
        EXPECT_EQ(bought.status, 200) << bought.body;
        return LocalPath(Json::ReadTextOr(bought.Payload(), "file"));
    }
    // The path of the note's address in the chapter as `token`'s player is served it.
    std::string ServedNote(const std::string& token) {
        // Play answers with the player's next chapter, so this works only while the player has not
        // finished chapter 1.
        const Ordered doc = Send("PUT", "story/1/play", "", token).Payload();
        // The note is found by position: second sequence, first plan, second dialog. Moving it in
        // the story means changing these indexes, and the token check below notices when they
        // point at another locked medium.
        const auto& params = doc["scenario"]["sequences"][1]["plans"][0]["dialogs"][1]["media"]["params"];
        EXPECT_EQ(params["token"], "theo-note");
        return LocalPath(Json::ReadTextOr(params, "file"));
    }
    std::string LocalPath(const std::string& address) const {
        const std::string root = server_->RootUrl();
        EXPECT_TRUE(address.starts_with(root)) << address;
        // The root ends in a slash, and the path keeps that slash as its first character. With a
        // root of 22 characters the cut starts at index 21.
        return address.substr(root.size() - 1);
    }
};

// Visits a value before its children, and for an object goes through the member values, not the
// keys. Plain strings and numbers reach the visitor too, so it has to check the type before it
// looks for members.
void Walk(const Ordered& value, const std::function<void(const Ordered&)>& visit) {
    visit(value);
    if (value.is_structured()) {
        for (const auto& child : value) {
            Walk(child, visit);
        }
    }
}

// Each chapter adds text tags to one set, and the set is compared with a wanted list only after
// both stories are played. A kind of step therefore has to occur just once, in either story.
TEST_F(DevServerContent, TheSampleStoriesUseEveryKindOfStep) {
    const std::string token = Join();
    std::set<std::string> seen;
    std::set<std::string> modes;
    int chapters = 0;
    for (int story : {1, 2}) {
        ForEachChapter(token, story, [&](const Ordered& doc) {
            ++chapters;
            const Ordered& assets = doc["assets"];
            if (assets.contains("avatar")) {
                seen.insert("avatar");
            }
            if (assets.contains("boyfriends")) {
                seen.insert("dressable");
            }
            modes.insert(doc["chapter"]["mode"]);
            if (doc.contains("topbar")) {
                seen.insert("topbar");
            }
            Walk(doc["scenario"], [&](const Ordered& v) {
                if (!v.is_object()) {
                    return;
                }
                // Several kinds of object share the keys "mode" and "type", so a second key
                // decides which kind this is: "dialogs" marks a plan, and "display" marks a
                // dialog.
                if (auto mode = Json::ReadText(v, "mode"); mode && v.contains("dialogs")) {
                    seen.insert("plan:" + *mode);
                }
                if (auto type = Json::ReadText(v, "type"); type && v.contains("display")) {
                    seen.insert("dialog:" + *type);
                    const auto& display = v["display"];
                    // A player's line with one display entry is a prompt if that entry has an
                    // input, and one with two or more entries is a choice. A single entry without
                    // an input gets neither tag.
                    if (*type == "me" && display.size() == 1 && display[0].contains("input")) {
                        seen.insert("prompt");
                    }
                    if (*type == "me" && v.contains("options") &&
                        v["options"].value("display", "") == "thoughts") {
                        seen.insert("thoughts");
                    }
                    if (*type == "me" && display.size() > 1) {
                        seen.insert("options");
                    }
                    if (v.value("is_customisable", false)) {
                        seen.insert("dressable line");
                    }
                }
                // Dialogs and media have a "type" as well and also pass through here, so only the
                // two option types are let in.
                if (auto kind = Json::ReadText(v, "type");
                    kind && (*kind == "direction" || *kind == "inventory")) {
                    seen.insert("option:" + *kind);
                }
                if (v.contains("media")) {
                    const auto& media = v["media"];
                    // Type and name are joined without a separator: "unknown" with "vibrate" gives
                    // "media:unknownvibrate", while an image without a name gives "media:images".
                    seen.insert("media:" + media.value("type", "") + media.value("name", ""));
                    seen.insert(media["params"].contains("token") ? "picture locked" : "media free");
                }
                if (v.contains("condition")) {
                    seen.insert("condition:" + v["condition"].value("type", ""));
                }
                if (auto action = Json::ReadText(v, "action"); action && v.contains("params")) {
                    const auto& params = v["params"];
                    // Built the same way: "store" with the inner action "set" gives
                    // "action:storeset", and an action without an inner one, such as "goto",
                    // stands alone.
                    seen.insert("action:" + *action + params.value("action", ""));
                    if (*action == "goto" && params.contains("actor")) {
                        seen.insert("goto actor");
                    }
                }
                if (v.contains("items") && v.contains("title")) {
                    for (const auto& piece : v["items"]) {
                        // A piece without an amount counts as 0 and so as free. One with a price
                        // is tagged by its currency, for example "wear soft".
                        seen.insert(piece.value("amount", 0) == 0
                                        ? "wear free"
                                        : "wear " + piece.value("currency", std::string()));
                    }
                }
            });
        });
    }
    EXPECT_GE(chapters, 6);
    // An exact match: a third mode would fail here, whereas tags missing from the list below are
    // ignored.
    EXPECT_EQ(modes, (std::set<std::string>{"chat", "classic"}));
    for (const char* wanted : {"dialog:narrative",
                               "dialog:actor",
                               "dialog:voice",
                               "dialog:me",
                               "dialog:wear",
                               "thoughts",
                               "prompt",
                               "options",
                               "option:direction",
                               "option:inventory",
                               "condition:choice",
                               "condition:compare",
                               "action:storeset",
                               "action:storeincrement",
                               "action:storedecrement",
                               "action:goto",
                               "goto actor",
                               "action:end",
                               "action:purchase",
                               "media:images",
                               "picture locked",
                               "media:sounds",
                               "media:videos",
                               "media:unknownvibrate",
                               "media:unknownshaking",
                               "plan:sms",
                               "plan:call",
                               "plan:black",
                               "topbar",
                               "avatar",
                               "dressable",
                               "dressable line",
                               "wear free",
                               "wear soft",
                               "wear hard"}) {
        EXPECT_TRUE(seen.contains(wanted)) << wanted;
    }
}

TEST_F(DevServerContent, EveryAddressInTheStoriesIsServedWithItsTypeAndValidators) {
    const std::string token = Join();
    std::set<std::string> addresses;
    // Gathers addresses in two forms: a "path_root" to be joined with each entry of "files", and
    // complete strings that start with the server's content root. The set drops files named more
    // than once.
    auto collect = [&](const Ordered& v) {
        if (v.is_object() && v.contains("path_root") && v.contains("files")) {
            const std::string root = v["path_root"];
            for (const auto& file : v["files"]) {
                // An entry is either an object with a "url" or the bare file name. Nothing is put
                // between root and name, so the root has to bring its own slash.
                addresses.insert(root + (file.is_object() ? file.value("url", "") : file.get<std::string>()));
            }
        }
        if (v.is_string() && v.get<std::string>().starts_with(server_->RootUrl() + "content/")) {
            addresses.insert(v.get<std::string>());
        }
    };
    for (int story : {1, 2}) {
        ForEachChapter(token, story, [&](const Ordered& doc) { Walk(doc, collect); });
    }
    Walk(Send("POST", "auth/join", JoinBody("device-1")).Payload(), collect);
    // Walk also hands over the "path_root" string itself, which the second branch of collect takes
    // for a file. These must go before the count and the requests below.
    std::erase_if(addresses,
                  [](const std::string& a) { return a.ends_with("/"); });  // bare "path_root" values
    // Keeps the loop below from passing on an empty or nearly empty set if the shape of the
    // documents changes.
    ASSERT_GT(addresses.size(), 50u);
    std::set<std::string> types;
    for (const auto& address : addresses) {
        const std::string path = "/" + address.substr(server_->RootUrl().size());
        auto got = client_->Get(path);
        ASSERT_TRUE(got) << path;
        EXPECT_EQ(got->status, 200) << path;
        EXPECT_FALSE(got->body.empty()) << path;
        types.insert(got->get_header_value("Content-Type"));
        EXPECT_FALSE(got->get_header_value("Last-Modified").empty()) << path;
        const std::string etag = got->get_header_value("ETag");
        ASSERT_FALSE(etag.empty()) << path;
        // Sending the ETag back says the client already has this version, so the answer must be
        // 304 without a body.
        auto again = client_->Get(path, {{"If-None-Match", etag}});
        EXPECT_EQ(again->status, 304) << path;
        EXPECT_TRUE(again->body.empty());
    }
    for (const char* type : {"image/png", "audio/wav", "video/mp4", "text/html; charset=utf-8"}) {
        EXPECT_TRUE(types.contains(type)) << type;
    }
    // Scripts, hidden files and anything outside the content folder are not served.
    for (const char* path :
         {"/content/01-signal-at-midnight/story.json", "/content/../CMakeLists.txt",
          "/content/%2e%2e/CMakeLists.txt", "/content/01-signal-at-midnight/images/none.png",
          "/content/tools/make_art.py"}) {
        auto got = client_->Get(path);
        ASSERT_TRUE(got) << path;
        EXPECT_EQ(got->status, 404) << path;
    }
}

#ifdef ORVANTA_STORY_PROGRAM
// %00 decodes to a zero byte, where C string functions stop. A check of the ending would see
// ".png" in the first path, while opening the file by C string would reach chapter-1.json.
TEST_F(DevServerContent, AContentPathWithAControlByteIsRefused) {
    // The part after the byte must not pick the type of what the part before it names.
    for (const char* path : {"/content/01-signal-at-midnight/chapter-1.json%00.png",
                             "/content/01-signal-at-midnight/images/cover.png%00.html",
                             "/content/01-signal-at-midnight/images/cover.png%0A",
                             "/content/01-signal-at-midnight/images%1F/cover.png"}) {
        Answer got = Send("GET", path);
        EXPECT_EQ(got.status, 404) << path;
        EXPECT_EQ(got.FirstErrorCode(), "NOT_FOUND") << path;
        EXPECT_EQ(got.body.find("\"sequences\""), std::string::npos) << path;
    }
    // The same picture without the extra byte is served, so the refusals above come from the byte
    // and not from a wrong path.
    auto cover = client_->Get("/content/01-signal-at-midnight/images/cover.png");
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->status, 200);
    EXPECT_EQ(cover->get_header_value("Content-Type"), "image/png");
}

TEST_F(DevServerContent, EveryChapterPassesTheStoryLint) {
    const std::string token = Join();
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("orvanta-lint-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (int story : {1, 2}) {
        ForEachChapter(token, story, [&](const Ordered& doc) {
            const auto file =
                folder / ("chapter-" + std::to_string(Json::ReadInt(doc["chapter"], "id")) + ".json");
            // The temporary stream is closed at the end of this statement, so the file is complete
            // before the lint program opens it.
            std::ofstream(file) << Ordered{{"payload", doc}}.dump();
            // popen captures standard output only, so the error output is merged into it.
            const std::string command =
                std::string(ORVANTA_STORY_PROGRAM) + " lint " + file.string() + " 2>&1";
            FILE* pipe = ::popen(command.c_str(), "r");
            ASSERT_NE(pipe, nullptr);
            std::string findings;
            char buffer[1024];
            // Reads until the program closes its end. Closing the pipe earlier could cut the
            // program off while it is still writing.
            for (size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
                findings.append(buffer, n);
            }
            // pclose returns the wait status, which is 0 only for a normal exit with code 0. The
            // findings are searched as well, so an error that is printed but not reflected in the
            // exit code still fails.
            EXPECT_EQ(::pclose(pipe), 0) << file << "\n" << findings;
            EXPECT_EQ(findings.find("error"), std::string::npos) << file << "\n" << findings;
        });
    }
    std::filesystem::remove_all(folder);
}
#endif

// Each entry holds key, message and expected digest. The keys have 20, 4 and 131 bytes; the last
// is longer than the 64-byte block of SHA-256, so HMAC has to hash it first.
TEST(PictureSignatures, HmacSha256GivesTheKnownDigests) {
    const std::vector<std::pair<std::pair<std::string, std::string>, std::string>> vectors{
        {{std::string(20, '\x0b'), "Hi There"},
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {{"Jefe", "what do ya want for nothing?"},
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {{std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First"},
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"}};
    for (const auto& [input, digest] : vectors) {
        EXPECT_EQ(HmacSha256Hex(input.first, input.second), digest) << input.second;
    }
}

TEST_F(DevServerContent, ABoughtFullPictureIsServedOnlyAtTheAddressSignedForItsOwner) {
    const std::string owner = Join("device-1");
    const std::string ownerId = std::to_string(userId_);
    const std::string other = Join("device-2");
    const std::string otherId = std::to_string(userId_);
    const std::string images = "/content/01-signal-at-midnight/images/";
    const std::string mine = BuyNote(owner);
    const std::string theirs = BuyNote(other);
    ASSERT_TRUE(mine.starts_with(images + "theo_note.png?p=" + ownerId + "&s=")) << mine;
    EXPECT_NE(mine, theirs);
    // One address per player and picture: bought again, and in the chapter as the owner is served it.
    EXPECT_EQ(BuyNote(owner), mine);
    EXPECT_EQ(ServedNote(owner), mine);

    // The signature is the last parameter, so everything after the three characters of "&s="
    // belongs to it.
    const std::string signature = mine.substr(mine.find("&s=") + 3);
    std::string wrong = signature;
    // Changes one character and keeps the length and the hex alphabet, so only the comparison of
    // signatures can tell the difference: a final 0 becomes 1, anything else becomes 0.
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    const std::vector<std::pair<std::string, int>> cases{
        {images + "theo_note.png", 404},                                    // the full picture, plainly
        {images + "lamp_photo.png", 404},                                   // one nobody bought
        {images + "theo_note_preview.png", 200},                            // previews are for anyone
        {mine, 200},                                                        // the owner's address
        {theirs, 200},                                                      // the other buyer's own
        {images + "theo_note.png?p=" + otherId + "&s=" + signature, 404},   // another player's id
        {images + "lamp_photo.png?p=" + ownerId + "&s=" + signature, 404},  // another file
        {images + "theo_note.png?p=" + ownerId + "&s=" + wrong, 404},       // a changed signature
        {images + "theo_note.png?p=" + ownerId, 404},                       // no signature
        {images + "theo_note.png?p=0" + ownerId + "&s=" + signature, 404},  // the id spelt otherwise
    };
    for (const auto& [path, status] : cases) {
        // No player token is passed, so the address alone decides. That is why both buyers'
        // addresses work here, and why an id of 7 written as 07 must fail although the number is
        // the same.
        Answer got = Send("GET", path);
        EXPECT_EQ(got.status, status) << path;
        if (status == 404) {
            EXPECT_EQ(got.FirstErrorCode(), "NOT_FOUND") << path;
        }
    }
    // A validator does not tell an outsider that the file is there either.
    auto conditional = client_->Get(images + "theo_note.png", {{"If-None-Match", "*"}});
    ASSERT_TRUE(conditional);
    EXPECT_EQ(conditional->status, 404);
    auto served = client_->Get(mine);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->get_header_value("Content-Type"), "image/png");
    // "private" keeps shared caches from storing a picture that belongs to one player; that
    // player's own browser may reuse it for an hour.
    EXPECT_EQ(served->get_header_value("Cache-Control"), "private, max-age=3600");
    EXPECT_FALSE(served->body.empty());
}

// Runs three servers in turn on one database: two with the key the server made for itself and one
// with a key from the options. A fourth, with a key that is too short, must not start.
TEST_F(DevServerContent, SignedAddressesOutliveARestartAndFollowTheKeySetting) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("orvanta-signed-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    // The sample story, with a link that gives the full picture a public-looking name.
    const fs::path stories = fs::path(__FILE__).parent_path().parent_path().parent_path() / "stories";
    fs::create_directories(folder / "content");
    fs::copy(stories / "01-signal-at-midnight", folder / "content" / "01-signal-at-midnight",
             fs::copy_options::recursive);
    // The target is relative and resolves from the link's own folder, so it points at the copied
    // picture. The server has to judge the file behind the link, not the link's name.
    fs::create_symlink("theo_note.png",
                       folder / "content" / "01-signal-at-midnight" / "images" / "alias.png");
    Options options;
    options.content = folder / "content";
    options.db = folder / "server" / "players.sqlite";
    StopServer();
    StartServer(options);
    const std::string first = BuyNote(Join());
    EXPECT_EQ(Send("GET", "/content/01-signal-at-midnight/images/alias.png").status, 404);
    const fs::path keyFile = folder / "server" / "players.sqlite.content-key";
    ASSERT_TRUE(fs::exists(keyFile));
    // Exactly read and write for the owner. The mask leaves out special bits such as setuid, which
    // are no part of this check.
    EXPECT_EQ(fs::status(keyFile).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    StopServer();
    StartServer(options);
    const std::string token = Join();
    // The address contains both the player id and the signature, so equality shows that the
    // player, the purchase and the key all survived the restart. Nothing is bought again.
    EXPECT_EQ(ServedNote(token), first);
    EXPECT_EQ(Send("GET", first).status, 200);

    // A key given in the settings signs instead; a key too short to be one is refused.
    options.contentKey = "the studio's own signing key";
    StopServer();
    StartServer(options);
    const std::string keyed = Join();
    const std::string id = std::to_string(userId_);
    // The signed text is the player id, a newline and the path below the content folder. For id 7
    // that is "7", a newline and "01-signal-at-midnight/images/theo_note.png".
    EXPECT_EQ(ServedNote(keyed),
              "/content/01-signal-at-midnight/images/theo_note.png?p=" + id + "&s=" +
                  HmacSha256Hex(options.contentKey, id + "\n01-signal-at-midnight/images/theo_note.png"));
    options.contentKey = "too short";
    Server refused(options);
    std::string error;
    EXPECT_FALSE(refused.Start(&error));
    EXPECT_NE(error.find("at least 16 characters"), std::string::npos) << error;
    // The rejected key is itself the text "too short", so this proves that the message does not
    // repeat the key. It also means the message cannot use those words.
    EXPECT_EQ(error.find("too short"), std::string::npos) << error;
    // The server keeps its database in this folder, so it is stopped before the folder is removed.
    StopServer();
    fs::remove_all(folder);
}

}  // namespace
}  // namespace Orvanta::DevServer::Testing
