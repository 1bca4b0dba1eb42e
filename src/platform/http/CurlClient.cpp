#include "platform/http/CurlClient.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdint>
#include <mutex>

#include "json/Log.h"
#include "platform/AtomicFile.h"

namespace Orvanta::Platform::Http {

struct CurlClient::Transfer {
    RequestId id = 0;
    Request request;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    Response response;
    std::chrono::steady_clock::time_point started;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string refusal;  // set when the request never reached curl
    bool bodyStarted = false;
    TemporaryFile file;  // the body of a download while it arrives

    void ReleaseHandle() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
            easy = nullptr;
        }
        curl_slist_free_all(headerList);
        headerList = nullptr;
    }
    ~Transfer() {
        ReleaseHandle();
        if (!response.bodyFile.empty()) {
            ::unlink(response.bodyFile.c_str());  // finished, then cancelled before it was delivered
        }
    }
};

size_t CurlClient::OnBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::string_view bytes(data, size * count);
    if (!transfer->request.bodyFileFor.empty()) {
        FileStatus status;
        if (!transfer->file.IsOpen()) {
            status = transfer->file.Create(transfer->request.bodyFileFor);
        }
        if (status) {
            status = transfer->file.Append(bytes);
        }
        if (!status) {
            transfer->response.fileError = std::move(status);
            return 0;  // ends the transfer with a write error
        }
        return bytes.size();
    }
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
    body.append(bytes);
    return bytes.size();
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
    network_ = std::thread([this] { Run(); });
}

CurlClient::~CurlClient() {
    {
        std::lock_guard lock(queues_.mutex);
        queues_.stop = true;
    }
    Wake();
    network_.join();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void CurlClient::Wake() {
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

RequestId CurlClient::Send(Request request, Completion completion) {
    auto transfer = std::make_unique<Transfer>();
    const RequestId id = nextId_++;
    transfer->id = id;
    transfer->request = std::move(request);
    transfer->started = std::chrono::steady_clock::now();
    transfer->response.id = id;
    for (const auto& header : transfer->request.headers) {
        if (!IsValidHeader(header)) {
            transfer->refusal = "invalid request header \"" + header.name + "\"";
            break;
        }
    }
    const bool refused = !transfer->refusal.empty();
    completions_.emplace(id, Waiting{std::move(completion), !refused});
    if (refused) {
        refused_.push_back(std::move(transfer));
        return id;
    }
    ++onNetwork_;
    {
        std::lock_guard lock(queues_.mutex);
        queues_.toStart.push_back(std::move(transfer));
    }
    Wake();
    return id;
}

bool CurlClient::Start(Transfer& transfer) {
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        transfer.response.error = TransportError::Other;
        transfer.response.errorText = "cannot create a transfer";
        return false;
    }
    transfer.easy = easy;
    const Request& r = transfer.request;

    curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, options_.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(options_.maxRedirects));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<void*>(&transfer));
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
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer.response);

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
    transfer.headerList = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

    if (CURLMcode rc = curl_multi_add_handle(static_cast<CURLM*>(multi_), easy); rc != CURLM_OK) {
        transfer.response.error = TransportError::Other;
        transfer.response.errorText = curl_multi_strerror(rc);
        transfer.ReleaseHandle();
        return false;
    }
    return true;
}

void CurlClient::Conclude(Transfer& transfer, int curlCode) {
    Response& response = transfer.response;
    auto code = static_cast<CURLcode>(curlCode);
    if (code == CURLE_OK && !transfer.request.bodyFileFor.empty()) {
        // An empty body still gives a file; a failed close fails the download.
        FileStatus status;
        if (!transfer.file.IsOpen()) {
            status = transfer.file.Create(transfer.request.bodyFileFor);
        }
        if (status) {
            status = transfer.file.Close();
        }
        if (status) {
            response.bodyFile = transfer.file.Release();
        } else {
            response.fileError = std::move(status);
            code = CURLE_WRITE_ERROR;
        }
    }
    response.error = Classify(code);
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        response.status = static_cast<int>(status);
    } else {
        transfer.file = TemporaryFile();  // what arrived of a failed download goes
        response.status = 0;
        response.errorText = !response.fileError.Ok()          ? response.fileError.message
                             : transfer.errorBuffer[0] != '\0' ? std::string(transfer.errorBuffer)
                                                               : std::string(curl_easy_strerror(code));
    }
    response.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - transfer.started);
    transfer.ReleaseHandle();
}

