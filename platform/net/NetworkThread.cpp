#include "platform/net/NetworkThread.h"

#include "platform/core/RunLoop.h"
#include "platform/net/URLError.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform {

using SteadyClock = std::chrono::steady_clock;

struct NetworkThread::Transfer::State {
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    ResponseHead head;
    bool hasLocation = false;
    bool isRedirect = false;
    bool plain = true;
    // Set once the final header block is in; `head` is handed over (moved
    // out) with the first batch, or with the redirect.
    bool responseSeen = false;
    bool responsePending = false;
    std::string data;
    size_t bodyBytes = 0;
    bool tooLarge = false;
    // Requests sent, counting libcurl's own resends after a reused
    // connection broke before any answer.
    int attempts = 0;
    bool resendRefused = false;
    SteadyClock::time_point lastActivity;
    std::weak_ptr<Transfer> self;
};

namespace {
// Body bytes handed over in one batch at most, so that a fast sender cannot
// pile up megabytes between two turns of the main loop.
constexpr size_t batchLimit = 256 * 1024;
}

NetworkThread::Transfer::Transfer() = default;

NetworkThread::Transfer::~Transfer()
{
    if (state && state->headerList)
        curl_slist_free_all(state->headerList);
}

namespace {

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Whether a header line names the field `name`.
bool hasFieldName(std::string_view line, std::string_view name)
{
    return line.size() > name.size() && line[name.size()] == ':' && HTTPHeaders::namesEqual(line.substr(0, name.size()), name);
}

URLError::Code errorCodeFor(CURLcode code, long osErrno)
{
    switch (code) {
    // Schemes are checked before a transfer starts, so libcurl says this only
    // of a reply that is not HTTP (an "HTTP/0.9" answer).
    case CURLE_UNSUPPORTED_PROTOCOL: return URLError::BadServerResponse;
    case CURLE_URL_MALFORMAT: return URLError::BadURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return URLError::CannotFindHost;
    case CURLE_COULDNT_CONNECT:
        if (osErrno == ENETUNREACH || osErrno == ENETDOWN)
            return URLError::NotConnectedToInternet;
        return URLError::CannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT: return URLError::TimedOut;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return URLError::NetworkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP3: return URLError::BadServerResponse;
    case CURLE_TOO_MANY_REDIRECTS: return URLError::HTTPTooManyRedirects;
    case CURLE_FILESIZE_EXCEEDED: return URLError::DataLengthExceedsMaximum;
    case CURLE_BAD_CONTENT_ENCODING: return URLError::CannotDecodeContentData;
    case CURLE_LOGIN_DENIED: return URLError::UserAuthenticationRequired;
    case CURLE_ABORTED_BY_CALLBACK: return URLError::Cancelled;
    case CURLE_PEER_FAILED_VERIFICATION: return URLError::ServerCertificateUntrusted;
    case CURLE_SSL_CERTPROBLEM: return URLError::ClientCertificateRejected;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED: return URLError::SecureConnectionFailed;
    default: return URLError::Unknown;
    }
}

}  // namespace

NetworkThread& NetworkThread::shared()
{
    // Leaked on purpose, so that a late caller finds a stopped thread rather
    // than freed memory. The thread itself is joined before the process
    // ends: nothing it reads may be destroyed under it.
    static NetworkThread* thread = [] {
        auto* created = new NetworkThread;
        std::atexit([] { NetworkThread::shared().stop(); });
        return created;
    }();
    return *thread;
}

NetworkThread::NetworkThread()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    // By default libcurl keeps four idle connections per transfer in flight,
    // so a dip between two bursts would close connections the next burst needs.
    curl_multi_setopt(static_cast<CURLM*>(multi_), CURLMOPT_MAXCONNECTS, 64L);
    thread_ = std::thread([this] { run(); });
}

void NetworkThread::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    std::lock_guard lock(joinMutex_);
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id())
        return;
    stopping_.store(true);
    // The multi handle outlives the thread, so the wake-up is always safe.
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    thread_.join();
}

void NetworkThread::start(std::shared_ptr<Transfer> transfer)
{
    {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return;
        toStart_.push_back(std::move(transfer));
        hasRequests_.store(true, std::memory_order_release);
    }
    wakeUpIfSleeping();
}

