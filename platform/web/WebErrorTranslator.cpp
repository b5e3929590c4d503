/*
 * Maps an error reported by the web engine, named by its domain's text and a numeric code, onto
 * one URL loading error code. translate picks a per-domain function by comparing the domain
 * string, and each function switches on the code with a fallback of its own. When the engine gives
 * a message, it is kept as the error's text. No state is kept between calls.
 */
#include "platform/web/WebErrorTranslator.h"

#include "platform/net/URLError.h"

#include <gio/gio.h>
#include <string>

namespace platform {

namespace {

// The engine's own codes (its network and policy error enumerations).
enum EngineNetworkCode { NetworkFailed = 399, Transport = 300, UnknownProtocol = 301, NetworkCancelled = 302, FileDoesNotExist = 303 };
enum EnginePolicyCode { PolicyFailed = 199, CannotShowMimeType = 100, CannotShowURI = 101, InterruptedByPolicyChange = 102, RestrictedPort = 103 };
// The HTTP library's session errors.
enum SessionCode { Parsing = 0, Encoding = 1, TooManyRedirects = 2, TooManyRestarts = 3, RedirectNoLocation = 4, RedirectBadURI = 5 };

// Codes not listed, NetworkFailed among them, become Unknown; for example 300 (Transport) becomes
// CannotConnectToHost.
URLError::Code fromEngineNetwork(int code)
{
    switch (code) {
    case Transport: return URLError::CannotConnectToHost;
    case UnknownProtocol: return URLError::UnsupportedURL;
    case NetworkCancelled: return URLError::Cancelled;
    case FileDoesNotExist: return URLError::FileDoesNotExist;
    default: return URLError::Unknown;
    }
}

// CannotShowMimeType and PolicyFailed are not listed and fall through to Unknown.
URLError::Code fromEnginePolicy(int code)
{
    switch (code) {
    case CannotShowURI: return URLError::UnsupportedURL;
    // The view's own delegate stopped the navigation: nothing went wrong.
    case InterruptedByPolicyChange: return URLError::Cancelled;
    case RestrictedPort: return URLError::CannotConnectToHost;
    default: return URLError::Unknown;
    }
}

// Several I/O codes share one URL code: a refused connection, an unreachable host and a failed
// proxy all read as CannotConnectToHost, while an unreachable network reads as
// NotConnectedToInternet.
URLError::Code fromIO(int code)
{
    switch (code) {
    case G_IO_ERROR_CANCELLED: return URLError::Cancelled;
    case G_IO_ERROR_TIMED_OUT: return URLError::TimedOut;
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_PROXY_FAILED:
        return URLError::CannotConnectToHost;
    case G_IO_ERROR_NETWORK_UNREACHABLE: return URLError::NotConnectedToInternet;
    case G_IO_ERROR_CONNECTION_CLOSED:
    case G_IO_ERROR_PARTIAL_INPUT:
    case G_IO_ERROR_NOT_CONNECTED:
        return URLError::NetworkConnectionLost;
    case G_IO_ERROR_NOT_FOUND: return URLError::FileDoesNotExist;
    case G_IO_ERROR_IS_DIRECTORY: return URLError::FileIsDirectory;
    case G_IO_ERROR_MESSAGE_TOO_LARGE: return URLError::DataLengthExceedsMaximum;
    case G_IO_ERROR_INVALID_DATA: return URLError::BadServerResponse;
    case G_IO_ERROR_PROXY_NEED_AUTH: return URLError::UserAuthenticationRequired;
    default: return URLError::Unknown;
    }
}

// Only a temporary resolver failure reads as having no connection; every other resolver code
// becomes CannotFindHost.
URLError::Code fromResolver(int code)
{
    return code == G_RESOLVER_ERROR_TEMPORARY_FAILURE ? URLError::NotConnectedToInternet : URLError::CannotFindHost;
}

// Any TLS code other than a bad or a required certificate becomes SecureConnectionFailed, never
// Unknown.
URLError::Code fromTLS(int code)
{
    switch (code) {
    case G_TLS_ERROR_BAD_CERTIFICATE: return URLError::ServerCertificateUntrusted;
    case G_TLS_ERROR_CERTIFICATE_REQUIRED: return URLError::ClientCertificateRequired;
    default: return URLError::SecureConnectionFailed;
    }
}

// Hitting the redirect limit or the restart limit both read as too many redirects; a parse failure
// or a redirect without a usable target is a bad server response.
URLError::Code fromSession(int code)
{
    switch (code) {
    case Encoding: return URLError::CannotDecodeContentData;
    case TooManyRedirects:
    case TooManyRestarts:
        return URLError::HTTPTooManyRedirects;
    case Parsing:
    case RedirectNoLocation:
    case RedirectBadURI:
        return URLError::BadServerResponse;
    default: return URLError::Unknown;
    }
}

}  // namespace

Error WebErrorTranslator::translate(std::string_view domain, int code, std::string_view message)
{
    URLError::Code translated = URLError::Unknown;
    // A domain matching none of these leaves the code Unknown. The session domain is tested in
    // both its hyphenated and its underscored spelling.
    if (domain == "WebKitNetworkError")
        translated = fromEngineNetwork(code);
    else if (domain == "WebKitPolicyError")
        translated = fromEnginePolicy(code);
    else if (domain == "g-io-error-quark")
        translated = fromIO(code);
    else if (domain == "g-resolver-error-quark")
        translated = fromResolver(code);
    else if (domain == "g-tls-error-quark")
        translated = fromTLS(code);
    else if (domain == "soup-session-error-quark" || domain == "soup_session_error_quark")
        translated = fromSession(code);
    // With no message the error is built by URLError::make from the code alone; otherwise the
    // engine's text is copied into it.
    if (message.empty())
        return URLError::make(translated);
    return Error(URLError::domain, translated, std::string(message));
}

}  // namespace platform
