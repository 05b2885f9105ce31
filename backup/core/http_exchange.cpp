/*
 * Once a transfer ends, copies what the easy handle knows of its answer into the exchange, then
 * marks the try over and wakes the fetch waiting on it.
 */
#include "backup/core/http_exchange.h"

#include <algorithm>

namespace ombrix {

void HttpClient::Exchange::end(CURLcode code) {
    long answer = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answer);
    status = static_cast<int>(answer);
    curl_off_t after = 0;
    curl_easy_getinfo(easy, CURLINFO_RETRY_AFTER, &after);
    // A negative value is clamped to zero, so retryAfter is never negative.
    retryAfter = std::chrono::seconds(std::max<curl_off_t>(after, 0));
    long connects = 0;
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
    // No connection was opened for this transfer, so the request went out on a kept one;
    // lostOnKeptConnection relies on this.
    reused = connects == 0;
    long version = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
    // HTTP/2 and any later version count as a stream of a shared connection.
    multiplexed = version >= CURL_HTTP_VERSION_2_0;
    facts.code = code;
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &facts.certificateCheck);
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &facts.received);
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &facts.announced);
    // A redirect refused: libcurl has taken its target as the address in hand.
    const char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    long followed = 0;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &followed);
    if (code == CURLE_UNSUPPORTED_PROTOCOL && followed > 0 && effective)
        facts.refusedRedirect = QString::fromUtf8(effective);
    if (status == 200)
        validators = VersionOf(easy);
    ended = Ended::Over; // from now on the idle limit no longer applies
    // Rung only after every field is set, so the fetch that resumes reads the whole record.
    woken.ring();
}

} // namespace ombrix
