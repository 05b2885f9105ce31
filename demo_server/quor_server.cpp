#include "demo_server/quor_server.h"

#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Whether the answer in hand on this server thread is no longer counted as in flight.
thread_local bool settled = false;

// Appended after every name in the built list, the last one included.
constexpr const char* kSeparator = "######";
constexpr const char* kBinaryType = "application/octet-stream";
constexpr const char* kTextType = "text/plain; charset=utf-8";

// Returns nullopt only when the file cannot be opened; an empty file gives an empty string, which
// answerBody sends with set_content.
std::optional<std::string> ReadWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The entry as plain text inside the error page.
std::string HtmlEscaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        // Only these three characters are replaced, which is enough for text placed in an
        // element's body.
        if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else if (c == '&')
            escaped += "&amp;";
        else
            escaped += c;
    }
    return escaped;
}

// Takes a lexically normalized path. After normalization a ".." can only be left at the front, so
// "a/../../x" becomes "../x" and is refused.
bool StaysInside(const fs::path& relative) {
    if (relative.empty() || relative.is_absolute() || relative.has_root_name())
        return false;
    return std::none_of(relative.begin(), relative.end(),
                        [](const fs::path& piece) { return piece == ".."; });
}

} // namespace

QuorServer::QuorServer(fs::path folder, std::optional<Tls> tls)
    : folder_(std::move(folder)), tls_(std::move(tls)) {}

QuorServer::~QuorServer() {
    stop();
}

// A second start while running returns the port already bound and binds nothing new.
int QuorServer::start(int port) {
    if (server_)
        return port_;
    {
        std::lock_guard lock(mutex_);
        // Cleared so that pauses on a restarted server do not return at once.
        stopping_ = false;
    }
    if (tls_)
        server_ =
            std::make_unique<httplib::SSLServer>(tls_->certificate.c_str(), tls_->key.c_str());
    else
        server_ = std::make_unique<httplib::Server>();
    // Small answers go out at once instead of waiting on the client's delayed ACK.
    server_->set_tcp_nodelay(true);
    route();
    // Port 0 lets httplib choose a port and return it; for a fixed port, a failed bind becomes -1.
    const int bound = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                                : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound < 0) {
        // With server_ null, stop() and the destructor do nothing and a later start() can try
        // again.
        server_.reset();
        return -1;
    }
    port_ = bound;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() is only safe once the accept loop runs; the socket already queues connections.
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

// Order matters: stopping_ is set and waiters are woken first, so that providers blocked in
// pause() or in the stalled wait return and their threads can end; only then are the accept loop
// stopped and the thread joined.
void QuorServer::stop() {
    if (!server_)
        return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    server_->stop();
    if (thread_.joinable())
        thread_.join();
    server_.reset();
}

std::string QuorServer::baseUrl() const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

void QuorServer::setListText(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    knobs_.listText = std::move(text);
}

void QuorServer::setListStatus(int status) {
    std::lock_guard lock(mutex_);
    knobs_.listStatus = status;
}

void QuorServer::setClearingAnswer(std::string answer) {
    std::lock_guard lock(mutex_);
    knobs_.clearingAnswer = std::move(answer);
}

void QuorServer::setClearingStatus(int status) {
    std::lock_guard lock(mutex_);
    knobs_.clearingStatus = status;
}

void QuorServer::setDelayPerFile(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    knobs_.delayPerFile = delay;
}

void QuorServer::setStatusFor(const std::string& entry, int status) {
    std::lock_guard lock(mutex_);
    knobs_.statusFor[entry] = status;
}

void QuorServer::setDropHalfWay(const std::string& entry) {
    std::lock_guard lock(mutex_);
    knobs_.dropHalfWay.insert(entry);
}

void QuorServer::setSlowBody(const std::string& entry, std::chrono::milliseconds chunkDelay,
                             int chunks) {
    std::lock_guard lock(mutex_);
    // Clamped to at least one piece, so the chunk size worked out in answerBody never divides by
    // zero.
    knobs_.slowBody[entry] = SlowBody{chunkDelay, std::max(chunks, 1)};
}

void QuorServer::setStalledBody(const std::string& entry) {
    std::lock_guard lock(mutex_);
    knobs_.stalled.insert(entry);
}

void QuorServer::setEndlessBody(const std::string& entry) {
    std::lock_guard lock(mutex_);
    knobs_.endless.insert(entry);
}

void QuorServer::setRedirectFor(const std::string& entry, std::string location) {
    std::lock_guard lock(mutex_);
    knobs_.redirectFor[entry] = std::move(location);
}

void QuorServer::setOneAtATime(bool on) {
    std::lock_guard lock(mutex_);
    knobs_.oneAtATime = on;
}

// List text and status, the clearing answer and status, and oneAtATime are left as they are;
// delayPerFile goes back to none.
void QuorServer::clearEntryKnobs() {
    std::lock_guard lock(mutex_);
    knobs_.statusFor.clear();
    knobs_.dropHalfWay.clear();
    knobs_.slowBody.clear();
    knobs_.stalled.clear();
    knobs_.endless.clear();
    knobs_.redirectFor.clear();
    knobs_.delayPerFile = std::chrono::milliseconds(0);
}

