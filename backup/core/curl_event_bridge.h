// libcurl's multi-socket interface driven by the Qt event loop of the thread that owns the
// bridge: every socket libcurl asks to watch gets a QSocketNotifier, its timer is a QTimer.
// A transfer therefore advances in whichever event loop runs on that thread, a nested one
// included (a modal box).
//
// Any number of transfers at a time, each with its own easy handle and its own verdict, over
// at most the connections to one server it is given. The multi handle lives as long as
// the bridge and keeps its connections between transfers, so a transfer started later reuses
// one.
#pragma once

#include <curl/curl.h>

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;

namespace ombrix {

class CurlEventBridge : public QObject {
  public:
    // connectionsPerServer: connections open to one server at a time, at most.
    explicit CurlEventBridge(long connectionsPerServer, QObject* parent = nullptr);
    ~CurlEventBridge() override;
    CurlEventBridge(const CurlEventBridge&) = delete;
    CurlEventBridge& operator=(const CurlEventBridge&) = delete;

    // Starts the transfer of easy and sends what can be sent at once. `done` is called once,
    // from the event loop (or from here, for a transfer that ends at once), with libcurl's
    // verdict, after the transfer has been taken off the multi handle. Returns false (and
    // never calls `done`) when easy is in hand already or libcurl refuses to start it.
    bool start(CURL* easy, std::function<void(CURLcode)> done);
    // Takes the transfer of easy off the multi handle without a verdict; the others go on.
    // Without it in hand, nothing.
    void cancel(CURL* easy);
    // Closes every connection kept between transfers, so that the next transfer opens the only
    // one: for a server that allows one connection per client. Only with no transfer in hand;
    // false otherwise.
    bool closeKeptConnections();
    // From now on, one connection to a server at a time: for a server whose connection carries
    // requests as streams (HTTP/2), which asks its clients for no more. Its requests share that
    // connection, as many at once as the server's own setting allows (libcurl keeps it, a lower
    // one from the moment the server sends it); the others wait in the queue for a stream.
    void shareOneConnection();
    bool sharesOneConnection() const { return connectionsPerServer_ == 1; }

  private:
    struct Watch; // the notifiers of one socket number
    void open();
    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* bridge, void* watch);
    static int onTimer(CURLM* multi, long timeoutMs, void* bridge);
    void watch(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);
    void finishIfDone();

    CURLM* multi_ = nullptr;
    long connectionsPerServer_;
    std::map<CURL*, std::function<void(CURLcode)>> inHand_; // each transfer and its done
    QTimer timer_;
    std::map<curl_socket_t, std::unique_ptr<Watch>> watches_;
};

} // namespace ombrix