void CurlClient::Run() {
    auto* multi = static_cast<CURLM*>(multi_);
    std::map<RequestId, TransferPtr> running;
    std::vector<TransferPtr> starting;
    std::vector<RequestId> cancelling;
    std::vector<TransferPtr> done;
    std::vector<TransferPtr> dropped;
    for (;;) {
        {
            std::lock_guard lock(queues_.mutex);
            if (queues_.stop) {
                break;
            }
            starting.swap(queues_.toStart);
            cancelling.swap(queues_.toCancel);
        }
        for (TransferPtr& transfer : starting) {
            if (Start(*transfer)) {
                const RequestId id = transfer->id;
                running.emplace(id, std::move(transfer));
            } else {
                transfer->response.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - transfer->started);
                done.push_back(std::move(transfer));
            }
        }
        starting.clear();

        // Cancels after starts: a request cancelled right after it was sent is then found running.
        for (RequestId id : cancelling) {
            // Not found: it finished and was handed over, or dropped, before its cancel came.
            if (auto it = running.find(id); it != running.end()) {
                curl_multi_remove_handle(multi, it->second->easy);
                running.erase(it);
            } else {
                std::erase_if(done, [id](const TransferPtr& transfer) { return transfer->id == id; });
            }
        }
        cancelling.clear();
        if (!running.empty()) {
            int stillRunning = 0;
            curl_multi_perform(multi, &stillRunning);
            int queued = 0;
            // Messages come in the order the transfers finished.
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                CURL* easy = message->easy_handle;
                const CURLcode result = message->data.result;  // the message goes stale once removed
                char* owner = nullptr;
                curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
                const auto* known = static_cast<const Transfer*>(static_cast<void*>(owner));
                auto it = known != nullptr ? running.find(known->id) : running.end();
                curl_multi_remove_handle(multi, easy);
                if (it == running.end()) {
                    continue;
                }
                TransferPtr transfer = std::move(it->second);
                running.erase(it);
                Conclude(*transfer, static_cast<int>(result));
                done.push_back(std::move(transfer));
            }
        }
        if (!done.empty()) {
            {
                std::lock_guard lock(queues_.mutex);
                for (TransferPtr& transfer : done) {
                    // Cancelled while it finished: its cancel is still waiting to be taken.
                    auto cancel = std::find(queues_.toCancel.begin(), queues_.toCancel.end(), transfer->id);
                    if (cancel != queues_.toCancel.end()) {
                        queues_.toCancel.erase(cancel);
                        dropped.push_back(std::move(transfer));
                    } else {
                        queues_.finished.push_back(std::move(transfer));
                    }
                }
            }
            queues_.finishedOne.notify_all();
            done.clear();
            dropped.clear();  // files and handles released outside the lock
        }
        // Until a connection has something to do, a timer of curl's is due, or the owner sends, cancels
        // or stops (curl_multi_wakeup).
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (auto& [id, transfer] : running) {
        curl_multi_remove_handle(multi, transfer->easy);
    }
}

bool CurlClient::Cancel(RequestId id) {
    auto it = completions_.find(id);
    if (it == completions_.end()) {
        return false;
    }
    const bool onNetwork = it->second.onNetwork;
    completions_.erase(it);
    if (!onNetwork) {
        std::erase_if(refused_, [id](const TransferPtr& transfer) { return transfer->id == id; });
        return true;
    }
    --onNetwork_;
    TransferPtr taken;  // released outside the lock
    {
        std::lock_guard lock(queues_.mutex);
        auto matches = [id](const TransferPtr& transfer) { return transfer->id == id; };
        if (auto start = std::find_if(queues_.toStart.begin(), queues_.toStart.end(), matches);
            start != queues_.toStart.end()) {
            taken = std::move(*start);
            queues_.toStart.erase(start);
        } else if (auto done = std::find_if(queues_.finished.begin(), queues_.finished.end(), matches);
                   done != queues_.finished.end()) {
            taken = std::move(*done);
            queues_.finished.erase(done);
        } else {
            // On the network thread, or in the list the current Poll is completing (then it is simply
            // not found there and the cancel is dropped).
            queues_.toCancel.push_back(id);
        }
    }
    if (!taken) {
        Wake();
    }
    return true;
}

void CurlClient::Deliver(TransferPtr transfer) {
    auto it = completions_.find(transfer->id);
    if (it == completions_.end()) {
        return;
    }
    Completion completion = std::move(it->second.completion);
    if (it->second.onNetwork) {
        --onNetwork_;
    }
    completions_.erase(it);
    Response delivered = std::move(transfer->response);
    transfer->response.bodyFile.clear();  // the completion's now
    transfer.reset();
    if (completion) {
        completion(std::move(delivered));
    }
}

void CurlClient::Poll() {
    // Refusals first: they were "finished" when sent. Only those refused before this poll complete in it, so
    // a completion that keeps sending refused requests cannot hold the frame.
    if (!refused_.empty()) {
        std::vector<TransferPtr> refused;
        refused.swap(refused_);
        for (TransferPtr& transfer : refused) {
            transfer->response.error = TransportError::Other;
            transfer->response.errorText = transfer->refusal;
            Deliver(std::move(transfer));
        }
    }
    if (onNetwork_ == 0) {
        return;
    }
    // Every exchange that finished before this point completes now, in the order they finished; those a
    // completion starts wait for the next poll. A completion that cancels another finished request takes
    // it off the waiting list, and it is skipped.
    // A vector without room swapped in: a frame with nothing finished allocates nothing.
    std::vector<TransferPtr> finished;
    {
        std::lock_guard lock(queues_.mutex);
        finished.swap(queues_.finished);
    }
    for (TransferPtr& transfer : finished) {
        Deliver(std::move(transfer));
    }
}

template <typename Done>
void CurlClient::WaitFor(std::chrono::steady_clock::time_point deadline, Done done) {
    std::unique_lock lock(queues_.mutex);
    queues_.finishedOne.wait_until(lock, deadline, done);
}

void CurlClient::DriveFrameWait(std::chrono::steady_clock::time_point deadline) {
    // Ends once every request sent has its answer waiting (refused ones have theirs at once); never while
    // nothing is pending or anything is still on its way.
    WaitFor(deadline, [this] {
        return (onNetwork_ > 0 || !refused_.empty()) && queues_.finished.size() == onNetwork_;
    });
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
        WaitFor(deadline, [this] { return !queues_.finished.empty() || !refused_.empty(); });
    }
}

}  // namespace Orvanta::Platform::Http