std::vector<QuorServer::Request> QuorServer::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

int QuorServer::countOf(std::string_view path) const {
    std::lock_guard lock(mutex_);
    // Compares against the decoded path as logged, so "a b.txt" matches but "a%20b.txt" does not.
    return static_cast<int>(
        std::count_if(log_.begin(), log_.end(), [&](const Request& r) { return r.path == path; }));
}

int QuorServer::maxInFlight() const {
    std::lock_guard lock(mutex_);
    return maxInFlight_;
}

std::vector<std::string> QuorServer::answered() const {
    std::lock_guard lock(mutex_);
    return answered_;
}

void QuorServer::clearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
    answered_.clear();
    // The peak restarts from the current count, so answers still under way take part in the new
    // maximum.
    maxInFlight_ = inFlight_;
}

void QuorServer::setRequestObserver(std::function<void(const Request&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

// Errors go into ec and are not reported: an unreadable folder gives an empty list. Only regular
// files are kept, so subfolders are left out, and names sort in std::string byte order.
std::string QuorServer::ListOfFolder(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder, ec))
        if (item.is_regular_file(ec))
            names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string list;
    for (const auto& name : names)
        list += name + kSeparator;
    return list;
}

void QuorServer::route() {
    // Read here, so setKeepAliveRequests takes effect at the next start.
    server_->set_keep_alive_max_count(static_cast<std::size_t>(keepAliveRequests_));
    server_->set_keep_alive_timeout(1); // short, so that stop() is quick
    // Runs for every request, whether or not a route matches. A turned-away request is answered
    // 429 here and never reaches the routes.
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!record(req))
            return httplib::Server::HandlerResponse::Unhandled;
        answerError(429, req.path, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    // Told once an answer has gone out whole.
    server_->set_logger(
        [this](const httplib::Request& req, const httplib::Response&) { recordAnswered(req); });
    server_->Get(kClearingPath, [this](const httplib::Request&, httplib::Response& res) {
        const Knobs now = knobs();
        res.status = now.clearingStatus;
        res.set_content(now.clearingAnswer, kTextType);
    });
    // The group captures everything after the prefix in the decoded path; answerUpload reads it as
    // req.matches[1].
    server_->Get(
        std::string(kUploadPrefix) + "(.*)",
        [this](const httplib::Request& req, httplib::Response& res) { answerUpload(req, res); });
}

bool QuorServer::record(const httplib::Request& req) {
    settled = false; // a new answer on this thread
    Request entry{req.method, req.path, req.remote_port};
    std::function<void(const Request&)> observer;
    {
        std::lock_guard lock(mutex_);
        // The count includes this request. With oneAtATime, a second request arriving while one is
        // answered sees 2 and is turned away.
        entry.inFlight = ++inFlight_;
        maxInFlight_ = std::max(maxInFlight_, inFlight_);
        entry.turnedAway = knobs_.oneAtATime && inFlight_ > 1;
        log_.push_back(entry);
        // Copied so that it is called outside the lock.
        observer = observer_;
    }
    if (observer)
        observer(entry);
    return entry.turnedAway;
}

// An answer stops counting as in flight as its last bytes go out, before the client can have
// them all and ask again; told once, here or when the answer has gone.
void QuorServer::settle() {
    // The first call for an answer decrements and sets the flag; any later call for the same
    // answer returns here.
    if (std::exchange(settled, true))
        return;
    std::lock_guard lock(mutex_);
    inFlight_ = std::max(0, inFlight_ - 1);
}

void QuorServer::recordAnswered(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    // If settle() already took this answer off the count, this only clears the flag; otherwise it
    // decrements here.
    if (!std::exchange(settled, false))
        inFlight_ = std::max(0, inFlight_ - 1);
    answered_.push_back(req.path);
}

void QuorServer::answerUpload(const httplib::Request& req, httplib::Response& res) {
    // For example "sotto/dentro.txt" for "/quor/img_upload/sotto/dentro.txt".
    const std::string entry = req.matches[1];
    const Knobs now = knobs();
    // Status, redirect and endless knobs win over both the list and files.
    if (answeredByKnob(now, entry, res))
        return;
    if (entry == kListEntry) {
        res.status = now.listStatus;
        answerBody(entry, now.listText.value_or(ListOfFolder(folder_)), res);
        return;
    }
    const auto file = fileOf(entry);
    // A missing file, a path that escapes the folder and an unreadable file all get the same 404.
    const auto bytes = file ? ReadWhole(*file) : std::nullopt;
    if (!bytes) {
        answerError(404, entry, res);
        return;
    }
    // The delay falls after the file is read and before anything is set on the response; the list
    // never waits.
    if (!pause(now.delayPerFile)) {
        // Stopping: an answer left as it is would go out as an empty 200, a file that is not.
        answerError(503, entry, res);
        return;
    }
    answerBody(entry, *bytes, res);
}

