/*
 * Turns the code libcurl ended a transfer with, and what else is known of it, into a
 * RequestFailure. OutcomeOf chooses the outcome, in places from the refused redirect, the starting
 * scheme or the bytes received. TransferFailure copies the counts and the certificate result
 * beside that outcome and picks the detail text.
 */
#include "backup/core/transfer_failure.h"

namespace ombrix {

using shared::TransferOutcome;

namespace {

TransferOutcome OutcomeOf(const TransferFacts& facts) {
    switch (facts.code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        // With no refused redirect recorded, the address itself used a protocol the transfer would
        // not speak.
        if (facts.refusedRedirect.isEmpty())
            return TransferOutcome::NotHttp;
        // Only an https transfer redirected to an http: address, in any letter case, counts as a
        // downgrade; any other refused redirect is RedirectElsewhere.
        if (facts.fromHttps && facts.refusedRedirect.startsWith(u"http:", Qt::CaseInsensitive))
            return TransferOutcome::RedirectToHttp;
        return TransferOutcome::RedirectElsewhere;
    case CURLE_URL_MALFORMAT:
        return TransferOutcome::BadAddress;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return TransferOutcome::ProxyNotFound;
    case CURLE_COULDNT_RESOLVE_HOST:
        return TransferOutcome::HostNotFound;
    case CURLE_COULDNT_CONNECT:
        return TransferOutcome::Refused;
    case CURLE_OPERATION_TIMEDOUT:
        return TransferOutcome::TimedOut;
    case CURLE_PARTIAL_FILE:
        return TransferOutcome::CutShort;
    case CURLE_GOT_NOTHING:
        return TransferOutcome::NothingReceived;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return TransferOutcome::Dropped;
    case CURLE_HTTP2_STREAM: // a stream reset by the server, or ended by its GOAWAY
        return TransferOutcome::StreamCut;
    case CURLE_HTTP2: // the framing broke: mid-body it is a cut too
        // With 0 body bytes received the broken framing is a bad reply; with 1 or more it counts
        // as a cut stream.
        return facts.received > 0 ? TransferOutcome::StreamCut : TransferOutcome::BadReply;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return TransferOutcome::BadReply;
    case CURLE_TOO_MANY_REDIRECTS:
        return TransferOutcome::TooManyRedirects;
    case CURLE_PEER_FAILED_VERIFICATION:
        return TransferOutcome::Untrusted;
    case CURLE_SSL_CONNECT_ERROR:
        return TransferOutcome::TlsFailed;
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
        return TransferOutcome::TrustUnreadable;
    case CURLE_PROXY:
        return TransferOutcome::ProxyRefused;
    case CURLE_OUT_OF_MEMORY:
        return TransferOutcome::OutOfMemory;
    default:
        return TransferOutcome::Other;
    }
}

} // namespace

shared::RequestFailure TransferFailure(const QUrl& url, const TransferFacts& facts) {
    shared::RequestFailure failure;
    failure.url = url;
    failure.outcome = OutcomeOf(facts);
    failure.received = facts.received;
    failure.announced = facts.announced;
    failure.certificateCheck = facts.certificateCheck;
    // Only Other carries libcurl's own message for the code; every other outcome carries the
    // refused redirect, which may be empty.
    failure.detail = failure.outcome == TransferOutcome::Other
                         ? QLatin1String(curl_easy_strerror(facts.code))
                         : facts.refusedRedirect;
    return failure;
}

} // namespace ombrix
