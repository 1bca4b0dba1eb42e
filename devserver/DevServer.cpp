#include "devserver/DevServer.h"

#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "devserver/Content.h"
#include "devserver/GameApi.h"
#include "devserver/GuardedHttpServer.h"
#include "devserver/Players.h"
#include "devserver/RequestLog.h"
#include "json/Digest.h"
#include "json/Log.h"

#ifndef ORVANTA_DEVSERVER_DEFAULT_CONTENT
#define ORVANTA_DEVSERVER_DEFAULT_CONTENT "stories"
#endif
#ifndef ORVANTA_DEVSERVER_DEFAULT_TRANSLATIONS
#define ORVANTA_DEVSERVER_DEFAULT_TRANSLATIONS "assets/LangDictionaries"
#endif

namespace Orvanta::DevServer {

namespace {

constexpr const char* kJson = "application/json";
constexpr const char* kApiPrefix = "(?:/api/v1)?/";

Ordered Envelope(int status, Ordered payload, Ordered errors, Ordered callbacks) {
    Ordered envelope{{"status", status < 400 && errors.empty() ? "success" : "error"},
                     {"platform", "android"},
                     {"version", "1.0"},
                     {"errors", {{"messages", std::move(errors)}}},
                     {"callbacks", std::move(callbacks)}};
    if (!payload.is_null()) {
        envelope["payload"] = std::move(payload);
    }
    return envelope;
}

Ordered ErrorEnvelope(const std::string& code, const std::string& message) {
    return Envelope(400, nullptr, Ordered::array({{{"code", code}, {"message", message}}}), Ordered::array());
}

void AnswerError(httplib::Response& res, int status, const std::string& code, const std::string& message) {
    res.status = status;
    // A message may quote what the request sent (a parser's message does), which need not be UTF-8.
    res.set_content(ErrorEnvelope(code, ShowableText(message)).dump(), kJson);
}

bool IsLoopback(const std::string& address) {
    return address.starts_with("127.") || address == "::1" || address == "::ffff:127.0.0.1";
}

// A fault injected through the admin interface.
struct Fault {
    std::string method;  // "*" = any
    std::string path;    // prefix of the request path
    int times = 1;
    std::string kind;  // status, html, empty, no_content_type, delay, drop
    int status = 0;
    Ordered body;
    std::string page;
    std::string contentType;
    int delayMs = 0;
};

struct QueuedCallback {
    int64_t playerId = 0;  // 0 = the next answer to anyone
    Ordered callback;
};

const char* kProxyPage =
    "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad "
    "Gateway</h1></center>\r\n"
    "<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
const char* kCloudflarePage =
    "<html>\r\n<head><title>400 Bad Request</title></head>\r\n<body>\r\n<center><h1>400 Bad "
    "Request</h1></center>\r\n"
    "<hr><center>cloudflare</center>\r\n</body>\r\n</html>\r\n";
const char* kMinerPage =
    "<html><head><title>Just a moment</title></head><body><iframe src=\"about:blank\" width=\"1\" "
    "height=\"1\">"
    "</iframe><script>/* coin miner */</script></body></html>";

// The connected socket of a request, found by its two ports. Used only by the raw faults (a dropped
// connection, an answer without Content-Type) that the HTTP library has no way to produce.
int FindConnectionSocket(int localPort, int remotePort) {
    for (int fd = 3; fd < 4096; ++fd) {
        struct stat info {};
        if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) {
            continue;
        }
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
            continue;
        }
        auto port = [](const sockaddr_storage& a) {
            std::string ip;
            int number = 0;
            SocketAddress(a, ip, number);
            return ip.empty() ? -1 : number;
        };
        if (port(local) == localPort && port(peer) == remotePort) {
            return fd;
        }
    }
    return -1;
}

// Writes `raw` (maybe nothing) straight to the connection and closes it. The descriptor number is then
// pointed at /dev/null, so the library's own answer and close go nowhere and the number is not reused.
void AnswerRaw(const httplib::Request& req, const std::string& raw) {
    int fd = FindConnectionSocket(req.local_port, req.remote_port);
    if (fd < 0) {
        return;
    }
    size_t sent = 0;
    while (sent < raw.size()) {
        ssize_t n = ::send(fd, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_RDWR);
    int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull >= 0) {
        ::dup2(devNull, fd);
        ::close(devNull);
    }
}