void NetworkThread::cancel(std::shared_ptr<Transfer> transfer)
{
    {
        std::lock_guard lock(mutex_);
        toCancel_.push_back(std::move(transfer));
        hasRequests_.store(true, std::memory_order_release);
    }
    wakeUpIfSleeping();
}

size_t NetworkThread::onHeader(char* buffer, size_t size, size_t count, void* context)
{
    auto& transfer = *static_cast<Transfer*>(context);
    auto& state = *transfer.state;
    state.lastActivity = SteadyClock::now();
    std::string_view line(buffer, size * count);
    if (line.starts_with("HTTP/")) {
        // A new header block: an interim 1xx answer is followed by the real one.
        state.head = {};
        state.hasLocation = false;
        if (auto space = line.find(' '); space != std::string_view::npos && line.size() >= space + 4)
            std::from_chars(line.data() + space + 1, line.data() + space + 4, state.head.status);
        return line.size();
    }
    if (HTTPHeaders::trimmed(line).empty()) {
        if (state.head.status >= 100 && state.head.status < 200)
            return line.size();
        state.isRedirect = isRedirectStatus(state.head.status) && state.hasLocation;
        state.responsePending = !state.isRedirect;
        state.responseSeen = true;
        return line.size();
    }
    // Only what this thread acts on is looked at here: where a redirect goes
    // and whether the body may be too large.
    if (hasFieldName(line, "location")) {
        state.hasLocation = true;
    } else if (hasFieldName(line, "content-length")) {
        auto value = HTTPHeaders::trimmed(line.substr(line.find(':') + 1));
        uint64_t length = 0;
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
        if (error == std::errc() && end == value.data() + value.size() && length > transfer.maximumBodySize) {
            state.tooLarge = true;
            return 0;
        }
    }
    state.head.fields.append(line);
    return line.size();
}

