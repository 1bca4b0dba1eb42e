#pragma once
// A stand-in for the system browser in tests: Open(url) fetches the address with an HTTP client and follows
// the redirects itself, as a browser would. Pointed at an authorisation page that approves at once, it
// carries a whole sign-in to the loopback listener without a person or a real browser.
//
//   Http::CurlClient browserHttp({.maxRedirects = 0});     // the opener follows redirects itself
//   FollowingUrlOpener browser({.http = &browserHttp});
//   browser.rewrite = [](std::string url) { return url; }; // plays the player (or an attacker)
//
// `rewrite` sees every address before it is fetched (the opened one and each redirect target) and returns
// the address to fetch instead (empty: stop there): a test adds the player's choices to the authorisation
// page, or forges the redirect (another state, another code). Every page fetched is recorded.
//
// Addresses that IsOpenableUrl refuses are refused, as by the real opener; other schemes than http and
// https (mailto, market) are recorded without being fetched. The client must outlive this object;
// requests still in flight are cancelled when it is destroyed. Main thread only.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/UrlOpener.h"
#include "platform/http/Http.h"

namespace Orvanta::Platform::Social {

struct FollowingUrlOpenerOptions {
    Http::Client* http = nullptr;
    int maxRedirects = 5;
};

class FollowingUrlOpener final : public UrlOpener {
public:
    struct Visit {
        std::string url;
        int status = 0;  // 0: nothing arrived (see error)
        std::string body;
        std::string error;
    };

    explicit FollowingUrlOpener(FollowingUrlOpenerOptions options);
    ~FollowingUrlOpener() override;
    FollowingUrlOpener(const FollowingUrlOpener&) = delete;
    FollowingUrlOpener& operator=(const FollowingUrlOpener&) = delete;

    bool Open(std::string_view url) override;

    std::function<std::string(std::string url)> rewrite;

    const std::vector<std::string>& Opened() const { return opened_; }
    const std::vector<Visit>& Visits() const { return visits_; }
    // No page is being fetched.
    bool Idle() const { return pending_.empty(); }

private:
    void Fetch(std::string url, int redirectsLeft);

    FollowingUrlOpenerOptions options_;
    std::vector<std::string> opened_;
    std::vector<Visit> visits_;
    std::set<Http::RequestId> pending_;
};

}  // namespace Orvanta::Platform::Social
