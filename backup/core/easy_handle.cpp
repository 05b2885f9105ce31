#include "backup/core/easy_handle.h"

#include <QByteArray>

#include <mutex>

namespace ombrix {

namespace {

constexpr long kMaxRedirects = 10;
// Large reads: a big file costs fewer calls, a small one is no slower.
constexpr long kReceiveBuffer = 256 * 1024;

// The operator's own exceptions, and always this machine's own addresses.
QByteArray NoProxyList() {
    QByteArray list = qgetenv("no_proxy");
    if (list.isEmpty())
        list = qgetenv("NO_PROXY");
    if (list.trimmed() == "*")
        return list;
    return list + (list.isEmpty() ? "" : ",") + "localhost,127.0.0.0/8,::1";
}

} // namespace

CURL* NewEasyHandle() {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    // The path goes out exactly as the caller encoded it.
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, NoProxyList().constData());
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Ombrix");
    return easy;
}

EasyHandles::~EasyHandles() {
    for (CURL* easy : made_)
        curl_easy_cleanup(easy);
}

CURL* EasyHandles::take() {
    if (spare_.empty())
        return made_.emplace_back(NewEasyHandle());
    CURL* easy = spare_.back();
    spare_.pop_back();
    return easy;
}

std::optional<QByteArray> AnswerHeader(CURL* easy, const char* name) {
    curl_header* header = nullptr;
    if (curl_easy_header(easy, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header)
        return std::nullopt;
    return QByteArray(header->value);
}

} // namespace ombrix
