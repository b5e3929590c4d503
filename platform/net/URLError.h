/*
 * Declares the URL loading system's error domain and its negative error codes, together with a
 * factory that pairs a code with its message.
 */
#pragma once

#include "platform/core/Error.h"

namespace platform {

// The URL loading system's errors: domain "URLErrorDomain", negative codes.
class URLError {
public:
    // The domain string every Error built by make() carries, letting callers tell these codes
    // apart from other domains.
    static constexpr const char* domain = "URLErrorDomain";

    // The values are explicit and not contiguous, so new codes must keep distinct numbers; an int
    // base lets them be stored as Error codes.
    enum Code : int {
        Unknown = -1,
        Cancelled = -999,
        BadURL = -1000,
        TimedOut = -1001,
        UnsupportedURL = -1002,
        CannotFindHost = -1003,
        CannotConnectToHost = -1004,
        NetworkConnectionLost = -1005,
        HTTPTooManyRedirects = -1007,
        ResourceUnavailable = -1008,
        NotConnectedToInternet = -1009,
        BadServerResponse = -1011,
        UserAuthenticationRequired = -1013,
        CannotDecodeContentData = -1016,
        FileDoesNotExist = -1100,
        FileIsDirectory = -1101,
        DataLengthExceedsMaximum = -1103,
        SecureConnectionFailed = -1200,
        ServerCertificateHasBadDate = -1201,
        ServerCertificateUntrusted = -1202,
        ServerCertificateHasUnknownRoot = -1203,
        ServerCertificateNotYetValid = -1204,
        ClientCertificateRejected = -1205,
        ClientCertificateRequired = -1206,
        CannotLoadFromNetwork = -2000,
    };

    // An error of this domain with the code's standard message.
    static Error make(Code code);
};

}  // namespace platform
