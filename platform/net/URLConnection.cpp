/*
 * Runs one load as a small state machine: Idle, then Loading, then Finished, Failed or Cancelled.
 * Each hop builds a network-thread transfer from the current request, and the batches it posts
 * back return through a hop-tagged callback to receive(), which hands responses and data to the
 * delegate. A redirect ends the hop and, unless the delegate declines, starts another hop with the
 * rewritten request. The connection references itself while loading, and end() drops that
 * reference, updates the loading count and stops any transfer still running.
 */
#include "platform/net/URLConnection.h"

#include "platform/core/RunLoop.h"
#include "platform/net/SandboxMode.h"
#include "platform/net/URLError.h"

namespace platform {

LiveObjectCounter URLConnection::liveCounter("connections");

std::shared_ptr<URLConnection> URLConnection::create(
    URLRequest request, std::weak_ptr<URLConnectionDelegate> delegate, bool startImmediately)
{
    // Built with new because the constructor is private, which std::make_shared cannot reach.
    std::shared_ptr<URLConnection> connection(new URLConnection(std::move(request), std::move(delegate)));
    if (startImmediately)
        connection->start();
    return connection;
}

URLConnection::URLConnection(URLRequest request, std::weak_ptr<URLConnectionDelegate> delegate)
    : originalRequest_(request)
    , currentRequest_(std::move(request))
    , delegate_(std::move(delegate))
{
}

// A connection destroyed mid-hop stops its transfer so the network thread drops the work.
URLConnection::~URLConnection()
{
    if (transfer_)
        NetworkThread::shared().cancel(transfer_);
}

namespace {

size_t& loadingConnections()
{
    // Touched only on the main run loop, so a plain counter suffices.
    static size_t count = 0;
    return count;
}

}  // namespace

size_t URLConnection::loadingCount()
{
    return loadingConnections();
}

void URLConnection::start()
{
    // Only an idle connection starts; a second start() is ignored.
    if (state_ != State::Idle)
        return;
    state_ = State::Loading;
    ++loadingConnections();
    // Keeps the connection alive while loading even after the caller drops its pointer.
    selfWhileLoading_ = shared_from_this();
    startHop();
}

void URLConnection::cancel()
{
    // Cancelling an idle connection only marks it Cancelled; it never counted as loading.
    if (state_ != State::Loading && state_ != State::Idle)
        return;
    end(State::Cancelled);
}

void URLConnection::end(State state)
{
    // The count falls only when leaving Loading, matching the one increment in start().
    if (state_ == State::Loading)
        --loadingConnections();
    state_ = state;
    if (transfer_) {
        // A transfer that ended on its own is already out of the network
        // thread's hands; cancelling it again there is harmless.
        if (state == State::Cancelled)
            NetworkThread::shared().cancel(transfer_);
        transfer_.reset();
    }
    // end() is often reached from inside this object's own methods, so the last self-reference
    // goes to the run loop instead of being released here.
    if (selfWhileLoading_)
        RunLoop::main().keepAliveUntilEndOfTurn(std::move(selfWhileLoading_));
}

void URLConnection::failSoon(Error error)
{
    // Failures found before anything was sent still arrive asynchronously,
    // like every other outcome.
    RunLoop::main().post([self = shared_from_this(), hop = hop_, error = std::move(error)] {
        // The captured hop discards a failure meant for a hop that a redirect or a cancel has
        // already replaced.
        if (self->state_ == State::Loading && self->hop_ == hop)
            self->fail(error);
    });
}

void URLConnection::startHop()
{
    // Bumped first so the failure closures and the deliver callback capture this hop's number.
    ++hop_;
    const auto& url = currentRequest_.url();
    if (!url)
        return failSoon(URLError::make(URLError::BadURL));
    if (!url->isHTTP())
        return failSoon(URLError::make(URLError::UnsupportedURL));
    if (url->host().empty())
        return failSoon(URLError::make(URLError::BadURL));

    auto transfer = std::make_shared<NetworkThread::Transfer>();
    transfer->proxy = SandboxMode::proxyFor(*url);
    // The sandbox speaks plain HTTP for every host it stands in for.
    transfer->wireURL = transfer->proxy ? url->withScheme("http").absoluteString() : url->absoluteString();
    // A fragment never goes on the wire; it is the first '#', as any '#' in
    // the other parts is escaped.
    if (auto hash = transfer->wireURL.find('#'); hash != std::string::npos)
        transfer->wireURL.resize(hash);
    transfer->method = currentRequest_.httpMethod();
    transfer->headers = currentRequest_.headersToSend();
    transfer->body = currentRequest_.httpBody();
    transfer->timeoutInterval = currentRequest_.timeoutInterval();
    transfer->maximumBodySize = currentRequest_.maximumBodySize();
    // A weak reference lets the transfer outlive a destroyed connection harmlessly, and the hop
    // lets receive() drop batches from earlier hops.
    transfer->deliver = [weakSelf = weak_from_this(), hop = hop_](NetworkThread::Batch batch) {
        if (auto self = weakSelf.lock())
            self->receive(hop, std::move(batch));
    };
    // Kept so that cancel(), end() and the destructor can stop this transfer.
    transfer_ = transfer;
    NetworkThread::shared().start(std::move(transfer));
}

void URLConnection::receive(uint64_t hop, NetworkThread::Batch batch)
{
    // Batches from a superseded hop, or arriving after the connection ended, are dropped.
    if (state_ != State::Loading || hop != hop_)
        return;
    // A delegate call may end the connection and release its self-reference; this keeps it alive
    // until receive() returns.
    auto protect = shared_from_this();
    std::optional<URLResponse> response;
    if (batch.head)
        response = URLResponse(*currentRequest_.url(), batch.head->status, HTTPHeaders::parse(batch.head->fields));
    switch (batch.end) {
    case NetworkThread::Batch::End::Redirected:
        return followRedirect(std::move(*response), std::move(batch.data));
    case NetworkThread::Batch::End::Failed:
        // Data received before the failure is delivered first; the failure follows only if the
        // delegate has not already ended the connection.
        deliver(std::move(response), std::move(batch.data), false);
        if (state_ == State::Loading)
            fail(*batch.error);
        return;
    case NetworkThread::Batch::End::Finished:
    case NetworkThread::Batch::End::None:
        // A batch without an end carries partial progress, and the connection stays Loading.
        return deliver(std::move(response), std::move(batch.data), batch.end == NetworkThread::Batch::End::Finished);
    }
}

void URLConnection::deliver(std::optional<URLResponse> response, std::string data, bool finished)
{
    auto delegate = delegate_.lock();
    // With the delegate gone, the transfer is cancelled rather than left consuming the network.
    if (!delegate) {
        // Nobody is listening any more: stop spending the network on it.
        end(State::Cancelled);
        return;
    }
    if (response) {
        delegate->didReceiveResponse(*this, *response);
        // The delegate may cancel from inside any callback, so each step rechecks the state before
        // going on.
        if (state_ != State::Loading)
            return;
    }
    if (!data.empty()) {
        delegate->didReceiveData(*this, data);
        if (state_ != State::Loading)
            return;
    }
    if (finished) {
        // The state is set before the delegate hears of it, so the delegate sees Finished and a
        // loading count already lowered.
        end(State::Finished);
        delegate->didFinishLoading(*this);
    }
}

void URLConnection::fail(const Error& error)
{
    end(State::Failed);
    if (auto delegate = delegate_.lock())
        delegate->didFailWithError(*this, error);
}

void URLConnection::followRedirect(URLResponse response, std::string body)
{
    // The hop's transfer has already ended on its own, so it is only released here.
    transfer_.reset();
    auto target = currentRequest_.url()->resolve(response.valueForHTTPHeaderField("Location").value_or(""));
    if (!target) {
        // A Location that names nowhere: the redirect is the answer.
        return deliver(std::move(response), std::move(body), true);
    }
    // Counts hops followed: the sixteenth redirect is still followed, and the seventeenth fails.
    if (++redirects_ > maximumRedirects)
        return fail(URLError::make(URLError::HTTPTooManyRedirects));

    URLRequest next = currentRequest_;
    next.setURL(*target);
    int status = response.statusCode();
    const auto& method = currentRequest_.httpMethod();
    // A 303 turns anything but HEAD into a bodiless GET; a 301 or 302 does so only for POST. For
    // example, PUT answered with 303 becomes GET, while PUT answered with 302 stays PUT with its
    // body.
    if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) {
        next.setHTTPMethod("GET");
        next.setHTTPBody(std::nullopt);
    }

    // Without a delegate, the redirect is followed unchanged.
    std::optional<URLRequest> answer = next;
    if (auto delegate = delegate_.lock()) {
        answer = delegate->willSendRequest(*this, std::move(next), response);
        if (state_ != State::Loading)
            return;
    }
    // A declined redirect makes the redirect response itself the final answer, body included.
    if (!answer)
        return deliver(std::move(response), std::move(body), true);
    // Only the current request moves on; originalRequest_ keeps the first one.
    currentRequest_ = std::move(*answer);
    startHop();
}

}  // namespace platform
