#include "platform/http/CurlClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <climits>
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
    bool bodyStarted = false;

    ~Transfer() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        curl_slist_free_all(headerList);
    }
};

size_t CurlClient::OnBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::string& body = transfer->response.body;
    if (!transfer->bodyStarted) {
        // The room for the whole body taken at once from its announced length, rather than grown and
        // copied piece by piece. Only a hint: a length larger than any download here reserves the cap.
        transfer->bodyStarted = true;
        constexpr curl_off_t MAX_RESERVED = curl_off_t{64} * 1024 * 1024;
        curl_off_t length = -1;
        curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > 0) {
            body.reserve(static_cast<size_t>(std::min(length, MAX_RESERVED)));
        }
    }
    body.append(data, size * count);
    return size * count;
}

namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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
    curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<void*>(transfer.get()));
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

    // Received in pieces of up to 128 KB rather than curl's 16 KB: a picture arrives in one or two reads
    // and one body callback instead of a dozen reads and wake-ups.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 128L * 1024);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlClient::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, static_cast<void*>(transfer.get()));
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
        std::erase_if(finished_, [id](const Finished& done) { return done.id == id; });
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
    Perform();
    // Every transfer that finished before this point completes now, in the order they finished; those a
    // completion starts wait for the next poll. A completion that cancels another finished request takes
    // it off the list.
    std::deque<Finished> finished;
    finished.swap(finished_);
    for (const Finished& done : finished) {
        auto it = transfers_.find(done.id);
        if (it == transfers_.end()) {
            continue;
        }
        std::unique_ptr<Transfer> transfer = std::move(it->second);
        transfers_.erase(it);
        curl_multi_remove_handle(multi, transfer->easy);
        Finish(std::move(transfer), done.curlCode);
    }
}

void CurlClient::Perform() {
    auto* multi = static_cast<CURLM*>(multi_);
    int running = 0;
    curl_multi_perform(multi, &running);
    int queued = 0;
    // Messages come in the order the transfers finished. The id is taken now, while the handle is
    // certainly that transfer's; the message itself goes stale once its handle is removed.
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        char* owner = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
        if (owner != nullptr) {
            const Transfer* transfer = static_cast<const Transfer*>(static_cast<void*>(owner));
            finished_.push_back({transfer->id, static_cast<int>(message->data.result)});
        }
    }
}

void CurlClient::Drive(std::chrono::steady_clock::time_point deadline, Until until) {
    auto* multi = static_cast<CURLM*>(multi_);
    for (;;) {
        if (until == Until::SomethingFinished && (!finished_.empty() || !refused_.empty())) {
            return;
        }
        // finished_ holds only transfers that are still in transfers_ (a cancel takes its entry off).
        if (until == Until::EverythingFinished && (!transfers_.empty() || !refused_.empty()) &&
            finished_.size() == transfers_.size()) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return;
        }
        // Rounded up: a wait that ends just short of the deadline would come straight back for the rest.
        // curl shortens it to its own next timer (a time-out, a connection to retry).
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        int ready = 0;
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min<long long>(left, INT_MAX)), &ready);
        if (!transfers_.empty()) {
            Perform();
        }
    }
}

void CurlClient::DriveUntil(std::chrono::steady_clock::time_point deadline) {
    Drive(deadline, Until::Deadline);
}

void CurlClient::DriveFrameWait(std::chrono::steady_clock::time_point deadline) {
    Drive(deadline, Until::EverythingFinished);
}

bool CurlClient::WaitAll(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Poll();
        if (Pending() == 0) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        Drive(deadline, Until::SomethingFinished);
    }
}

}  // namespace Orvanta::Platform::Http
