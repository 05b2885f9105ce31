// The libcurl easy handles of the HTTP client, with the settings every request shares: http and
// https only, redirects followed up to 10, the path sent as given, proxies from the environment
// but never for this machine's own addresses, large reads.
#pragma once

#include <curl/curl.h>

#include <QByteArray>

#include <optional>
#include <vector>

namespace ombrix {

// A new handle so set; libcurl is initialised on the first call.
CURL* NewEasyHandle();

// A header of the last answer of the transfer (after redirects), or nothing.
std::optional<QByteArray> AnswerHeader(CURL* easy, const char* name);

// The handles of one client: each held by one fetch at a time, made when none is spare, and
// all freed with the pool.
class EasyHandles {
  public:
    EasyHandles() = default;
    ~EasyHandles();
    EasyHandles(const EasyHandles&) = delete;
    EasyHandles& operator=(const EasyHandles&) = delete;

    CURL* take();
    void giveBack(CURL* easy) { spare_.push_back(easy); }

  private:
    std::vector<CURL*> made_;
    std::vector<CURL*> spare_;
};

} // namespace ombrix