int NetworkThread::onRequestReady(void* context, char*, char*, int, int)
{
    // libcurl sends a request again when a reused connection breaks before
    // any answer, up to five times, each time on another pooled connection:
    // a server that resets every connection would get it six times. A
    // connection the server closed as it was reused is the usual case, so
    // a request that is safe to repeat gets one more try; any other (a
    // posted click) may already have been acted on and is not sent twice.
    auto& transfer = *static_cast<Transfer*>(context);
    auto& state = *transfer.state;
    int allowed = state.plain ? 2 : 1;
    if (++state.attempts > allowed) {
        state.resendRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

size_t NetworkThread::onBody(char* buffer, size_t size, size_t count, void* context)
{
    auto& transfer = *static_cast<Transfer*>(context);
    auto& state = *transfer.state;
    state.lastActivity = SteadyClock::now();
    size_t bytes = size * count;
    state.bodyBytes += bytes;
    if (state.bodyBytes > transfer.maximumBodySize) {
        state.tooLarge = true;
        return 0;
    }
    state.data.append(buffer, bytes);
    if (state.data.size() >= batchLimit && !state.isRedirect)
        NetworkThread::shared().flush(transfer);
    return bytes;
}

void NetworkThread::post(const std::shared_ptr<Transfer>& transfer, Batch batch)
{
    outgoing_.emplace_back(transfer, std::move(batch));
}

bool NetworkThread::sendOutgoing()
{
    if (outgoing_.empty())
        return false;
    RunLoop::main().post([batches = std::move(outgoing_)]() mutable {
        for (auto& [transfer, batch] : batches)
            transfer->deliver(std::move(batch));
    });
    outgoing_ = {};
    return true;
}

void NetworkThread::wakeUpIfSleeping()
{
    // The first request after the thread went to sleep wakes it; the ones
    // that follow before it is up are taken in the same pass.
    if (sleeping_.load() && !wakeUpSent_.exchange(true))
        curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

namespace {

using CurlCallback = size_t (*)(char*, size_t, size_t, void*);
using CurlRequestReadyCallback = int (*)(void*, char*, char*, int, int);

// Options that stay the same for every transfer; set once per handle.
void setConstantOptions(CURL* easy, CurlCallback onHeader, CurlCallback onBody, CurlRequestReadyCallback onRequestReady)
{
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, onRequestReady);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
}

bool isPlainRequest(const NetworkThread::Transfer& transfer)
{
    return !transfer.body && (transfer.method == "GET" || transfer.method == "HEAD");
}

}  // namespace

NetworkThread::IdleHandle NetworkThread::takeHandle()
{
    if (idleHandles_.empty()) {
        CURL* easy = curl_easy_init();
        setConstantOptions(easy, &NetworkThread::onHeader, &NetworkThread::onBody, &NetworkThread::onRequestReady);
        return {easy, false};
    }
    auto idle = idleHandles_.back();
    idleHandles_.pop_back();
    return idle;
}

void NetworkThread::addToMulti(const std::shared_ptr<Transfer>& transfer)
{
    auto state = std::make_unique<Transfer::State>();
    auto [handle, needsReset] = takeHandle();
    CURL* easy = static_cast<CURL*>(handle);
    bool plain = isPlainRequest(*transfer);
    if (needsReset || !plain) {
        // A method or body from an earlier request must not leak into this one.
        curl_easy_reset(easy);
        setConstantOptions(easy, &NetworkThread::onHeader, &NetworkThread::onBody, &NetworkThread::onRequestReady);
    }
    state->easy = easy;
    state->plain = plain;
    state->lastActivity = SteadyClock::now();
    state->self = transfer;

    curl_easy_setopt(easy, CURLOPT_URL, transfer->wireURL.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(easy, CURLOPT_PROXY, transfer->proxy ? transfer->proxy->c_str() : "");
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    auto timeoutMilliseconds = static_cast<long>(std::max(1.0, transfer->timeoutInterval * 1000.0));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMilliseconds);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer->maximumBodySize));

    if (transfer->method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (transfer->method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (transfer->method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, transfer->method.c_str());
        else
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
    }
    // A POST always sends its body from memory, an empty one when it has
    // none: without it libcurl would read the body from standard input.
    bool sendsBody = transfer->body || transfer->method == "POST";
    if (sendsBody) {
        static const char empty[] = "";
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->body ? transfer->body->size() : 0));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->body ? transfer->body->data() : empty);
    }

    curl_slist* list = nullptr;
    for (const auto& [name, value] : transfer->headers.fields())
        list = curl_slist_append(list, (name + ": " + value).c_str());
    if (sendsBody) {
        // libcurl would otherwise add these on its own for a body.
        if (!transfer->headers.contains("Content-Type"))
            list = curl_slist_append(list, "Content-Type:");
        list = curl_slist_append(list, "Expect:");
    }
    state->headerList = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

    transfer->state = std::move(state);
    curl_multi_add_handle(static_cast<CURLM*>(multi_), easy);
    active_.push_back(transfer);
}

void NetworkThread::removeFromMulti(Transfer& transfer)
{
    auto& state = *transfer.state;
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), state.easy);
    if (idleHandles_.size() < maximumIdleHandles)
        idleHandles_.push_back({state.easy, !state.plain});
    else
        curl_easy_cleanup(state.easy);
    state.easy = nullptr;
    std::erase_if(active_, [&](const auto& candidate) { return candidate.get() == &transfer; });
}

void NetworkThread::takeRequests()
{
    std::vector<std::shared_ptr<Transfer>> starting;
    std::vector<std::shared_ptr<Transfer>> cancelling;
    {
        std::lock_guard lock(mutex_);
        starting.swap(toStart_);
        cancelling.swap(toCancel_);
        hasRequests_.store(false, std::memory_order_relaxed);
    }
    for (auto& transfer : starting) {
        bool cancelledAlready = std::any_of(cancelling.begin(), cancelling.end(), [&](const auto& c) { return c == transfer; });
        if (!cancelledAlready)
            addToMulti(transfer);
    }
    for (auto& transfer : cancelling) {
        if (transfer->state && transfer->state->easy)
            removeFromMulti(*transfer);
    }
}

void NetworkThread::flush(Transfer& transfer)
{
    auto& state = *transfer.state;
    if (state.isRedirect || (!state.responsePending && state.data.empty()))
        return;
    Batch batch;
    if (state.responsePending) {
        batch.head = std::move(state.head);
        state.responsePending = false;
    }
    batch.data.swap(state.data);
    post(state.self.lock(), std::move(batch));
}