bool QuorServer::answeredByKnob(const Knobs& now, const std::string& entry,
                                httplib::Response& res) {
    // Checked in this order, so an entry with several of these knobs gets the status first, then
    // the redirect.
    if (auto status = now.statusFor.find(entry); status != now.statusFor.end()) {
        answerError(status->second, entry, res);
        return true;
    }
    if (auto to = now.redirectFor.find(entry); to != now.redirectFor.end()) {
        res.set_redirect(to->second, 302);
        return true;
    }
    if (now.endless.count(entry)) {
        // Chunked, with no end: stops when the client goes away or the server stops.
        const char* type = entry == kListEntry ? kTextType : kBinaryType;
        res.set_chunked_content_provider(type, [this](std::size_t, httplib::DataSink& sink) {
            // Allocated once and shared by every endless answer.
            static const std::string filler(64 * 1024, 'x');
            // pause(0) does not wait; it only checks stopping_, and false ends the chunked answer.
            return pause(std::chrono::milliseconds(0)) && sink.write(filler.data(), filler.size());
        });
        return true;
    }
    return false;
}

void QuorServer::answerBody(const std::string& entry, std::string body, httplib::Response& res) {
    // A fresh snapshot of the knobs; a knob changed since answerUpload's snapshot applies here.
    const Knobs now = knobs();
    const std::string type = entry == kListEntry ? kTextType : kBinaryType;
    auto shared = std::make_shared<std::string>(std::move(body));
    const std::size_t size = shared->size();
    if (now.stalled.count(entry)) {
        // Headers go out, then nothing: the provider waits for the server to stop.
        res.set_content_provider(size, type, [this](std::size_t, std::size_t, httplib::DataSink&) {
            std::unique_lock lock(mutex_);
            // wait releases mutex_ while it sleeps; once stopping, false ends the answer with no
            // body bytes sent.
            stopped_.wait(lock, [this] { return stopping_; });
            return false;
        });
    } else if (now.dropHalfWay.count(entry)) {
        // Returning false after half the bytes makes httplib close the connection.
        res.set_content_provider(size, type,
                                 [shared](std::size_t, std::size_t, httplib::DataSink& sink) {
                                     sink.write(shared->data(), shared->size() / 2);
                                     return false;
                                 });
    } else if (auto slow = now.slowBody.find(entry); slow != now.slowBody.end()) {
        const SlowBody how = slow->second;
        // Rounds up: 100 bytes in 8 pieces gives 13-byte pieces, the last one 9 bytes. An empty
        // body gives 0, which is raised to 1.
        const std::size_t chunk = std::max<std::size_t>(1, (size + how.chunks - 1) / how.chunks);
        res.set_content_provider(size, type,
                                 [this, shared, how, chunk](std::size_t offset, std::size_t left,
                                                            httplib::DataSink& sink) {
                                     if (!pause(how.chunkDelay))
                                         return false;
                                     // The piece that completes the body settles first, so the
                                     // count drops before the client can read it all and ask
                                     // again.
                                     if (chunk >= left)
                                         settle();
                                     return sink.write(shared->data() + offset,
                                                       std::min(chunk, left));
                                 });
    } else if (shared->empty()) {
        res.set_content(*shared, type); // no bytes: no provider is ever asked for them
    } else {
        res.set_content_provider(
            size, type,
            [this, shared](std::size_t offset, std::size_t left, httplib::DataSink& sink) {
                // The whole remainder goes in one write, so the count drops just before the only
                // piece.
                settle();
                return sink.write(shared->data() + offset, left);
            });
    }
}

void QuorServer::answerError(int status, const std::string& entry, httplib::Response& res) {
    const std::string title = "Errore " + std::to_string(status);
    res.status = status;
    // The status goes in the title and heading; the entry is escaped so that it cannot add markup.
    res.set_content("<html><head><title>" + title + "</title></head><body><h1>" + title +
                        "</h1><p>" + HtmlEscaped(entry) + "</p></body></html>\n",
                    "text/html; charset=utf-8");
}

std::optional<fs::path> QuorServer::fileOf(const std::string& entry) const {
    // Normalized lexically first, then checked; only after that is the path resolved through
    // links.
    const fs::path relative = fs::path(entry).lexically_normal();
    if (!StaysInside(relative))
        return std::nullopt;
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(folder_, ec);
    const fs::path file = fs::weakly_canonical(folder_ / relative, ec);
    // ec may come from either canonicalization or the regular-file test; any error refuses the
    // entry.
    if (ec || !fs::is_regular_file(file, ec))
        return std::nullopt;
    // A link inside the folder must not lead out of it either.
    const auto [end, ignored] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (end != root.end())
        return std::nullopt;
    return file;
}

QuorServer::Knobs QuorServer::knobs() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers read the knobs without holding the lock.
    return knobs_;
}

bool QuorServer::pause(std::chrono::milliseconds delay) const {
    std::unique_lock lock(mutex_);
    // A zero or negative delay skips the wait and only checks stopping_.
    if (delay.count() > 0)
        stopped_.wait_for(lock, delay, [this] { return stopping_; });
    return !stopping_;
}
