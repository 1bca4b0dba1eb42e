#include "platform/http/CurlClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdint>
#include <mutex>

#include "json/Log.h"

namespace Orvanta::Platform::Http {

struct CurlClient::Transfer {
    RequestId id = 0;
    Request request;
    Completion completion;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    Response response;
    std::chrono::steady_clock::time_point started;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string refusal;  // set when the request never reached curl

    ~Transfer() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        curl_slist_free_all(headerList);
    }
};

namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* response = static_cast<Response*>(user);
    response->body.append(data, size * count);
    return size * count;
}

std::string_view TrimView(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
        text.remove_suffix(1);
    }
    return text;
}

// Called once per header line, the status line included. A new status line (a redirect, a 100 Continue)
// starts a new header block: only the final answer's headers are kept.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* response = static_cast<Response*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        response->headers.clear();
        return size * count;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        response->headers.push_back(
            {LowerName(TrimView(line.substr(0, colon))), std::string(TrimView(line.substr(colon + 1)))});
    }
    return size * count;
}

TransportError Classify(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return TransportError::None;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return TransportError::ConnectFailed;
        case CURLE_OPERATION_TIMEDOUT:
            return TransportError::TimedOut;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
        case CURLE_USE_SSL_FAILED:
            return TransportError::Tls;
        default:
            return TransportError::Other;
    }
}

bool HasHeader(const std::vector<Header>& headers, std::string_view lowerName) {
    for (const auto& header : headers) {
        if (LowerName(header.name) == lowerName) {
            return true;
        }
    }
    return false;
}

bool IsValidHeader(const Header& header) {
    if (header.name.empty()) {
        return false;
    }
    for (char c : header.name) {
        if (std::isgraph(static_cast<unsigned char>(c)) == 0 || c == ':') {
            return false;
        }
    }
    // A line break in a value would smuggle a header of its own.
    return header.value.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

CurlClient::CurlClient(CurlClientOptions options) : options_(std::move(options)) {
    GlobalInit();
    CURLM* multi = curl_multi_init();
    assert(multi != nullptr && "curl_multi_init failed");
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, options_.maxConnectionsPerHost);
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, options_.maxConnectionsTotal);
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    multi_ = multi;
}

CurlClient::~CurlClient() {
    auto* multi = static_cast<CURLM*>(multi_);
    for (auto& [id, transfer] : transfers_) {
        curl_multi_remove_handle(multi, transfer->easy);
    }
    transfers_.clear();
    refused_.clear();
    curl_multi_cleanup(multi);
}

RequestId CurlClient::Send(Request request, Completion completion) {
    auto transfer = std::make_unique<Transfer>();
    transfer->id = nextId_++;
    transfer->request = std::move(request);
    transfer->completion = std::move(completion);
    transfer->started = std::chrono::steady_clock::now();
    transfer->response.id = transfer->id;
    const RequestId id = transfer->id;
    Request& r = transfer->request;

    auto refuse = [&](std::string why) {
        transfer->refusal = std::move(why);
        refused_.emplace(id, std::move(transfer));
        return id;
    };
    for (const auto& header : r.headers) {
        if (!IsValidHeader(header)) {
            return refuse("invalid request header \"" + header.name + "\"");
        }
    }
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        return refuse("cannot create a transfer");
    }
    transfer->easy = easy;

    curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, options_.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(options_.maxRedirects));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, options_.userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // every encoding curl can undo
    // Verification is never relaxed: the peer's chain and its host name must match.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.caBundle.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, options_.caBundle.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(r.totalTimeout.count()));

    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer->response);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer->response);

    switch (r.method) {
        case Method::Get:
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            break;
        case Method::Head:
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            break;
        case Method::Post:
        case Method::Put:
        case Method::Delete:
        case Method::Patch:
            if (r.method != Method::Post) {
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, MethodName(r.method));
            }
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
            break;
    }

    curl_slist* list = nullptr;
    for (const auto& header : r.headers) {
        // "Name;" is curl's way of sending a header with an empty value.
        std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
        list = curl_slist_append(list, line.c_str());
    }
    const bool sendsBody = r.method != Method::Get && r.method != Method::Head;
    if (sendsBody && !HasHeader(r.headers, "content-type")) {
        list = curl_slist_append(list, "Content-Type:");  // no form encoding guessed by curl
    }
    if (!HasHeader(r.headers, "expect")) {
        list = curl_slist_append(list, "Expect:");  // no 100-continue round trip for larger bodies
    }
    transfer->headerList = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

    if (CURLMcode rc = curl_multi_add_handle(static_cast<CURLM*>(multi_), easy); rc != CURLM_OK) {
        return refuse(curl_multi_strerror(rc));
    }
    transfers_.emplace(id, std::move(transfer));
    return id;
}