void NetworkThread::complete(Transfer& transfer, int curlCode)
{
    auto& state = *transfer.state;
    auto self = state.self.lock();
    auto code = static_cast<CURLcode>(curlCode);
    long osErrno = 0;
    if (code != CURLE_OK)
        curl_easy_getinfo(state.easy, CURLINFO_OS_ERRNO, &osErrno);
    removeFromMulti(transfer);

    Batch batch;
    if (state.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        batch.end = Batch::End::Failed;
        batch.error = URLError::make(URLError::DataLengthExceedsMaximum);
    } else if (state.resendRefused) {
        batch.end = Batch::End::Failed;
        batch.error = URLError::make(URLError::NetworkConnectionLost);
    } else if (code != CURLE_OK) {
        batch.end = Batch::End::Failed;
        batch.error = URLError::make(errorCodeFor(code, osErrno));
    } else if (!state.responseSeen) {
        batch.end = Batch::End::Failed;
        batch.error = URLError::make(URLError::BadServerResponse);
    } else if (state.isRedirect) {
        batch.end = Batch::End::Redirected;
        batch.head = std::move(state.head);
        batch.data.swap(state.data);
    } else {
        batch.end = Batch::End::Finished;
    }
    if (batch.end != Batch::End::Redirected) {
        if (state.responsePending)
            batch.head = std::move(state.head);
        // What arrived before a failure is still handed over, as it came.
        batch.data.swap(state.data);
    }
    post(self, std::move(batch));
}

void NetworkThread::expireIdleTransfers()
{
    auto now = SteadyClock::now();
    std::vector<std::shared_ptr<Transfer>> expired;
    for (const auto& transfer : active_) {
        auto idle = std::chrono::duration<double>(now - transfer->state->lastActivity).count();
        if (idle >= transfer->timeoutInterval)
            expired.push_back(transfer);
    }
    for (const auto& transfer : expired) {
        removeFromMulti(*transfer);
        Batch batch;
        batch.end = Batch::End::Failed;
        batch.error = URLError::make(URLError::TimedOut);
        post(transfer, std::move(batch));
    }
}

int NetworkThread::pollTimeoutMilliseconds() const
{
    double wait = 1.0;
    auto now = SteadyClock::now();
    for (const auto& transfer : active_) {
        double idle = std::chrono::duration<double>(now - transfer->state->lastActivity).count();
        wait = std::min(wait, std::max(0.0, transfer->timeoutInterval - idle));
    }
    return static_cast<int>(wait * 1000.0) + 1;
}

void NetworkThread::abandonTransfers()
{
    {
        std::lock_guard lock(mutex_);
        toStart_.clear();
        toCancel_.clear();
    }
    // Removing a transfer closes its connection, so a peer still sending
    // learns at once that nobody reads.
    while (!active_.empty())
        removeFromMulti(*active_.back());
    outgoing_.clear();
}

void NetworkThread::run()
{
    auto* multi = static_cast<CURLM*>(multi_);
    while (!stopping_.load()) {
        takeRequests();
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            complete(*transfer, message->data.result);
        }
        for (size_t i = 0; i < active_.size(); ++i)
            flush(*active_[i]);
        expireIdleTransfers();
        bool handedOver = sendOutgoing();
        // With nothing left in flight, the main thread's answer to what was
        // just handed over is often the next request. Not adaptive: the main
        // thread answers quickly only while this thread answers quickly too,
        // so two adaptive spins could settle on both sleeping.
        if (handedOver && active_.empty() && AdaptiveSpin::spin(hasRequests_))
            continue;
        // Announce the sleep before the last look at the queues: a request
        // queued after that look sees the flag and wakes the poll.
        sleeping_.store(true);
        bool work;
        {
            std::lock_guard lock(mutex_);
            work = !toStart_.empty() || !toCancel_.empty();
        }
        if (!work)
            curl_multi_poll(multi, nullptr, 0, pollTimeoutMilliseconds(), nullptr);
        sleeping_.store(false);
        wakeUpSent_.store(false);
    }
    abandonTransfers();
}

}  // namespace platform