std::string StatusText(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Payload Too Large";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

std::string HttpDate(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text;
}

std::string MediaType(const std::filesystem::path& file) {
    static const std::unordered_map<std::string, std::string> types{{".png", "image/png"},
                                                                    {".jpg", "image/jpeg"},
                                                                    {".jpeg", "image/jpeg"},
                                                                    {".webp", "image/webp"},
                                                                    {".gif", "image/gif"},
                                                                    {".mp3", "audio/mpeg"},
                                                                    {".ogg", "audio/ogg"},
                                                                    {".wav", "audio/wav"},
                                                                    {".mp4", "video/mp4"},
                                                                    {".webm", "video/webm"},
                                                                    {".html", "text/html; charset=utf-8"}};
    auto it = types.find(file.extension().string());
    return it == types.end() ? std::string() : it->second;
}

}  // namespace

struct Server::Impl {
    Options options;
    GuardedHttpServer http;
    std::thread thread;
    int port = 0;
    std::string rootUrl;
    std::filesystem::path tempDir;

    Content content;
    std::unique_ptr<Players> players;
    std::unique_ptr<GameApi> api;
    std::mutex gameMutex;
    std::unique_ptr<OAuthProvider> oauth;

    std::mutex adminMutex;
    std::vector<Fault> faults;
    std::vector<QueuedCallback> queued;
    std::optional<RequestLog> requestLog;  // kept only while the admin interface is on
    std::atomic<int64_t> clockOffset{0};

    struct FileTag {
        std::filesystem::file_time_type time;
        std::string etag;
    };
    std::mutex fileMutex;
    std::unordered_map<std::string, FileTag> fileTags;

    std::atomic<int64_t> frozenAt{0};  // 0 = the clock runs

    // Delayed answers wake up early when the server stops.
    std::mutex stopMutex;
    std::condition_variable stopSignal;
    bool stopping = false;
    bool started = false;

    int64_t Now() const {
        const int64_t frozen = frozenAt.load();
        return (frozen != 0 ? frozen : static_cast<int64_t>(std::time(nullptr))) + clockOffset.load();
    }

