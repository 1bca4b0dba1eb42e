#pragma once
// A small game-server stand-in on loopback for the request pipeline's fault cases: every answer is
// scripted per path (status, content type, body), every request is recorded. One server serves the whole
// test program; each test resets it. Started and stopped by the tests themselves.

#include <httplib.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Orvanta::Testing {

struct Reply {
    int status = 200;
    std::optional<std::string> contentType = "application/json";  // nullopt: no Content-Type header
    std::string body = R"({"payload":{}})";
};

struct Received {
    std::string method;
    std::string path;
    httplib::Headers headers;
    std::string body;

    bool HasHeader(const std::string& name) const { return headers.find(name) != headers.end(); }
    std::string Header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class FaultServer {
public:
    FaultServer() {
        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            Reply reply;
            {
                std::lock_guard lock(mutex_);
                received_.push_back({req.method, req.path, req.headers, req.body});
                auto it = script_.find(req.path);
                if (it != script_.end() && !it->second.empty()) {
                    reply = it->second.front();
                    if (it->second.size() > 1 || !sticky_[req.path]) {
                        it->second.pop_front();
                    }
                }
            }
            res.status = reply.status;
            if (reply.contentType) {
                res.set_content(reply.body, reply.contentType->c_str());
            } else {
                res.body = reply.body;
                res.set_header("X-Drop-Content-Type", "1");
            }
        };
        // The library adds "text/plain" to an answer without a type; this runs after that.
        server_.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
            if (res.has_header("X-Drop-Content-Type")) {
                res.headers.erase("Content-Type");
                res.headers.erase("X-Drop-Content-Type");
            }
        });
        server_.Get(".*", handler);
        server_.Post(".*", handler);
        server_.Put(".*", handler);
        server_.Delete(".*", handler);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~FaultServer() {
        server_.stop();
        thread_.join();
    }
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v1/"; }
    std::string Url(const std::string& path) const { return Base() + path; }

    // The next answers to `path`, in order; afterwards the default answer (200, {"payload":{}}).
    void Script(const std::string& path, std::vector<Reply> replies) {
        std::lock_guard lock(mutex_);
        script_[path] = std::deque<Reply>(replies.begin(), replies.end());
        sticky_[path] = false;
    }
    // Answers `path` with `reply` every time.
    void Always(const std::string& path, Reply reply) {
        std::lock_guard lock(mutex_);
        script_[path] = {reply};
        sticky_[path] = true;
    }
    void Reset() {
        std::lock_guard lock(mutex_);
        script_.clear();
        sticky_.clear();
        received_.clear();
    }
    std::vector<Received> ReceivedOn(const std::string& path) const {
        std::lock_guard lock(mutex_);
        std::vector<Received> out;
        for (const Received& r : received_) {
            if (r.path == path) {
                out.push_back(r);
            }
        }
        return out;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, std::deque<Reply>> script_;
    std::map<std::string, bool> sticky_;
    std::vector<Received> received_;
};

}  // namespace Orvanta::Testing