bool CurlClient::Cancel(RequestId id) {
    if (auto it = transfers_.find(id); it != transfers_.end()) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), it->second->easy);
        transfers_.erase(it);
        return true;
    }
    if (refused_.erase(id) > 0) {
        return true;
    }
    auto it = delivering_.find(id);
    if (it != delivering_.end() && it->second) {
        it->second.reset();
        return true;
    }
    return false;
}

size_t CurlClient::Pending() const {
    size_t delivering = 0;
    for (const auto& [id, transfer] : delivering_) {
        delivering += transfer ? 1 : 0;
    }
    return transfers_.size() + refused_.size() + delivering;
}

void CurlClient::Finish(std::unique_ptr<Transfer> transfer, int curlCode) {
    Response& response = transfer->response;
    auto code = static_cast<CURLcode>(curlCode);
    response.error = Classify(code);
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
        response.status = static_cast<int>(status);
    } else {
        response.status = 0;
        response.errorText =
            transfer->errorBuffer[0] != '\0' ? transfer->errorBuffer : curl_easy_strerror(code);
    }
    response.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - transfer->started);
    Completion completion = std::move(transfer->completion);
    Response delivered = std::move(response);
    transfer.reset();  // the handle goes before the callback, which may send new requests
    if (completion) {
        completion(std::move(delivered));
    }
}

void CurlClient::Poll() {
    auto* multi = static_cast<CURLM*>(multi_);
    // Refusals first: they were "finished" when sent. Only those refused before this poll complete in it, so
    // a completion that keeps sending refused requests cannot hold the frame.
    delivering_.swap(refused_);
    for (auto& [id, transfer] : delivering_) {
        if (!transfer) {
            continue;  // cancelled by an earlier completion
        }
        transfer->response.error = TransportError::Other;
        transfer->response.errorText = transfer->refusal;
        Completion completion = std::move(transfer->completion);
        Response delivered = std::move(transfer->response);
        transfer.reset();
        if (completion) {
            completion(std::move(delivered));
        }
    }
    delivering_.clear();
    if (transfers_.empty()) {
        return;
    }
    int running = 0;
    curl_multi_perform(multi, &running);
    int queued = 0;
    // Messages come in the order the transfers finished. Each is copied out before its handle is removed
    // (which invalidates it); a completion that cancels another finished request also drops its message.
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        CURL* easy = message->easy_handle;
        const int result = message->data.result;
        // Found by handle, not through a stored pointer: a message can then never reach a freed transfer.
        auto it = std::find_if(transfers_.begin(), transfers_.end(),
                               [easy](const auto& entry) { return entry.second->easy == easy; });
        if (it == transfers_.end()) {
            continue;
        }
        std::unique_ptr<Transfer> transfer = std::move(it->second);
        transfers_.erase(it);
        curl_multi_remove_handle(multi, easy);
        Finish(std::move(transfer), result);
    }
}

bool CurlClient::WaitAll(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Poll();
        if (Pending() == 0) {
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        int ready = 0;
        curl_multi_poll(static_cast<CURLM*>(multi_), nullptr, 0,
                        static_cast<int>(std::min<long long>(left.count(), 50)), &ready);
    }
}

}  // namespace Orvanta::Platform::Http