    // `redact`: only the method and the path (sign-in requests carry codes, verifiers and tokens).
    void LogRequest(const httplib::Request& req, bool redact = false) {
        if (!requestLog) {
            return;
        }
        ReceivedRequest received{req.method, req.path, {}, {}, {}};
        if (!redact) {
            for (const auto& [name, value] : req.headers) {
                if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" &&
                    name != "LOCAL_PORT") {
                    received.headers.emplace_back(name, value);
                }
            }
            received.query.assign(req.params.begin(), req.params.end());
            received.body = req.body;
        }
        requestLog->Add(received);
    }

    // Applies the first matching fault; true when it answered the request.
    bool ApplyFault(const httplib::Request& req, httplib::Response& res) {
        Fault fault;
        {
            std::lock_guard lock(adminMutex);
            auto it = std::find_if(faults.begin(), faults.end(), [&](const Fault& f) {
                return (f.method == "*" || f.method == req.method) && req.path.starts_with(f.path);
            });
            if (it == faults.end()) {
                return false;
            }
            fault = *it;
            if (--it->times <= 0) {
                faults.erase(it);
            }
        }
        if (fault.kind == "delay") {
            std::unique_lock lock(stopMutex);
            stopSignal.wait_for(lock, std::chrono::milliseconds(fault.delayMs), [this] { return stopping; });
            return false;
        }
        res.set_header("Connection", "close");
        if (fault.kind == "drop") {
            AnswerRaw(req, "");
            return true;
        }
        if (fault.kind == "no_content_type") {
            std::string body = fault.body.is_string()
                                   ? fault.body.get<std::string>()
                                   : (fault.body.is_null() ? Envelope(200, Ordered::object(),
                                                                      Ordered::array(), Ordered::array())
                                                           : fault.body)
                                         .dump();
            int status = fault.status ? fault.status : 200;
            AnswerRaw(req, "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) +
                               "\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\nConnection: close\r\n\r\n" + body);
            return true;
        }
        if (fault.kind == "empty") {
            res.status = fault.status ? fault.status : 200;
            res.set_header("Content-Type", fault.contentType.empty() ? kJson : fault.contentType);
            res.body.clear();
            return true;
        }
        if (fault.kind == "html") {
            std::string page = fault.body.is_string() ? fault.body.get<std::string>() : kProxyPage;
            int status = 502;
            if (fault.page == "cloudflare") {
                page = kCloudflarePage;
                status = 400;
            } else if (fault.page == "miner") {
                page = kMinerPage;
                status = 200;
            }
            res.status = fault.status ? fault.status : status;
            res.set_content(page, fault.contentType.empty() ? "text/html" : fault.contentType);
            return true;
        }
        // "status"
        res.status = fault.status ? fault.status : 500;
        std::string body =
            fault.body.is_string()
                ? fault.body.get<std::string>()
                : (fault.body.is_null() ? ErrorEnvelope("INJECTED_FAULT", "Injected fault") : fault.body)
                      .dump();
        res.set_content(body, fault.contentType.empty() ? kJson : fault.contentType);
        return true;
    }

    Ordered TakeCallbacks(int64_t playerId) {
        Ordered out = Ordered::array();
        std::lock_guard lock(adminMutex);
        for (auto it = queued.begin(); it != queued.end();) {
            if (it->playerId == 0 || (playerId != 0 && it->playerId == playerId)) {
                out.push_back(std::move(it->callback));
                it = queued.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }

    enum class Auth { None, Required, Optional };

    void Route(const char* method, const std::string& pattern, Auth auth, bool takesBody,
               Reply (GameApi::*handler)(Call&)) {
        auto serve = [this, auth, takesBody, handler](const httplib::Request& req, httplib::Response& res) {
            LogRequest(req);
            if (ApplyFault(req, res)) {
                return;
            }
            Call call;
            call.method = req.method;
            for (const auto& [name, value] : req.params) {
                call.query.emplace(name, value);
            }
            for (size_t i = 1; i < req.matches.size(); ++i) {
                call.params.push_back(req.matches[i].str());
            }
            if (takesBody) {
                if (req.body.empty()) {
                    return AnswerError(res, 400, "INVALID_JSON", "The request needs a JSON body");
                }
                std::string error;
                auto parsed = Json::Parse<Ordered>(req.body, &error);
                if (!parsed) {
                    return AnswerError(res, 400, "INVALID_JSON", "The body is not JSON: " + error);
                }
                if (!parsed->is_object()) {
                    return AnswerError(res, 400, "INVALID_BODY", "The body must be a JSON object");
                }
                call.body = std::move(*parsed);
            }
            std::lock_guard lock(gameMutex);
            if (auth != Auth::None) {
                std::string header = req.get_header_value("Authorization");
                if (header.starts_with("Bearer ")) {
                    call.player = players->ByToken(header.substr(7));
                }
                if (!call.player && auth == Auth::Required) {
                    return AnswerError(res, 401, "UNAUTHORIZED", "A valid bearer token is required");
                }
            }
            int status = 200;
            Ordered payload;
            Ordered errors = Ordered::array();
            Ordered callbacks = Ordered::array();
            int64_t playerId = call.player ? call.player->id : 0;
            try {
                Reply reply = (api.get()->*handler)(call);
                if (reply.raw) {
                    res.status = reply.status;
                    res.set_content(*reply.raw, kJson);
                    return;
                }
                status = reply.status;
                payload = std::move(reply.payload);
                errors = std::move(reply.errors);
                callbacks = std::move(reply.callbacks);
                if (reply.playerId != 0) {
                    playerId = reply.playerId;
                }
            } catch (const ApiError& e) {
                status = e.status;
                errors.push_back({{"code", e.code}, {"message", e.message}});
            } catch (const std::exception& e) {
                Log::Error("devserver: {} {} failed: {}", req.method, req.path, e.what());
                status = 500;
                errors.push_back({{"code", "SERVER_ERROR"}, {"message", "The server failed to answer"}});
            }
            for (auto& each : TakeCallbacks(playerId)) {
                if (playerId != 0) {
                    api->CompleteCallback(playerId, each);
                }
                callbacks.push_back(std::move(each));
            }
            res.status = status;
            res.set_content(
                Envelope(status, std::move(payload), std::move(errors), std::move(callbacks)).dump(), kJson);
        };
        const std::string full = kApiPrefix + pattern;
        const std::string verb = method;
        if (verb == "GET") {
            http.Get(full, serve);
        } else if (verb == "POST") {
            http.Post(full, serve);
        } else if (verb == "PUT") {
            http.Put(full, serve);
        } else {
            http.Delete(full, serve);
        }
    }

    void ServeContent(const httplib::Request& req, httplib::Response& res) {
        LogRequest(req);
        if (ApplyFault(req, res)) {
            return;
        }
        const std::string relative = req.matches[1].str();
        std::filesystem::path path(relative);
        // A control byte has no place in a file name; a NUL would end the name the system opens early, so
        // "chapter-1.json%00.png" would be looked at as a picture and open the script.
        bool safe = !relative.empty() && !path.is_absolute() &&
                    std::none_of(relative.begin(), relative.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
        for (const auto& part : path) {
            const auto name = part.string();
            if (name.empty() || name.front() == '.') {
                safe = false;
            }
        }
        std::error_code ec;
        // The type comes from the file that is opened, after any link is followed.
        const auto file =
            safe ? std::filesystem::canonical(content.Root() / path, ec) : std::filesystem::path();
        const std::string type = safe && !ec ? MediaType(file) : std::string();
        // A bought full picture is served only at the address signed for its owner; to anyone else it
        // is as missing as a file that does not exist.
        const bool fullPicture = !type.empty() && content.IsFullPicture(file);
        if (type.empty() || !std::filesystem::is_regular_file(file, ec) ||
            (fullPicture &&
             !api->Pictures().Accepts(req.get_param_value("p"), relative, req.get_param_value("s")))) {
            return AnswerError(res, 404, "NOT_FOUND", "No such file");
        }
        auto time = std::filesystem::last_write_time(file, ec);
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string body = bytes.str();
        std::string etag;
        {
            std::lock_guard lock(fileMutex);
            auto& tag = fileTags[file.string()];
            if (tag.etag.empty() || tag.time != time) {
                tag = FileTag{time, "\"" + Json::Md5Hex(body) + "\""};
            }
            etag = tag.etag;
        }
        auto seconds =
            std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(time));
        const std::string lastModified = HttpDate(std::chrono::system_clock::to_time_t(seconds));
        res.set_header("ETag", etag);
        res.set_header("Last-Modified", lastModified);
        res.set_header("Cache-Control", fullPicture ? "private, max-age=3600" : "public, max-age=3600");
        const std::string ifNoneMatch = req.get_header_value("If-None-Match");
        const bool notModified = ifNoneMatch.empty()
                                     ? req.get_header_value("If-Modified-Since") == lastModified
                                     : ifNoneMatch == etag || ifNoneMatch == "*";
        if (notModified) {
            res.status = 304;
            return;
        }
        res.status = 200;
        res.set_content(body, type);
    }

    // A route of the test sign-in provider, beside the game API and at the root.
    void OAuthRoute(const char* method, const std::string& path,
                    std::function<OAuthAnswer(const httplib::Request&)> handler) {
        auto serve = [this, handler](const httplib::Request& req, httplib::Response& res) {
            LogRequest(req, true);
            if (ApplyFault(req, res)) {
                return;
            }
            try {
                OAuthAnswer answer = handler(req);
                res.status = answer.status;
                for (const auto& [name, value] : answer.headers) {
                    res.set_header(name, value);
                }
                res.set_content(answer.body, answer.contentType);
            } catch (const std::exception& e) {
                Log::Error("devserver: {} {} failed: {}", req.method, req.path, e.what());
                res.status = 500;
                res.set_content(R"({"error":"server_error"})", kJson);
            }
        };
        const std::string full = kApiPrefix + path;
        if (std::string(method) == "GET") {
            http.Get(full, serve);
        } else {
            http.Post(full, serve);
        }
    }

    void Admin(const char* method, const std::string& pattern,
               std::function<void(const httplib::Request&, const Ordered&, httplib::Response&)> handler) {
        auto serve = [this, handler](const httplib::Request& req, httplib::Response& res) {
            if (!options.admin || !IsLoopback(req.remote_addr)) {
                return AnswerError(res, 404, "NOT_FOUND", "No such endpoint");
            }
            Ordered body = Ordered::object();
            if (!req.body.empty()) {
                auto parsed = Json::Parse<Ordered>(req.body);
                if (!parsed || !parsed->is_object()) {
                    return AnswerError(res, 400, "INVALID_JSON", "The body must be a JSON object");
                }
                body = std::move(*parsed);
            }
            try {
                res.status = 200;
                handler(req, body, res);
            } catch (const ApiError& e) {
                AnswerError(res, e.status, e.code, e.message);
            } catch (const std::exception& e) {
                AnswerError(res, 500, "SERVER_ERROR", e.what());
            }
        };
        const std::string full = "/admin/" + pattern;
        if (std::string(method) == "GET") {
            http.Get(full, serve);
        } else {
            http.Post(full, serve);
        }
    }

    void RegisterRoutes() {
        using A = Auth;
        Route("POST", "auth/join", A::None, true, &GameApi::Join);
        Route("PUT", "users/current/assign/fb", A::Required, true, &GameApi::AssignFacebook);
        Route("PUT", "users/current/assign/apple", A::Required, true, &GameApi::AssignApple);
        Route("PUT", "users/current/assign", A::Required, true, &GameApi::AssignEmail);
        Route("PUT", "users/current/language", A::Required, true, &GameApi::ChangeLanguage);
        Route("DELETE", "users/current/remove", A::Required, false, &GameApi::RemoveAccount);
        Route("POST", "support/conversations", A::Optional, true, &GameApi::Support);
        Route("PUT", R"(story/([^/]+)/play)", A::Required, false, &GameApi::Play);
        Route("PUT", R"(story/([^/]+)/restart)", A::Required, false, &GameApi::RestartStory);
        Route("PUT", R"(story/([^/]+)/chapters/([^/]+)/restart)", A::Required, false,
              &GameApi::RestartChapter);
        Route("PUT", R"(story/([^/]+)/save)", A::Required, true, &GameApi::Save);
        Route("POST", R"(story/([^/]+)/save)", A::Required, true, &GameApi::Save);
        Route("PUT", R"(story/([^/]+)/chapters/([^/]+)/unlock/choice)", A::Required, true,
              &GameApi::UnlockChoice);
        Route("PUT", R"(story/([^/]+)/chapters/([^/]+)/unlock/media)", A::Required, true,
              &GameApi::UnlockMedia);
        Route("PUT", R"(games/([^/]+)/chapters/([^/]+)/unlock/wear)", A::Required, true,
              &GameApi::UnlockWear);
        Route("PUT", "store/me/1", A::Required, true, &GameApi::SaveWear);
        Route("POST", "logs/track/critical", A::Optional, true, &GameApi::Report);
        Route("GET", "ad/rewarded/backfill", A::Required, false, &GameApi::Backfill);
        Route("POST", "rewards/store/daily", A::Required, false, &GameApi::DailyReward);
        Route("POST", "rewards/store/video", A::Required, false, &GameApi::VideoReward);
        Route("GET", R"(notification/open/([A-Za-z0-9_.-]{1,64}))", A::None, false,
              &GameApi::NotificationOpen);
        Route("GET", R"(translations/i18n/files/([A-Za-z-]{1,16}))", A::None, false, &GameApi::Translations);
        Route("PUT", R"(stories/([^/]+)/feature)", A::Required, false, &GameApi::Feature);

        OAuthRoute("GET", "oauth/authorize",
                   [this](const httplib::Request& req) { return oauth->Authorize(req.params); });
        OAuthRoute("POST", "oauth/token", [this](const httplib::Request& req) {
            return oauth->Token(req.get_header_value("Content-Type"), req.body);
        });
        OAuthRoute("GET", "oauth/me", [this](const httplib::Request& req) {
            return oauth->Profile(req.get_header_value("Authorization"), req.params);
        });
        OAuthRoute("GET", "oauth/share",
                   [this](const httplib::Request& req) { return oauth->Share(req.params); });

        http.Get(R"(/content/(.+))",
                 [this](const httplib::Request& req, httplib::Response& res) { ServeContent(req, res); });

        Admin("POST", "callbacks",
              [this](const httplib::Request&, const Ordered& body, httplib::Response& res) {
                  const auto* callbacks = Json::Find(body, "callbacks");
                  if (callbacks == nullptr || !callbacks->is_array()) {
                      throw ApiError{400, "INVALID_BODY", "\"callbacks\" must be an array"};
                  }
                  int64_t playerId = Json::ReadInt64(body, "player_id");
                  std::lock_guard lock(adminMutex);
                  for (const auto& callback : *callbacks) {
                      queued.push_back({playerId, callback});
                  }
                  res.set_content(Ordered{{"queued", queued.size()}}.dump(), kJson);
              });
        Admin("POST", "faults", [this](const httplib::Request&, const Ordered& body, httplib::Response& res) {
            Fault fault;
            fault.method = Json::ReadTextOr(body, "method", "*");
            fault.path = Json::ReadTextOr(body, "path", "/");
            fault.times = Json::ReadInt(body, "times", 1);
            fault.kind = Json::ReadTextOr(body, "kind", "status");
            fault.status = Json::ReadInt(body, "status");
            if (const auto* given = Json::Find(body, "body")) {
                fault.body = *given;
            }
            fault.page = Json::ReadTextOr(body, "page");
            fault.contentType = Json::ReadTextOr(body, "content_type");
            fault.delayMs = std::clamp(Json::ReadInt(body, "delay_ms"), 0, 120000);
            static const std::set<std::string> kinds{"status",          "html",  "empty",
                                                     "no_content_type", "delay", "drop"};
            if (!kinds.contains(fault.kind) || fault.times < 1 ||
                (fault.status != 0 && (fault.status < 100 || fault.status > 599))) {
                throw ApiError{400, "INVALID_FAULT", "Unknown fault kind, times below 1 or a bad status"};
            }
            std::lock_guard lock(adminMutex);
            faults.push_back(std::move(fault));
            res.set_content(Ordered{{"faults", faults.size()}}.dump(), kJson);
        });
        Admin("GET", "requests", [this](const httplib::Request&, const Ordered&, httplib::Response& res) {
            res.set_content(Ordered{{"requests", requestLog->Entries()}}.dump(), kJson);
        });
        Admin("POST", "reset", [this](const httplib::Request&, const Ordered&, httplib::Response& res) {
            std::lock_guard lock(adminMutex);
            faults.clear();
            queued.clear();
            requestLog->Clear();
            clockOffset = 0;
            frozenAt = 0;
            res.set_content(R"({"reset":true})", kJson);
        });
        Admin("POST", "clock", [this](const httplib::Request&, const Ordered& body, httplib::Response& res) {
            if (const auto* freeze = Json::Find(body, "freeze")) {
                frozenAt = Json::AsBool(*freeze) ? static_cast<int64_t>(std::time(nullptr)) : 0;
            }
            clockOffset += Json::ReadInt64(body, "advance_seconds");
            res.set_content(Ordered{{"now", Now()}}.dump(), kJson);
        });
        Admin(
            "POST", R"(players/(\d{1,18})/balance)",
            [this](const httplib::Request& req, const Ordered& body, httplib::Response& res) {
                std::lock_guard lock(gameMutex);
                auto player = players->ById(std::stoll(req.matches[1].str()));
                if (!player) {
                    throw ApiError{404, "PLAYER_NOT_FOUND", "No such player"};
                }
                players->SetBalances(player->id, Json::ReadInt64(body, "soft", player->soft),
                                     Json::ReadInt64(body, "hard", player->hard));
                res.set_content(Ordered{{"user", api->UserRecord(*players->ById(player->id))}}.dump(), kJson);
            });
        Admin("GET", "reports", [this](const httplib::Request&, const Ordered&, httplib::Response& res) {
            auto listed = [](const std::vector<std::pair<int64_t, std::string>>& rows) {
                Ordered out = Ordered::array();
                for (const auto& [playerId, message] : rows) {
                    out.push_back({{"player_id", playerId}, {"message", message}});
                }
                return out;
            };
            std::lock_guard lock(gameMutex);
            res.set_content(Ordered{{"reports", listed(players->Reports())},
                                    {"support", players->SupportCount()},
                                    {"support_messages", listed(players->SupportMessages())}}
                                .dump(),
                            kJson);
        });

        // A PUT or POST without a body may come without Content-Length (legal HTTP, and what some clients
        // send for the bodiless story calls); the library refuses those unless told the length is 0.
        http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
            if ((req.method == "PUT" || req.method == "POST") && !req.has_header("Content-Length") &&
                !req.has_header("Transfer-Encoding")) {
                // The request object belongs to the connection and is not const; only the view given here is.
                const_cast<httplib::Request&>(req).headers.emplace("Content-Length", "0");
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        http.set_error_handler(
            httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
                if (!res.body.empty() || res.has_header("Content-Type")) {
                    return httplib::Server::HandlerResponse::Unhandled;
                }
                std::string code = res.status == 404   ? "NOT_FOUND"
                                   : res.status == 413 ? "PAYLOAD_TOO_LARGE"
                                   : res.status == 405 ? "METHOD_NOT_ALLOWED"
                                                       : "HTTP_" + std::to_string(res.status);
                res.set_content(ErrorEnvelope(code, StatusText(res.status)).dump(), kJson);
                return httplib::Server::HandlerResponse::Handled;
            }));
    }
};

