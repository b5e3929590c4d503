/*
 * Turns a URL error code into an Error of the URL error domain with a fixed human-readable
 * message. One switch maps each listed code to its text, and any other value keeps a generic
 * message, so every call returns an Error.
 */
#include "platform/net/URLError.h"

namespace platform {

Error URLError::make(Code code)
{
    // Serves Unknown and any integer cast to Code that matches no case, since the switch then
    // leaves it untouched.
    const char* message = "An unknown error occurred.";
    // Every enumerator has a case, so a compiler warning about unhandled values flags a newly
    // added code.
    switch (code) {
    case Unknown: break;
    case Cancelled: message = "cancelled"; break;
    case BadURL: message = "bad URL"; break;
    case TimedOut: message = "The request timed out."; break;
    case UnsupportedURL: message = "unsupported URL"; break;
    case CannotFindHost: message = "A server with the specified hostname could not be found."; break;
    case CannotConnectToHost: message = "Could not connect to the server."; break;
    case NetworkConnectionLost: message = "The network connection was lost."; break;
    case HTTPTooManyRedirects: message = "too many HTTP redirects"; break;
    case ResourceUnavailable: message = "The requested resource is unavailable."; break;
    case NotConnectedToInternet: message = "The Internet connection appears to be offline."; break;
    case BadServerResponse: message = "The server returned a response that could not be read."; break;
    case UserAuthenticationRequired: message = "The server requires authentication."; break;
    case CannotDecodeContentData: message = "The response's content could not be decoded."; break;
    case FileDoesNotExist: message = "The requested file does not exist."; break;
    case FileIsDirectory: message = "The file is a directory."; break;
    case DataLengthExceedsMaximum: message = "The resource exceeds the maximum size."; break;
    case SecureConnectionFailed: message = "A secure connection to the server could not be made."; break;
    case ServerCertificateHasBadDate: message = "The server's certificate has expired."; break;
    case ServerCertificateUntrusted: message = "The server's certificate is not trusted."; break;
    case ServerCertificateHasUnknownRoot: message = "The server's certificate was signed by an unknown authority."; break;
    case ServerCertificateNotYetValid: message = "The server's certificate is not yet valid."; break;
    case ClientCertificateRejected: message = "The server rejected the client certificate."; break;
    case ClientCertificateRequired: message = "The server requires a client certificate."; break;
    case CannotLoadFromNetwork: message = "The resource could not be loaded from the network."; break;
    }
    // The code is stored as given, so an unlisted value keeps its number alongside the generic
    // message.
    return Error(domain, code, message);
}

}  // namespace platform
