/*
 * Stands in for a browser by fetching pages over HTTP and chasing their redirects. Open checks and
 * records the address, then Fetch sends one request; its response handler records a visit and
 * calls Fetch again for a redirect target, with one redirect fewer left.
 */
#include "platform/social/FollowingUrlOpener.h"

#include <memory>

#include "json/Log.h"

namespace Orvanta::Platform::Social {

namespace {

bool IsWebAddress(std::string_view url) {
    auto starts = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) {
            return false;
        }
        for (size_t i = 0; i < prefix.size(); ++i) {
            char c = url[i];
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
            if (c != prefix[i]) {
                return false;
            }
        }
        return true;
    };
    return starts("http://") || starts("https://");
}

// The target of a Location header, made absolute against the address it came from.
std::string Resolve(const std::string& base, const std::string& location) {
    if (IsWebAddress(location)) {
        return location;
    }
    const size_t scheme = base.find("://");
    const size_t hostEnd = scheme == std::string::npos ? std::string::npos : base.find('/', scheme + 3);
    const std::string origin = hostEnd == std::string::npos ? base : base.substr(0, hostEnd);
    if (location.starts_with("//")) {
        return base.substr(0, scheme + 1) + location;
    }
    if (location.starts_with('/')) {
        return origin + location;
    }
    const std::string path = base.substr(0, base.find_first_of("?#"));
    return path.substr(0, path.rfind('/') + 1) + location;
}

}  // namespace

FollowingUrlOpener::FollowingUrlOpener(FollowingUrlOpenerOptions options) : options_(options) {}

FollowingUrlOpener::~FollowingUrlOpener() {
    // The response handlers capture this object, so none may run once it is gone.
    for (Http::RequestId id : pending_) {
        options_.http->Cancel(id);
    }
}

bool FollowingUrlOpener::Open(std::string_view url) {
    if (!IsOpenableUrl(url)) {
        Log::Warning(
            "Not opening the address \"{}\": only http, https, mailto and market addresses are opened", url);
        return false;
    }
    opened_.emplace_back(url);
    if (IsWebAddress(url)) {
        Fetch(std::string(url), options_.maxRedirects);
    }
    return true;
}

void FollowingUrlOpener::Fetch(std::string url, int redirectsLeft) {
    if (rewrite) {
        url = rewrite(std::move(url));
        if (url.empty()) {
            return;
        }
    }
    // The handler needs its own request id, which Send returns only after the handler has been
    // built; the shared cell carries it across. This relies on the handler running after Send has
    // returned, or the insert below would follow the erase.
    auto id = std::make_shared<Http::RequestId>(0);
    *id = options_.http->Send(
        Http::Request{.method = Http::Method::Get,
                      .url = url,
                      .headers = {{"Accept", "text/html"}},
                      .connectTimeout = std::chrono::seconds(10),
                      .totalTimeout = std::chrono::seconds(30)},
        [this, id, url, redirectsLeft](Http::Response&& response) {
            pending_.erase(*id);
            visits_.push_back({url, response.status, response.body, response.errorText});
            const std::string* location = response.FindHeader("location");
            // With maxRedirects at 5, one Open makes at most six fetches: the first page and five
            // targets.
            if (response.status >= 300 && response.status < 400 && location != nullptr && redirectsLeft > 0) {
                Fetch(Resolve(url, *location), redirectsLeft - 1);
            }
        });
    pending_.insert(*id);
}

}  // namespace Orvanta::Platform::Social