Server::Server(Options options) : impl_(std::make_unique<Impl>()) {
    if (options.content.empty()) {
        options.content = ORVANTA_DEVSERVER_DEFAULT_CONTENT;
    }
    if (options.translations.empty()) {
        options.translations = ORVANTA_DEVSERVER_DEFAULT_TRANSLATIONS;
    }
    impl_->options = std::move(options);
}

Server::~Server() {
    Stop();
}

bool Server::Start(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) {
            *error = why;
        }
        Stop();
        return false;
    };
    if (Running()) {
        return true;
    }
    Impl& s = *impl_;
    if (s.started) {
        return fail("a server starts only once; make a new one");
    }
    s.started = true;
    const auto& o = s.options;
    if (o.admin && !IsLoopback(o.bind) && o.bind != "localhost") {
        Log::Warning("devserver: the admin interface answers loopback clients only");
    }
    if (o.admin) {
        s.requestLog.emplace();
    }
    const auto& limits = o.connections;
    if (limits.headerDeadline.count() <= 0 || limits.bodyDeadline.count() <= 0 || limits.perPeer < 1 ||
        limits.workers < 0 || limits.keepAliveRequests < 1 || limits.keepAliveIdle.count() <= 0) {
        return fail(
            "connection limits: the deadlines and the idle time must be above 0, connections per address and "
            "requests per connection at least 1");
    }
    s.http.Guard(limits,
                 ErrorEnvelope("TOO_MANY_CONNECTIONS", "Too many connections from this address").dump());
    s.http.set_payload_max_length(o.maxBodyBytes);
    s.port = s.http.Bind(o.bind, o.port);
    if (s.port <= 0) {
        return fail("cannot listen on " + o.bind + ":" + std::to_string(o.port));
    }
    const std::string host =
        o.bind == "0.0.0.0" || o.bind == "::" || o.bind == "localhost" ? "127.0.0.1" : o.bind;
    s.rootUrl = "http://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                std::to_string(s.port) + "/";
    try {
        std::filesystem::path db = o.db;
        if (db.empty()) {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "orvanta-devserver-XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) {
                return fail("cannot create a temporary folder");
            }
            s.tempDir = pattern;
            db = s.tempDir / "players.sqlite";
        } else if (db.has_parent_path()) {
            std::filesystem::create_directories(db.parent_path());
        }
        s.players = std::make_unique<Players>(db, o.contentKey);
        s.content.Load(o.content, s.rootUrl + "content/");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    s.oauth = std::make_unique<OAuthProvider>(o.oauth, [&s] { return s.Now(); });
    s.api = std::make_unique<GameApi>(
        s.content, *s.players, s.rootUrl, o.translations, [&s] { return s.Now(); },
        [&s](SocialNetwork network, const std::string& token) {
            return s.oauth->VerifyToken(network == SocialNetwork::Apple ? OAuthProvider::TokenUse::Identity
                                                                        : OAuthProvider::TokenUse::Access,
                                        token, network);
        });
    s.RegisterRoutes();
    s.thread = std::thread([&s] { s.http.listen_after_bind(); });
    for (int i = 0; i < 5000 && !s.http.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!s.http.is_running()) {
        return fail("the server did not start");
    }
    return true;
}

void Server::Stop() {
    Impl& s = *impl_;
    if (s.thread.joinable()) {
        {
            std::lock_guard lock(s.stopMutex);
            s.stopping = true;
        }
        s.stopSignal.notify_all();
        s.http.stop();
        s.thread.join();
    }
    s.api.reset();
    s.oauth.reset();
    s.players.reset();
    if (!s.tempDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(s.tempDir, ec);
        s.tempDir.clear();
    }
}

bool Server::Running() const {
    return impl_->thread.joinable() && impl_->http.is_running();
}
int Server::Port() const {
    return impl_->port;
}
std::string Server::RootUrl() const {
    return impl_->rootUrl;
}
std::string Server::ApiBase() const {
    return impl_->rootUrl + "api/v1/";
}
std::size_t Server::LoggedRequests() const {
    return impl_->requestLog ? impl_->requestLog->Size() : 0;
}

}  // namespace Orvanta::DevServer
