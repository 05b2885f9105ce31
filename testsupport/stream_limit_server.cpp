// An HTTP/2 server over TLS for the tests, serving a folder as nginx does (quor_folder.h), whose
// SETTINGS lower the streams a connection may have open to one once that connection's first
// requests have come (from 100 at its start): a server that sheds load mid-run, as nginx cannot
// be made to.
//
//   stream_limit_server ROOT CERTIFICATE KEY LOWER_AFTER
//
// Listens on a free port of 127.0.0.1 and prints it; then, for each request a client sends, a
// line "stream OPEN LOWERED PATH": OPEN, the streams open on its connection with it; LOWERED, 1
// once the client has acknowledged the lower limit. A stream the server has to
// refuse, or a connection it has to end for too many streams, prints "refused". Runs until
// killed, a thread for each connection. Built on libnghttp2, the HTTP/2 library of libcurl's.
#include <nghttp2/nghttp2.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::mutex Printing;

void Say(const std::string& line) {
    const std::lock_guard lock(Printing);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

struct Stream {
    std::string path;
    std::string body;
    std::size_t sent = 0;
};

struct Connection {
    SSL* ssl = nullptr;
    std::string root;
    int lowerAfter = 0;
    nghttp2_session* session = nullptr;
    std::map<std::int32_t, Stream> streams;
    int begun = 0;
    bool lowered = false;      // the lower SETTINGS went out
    bool acknowledged = false; // and the client said it applies them
};

Connection& Of(void* user) {
    return *static_cast<Connection*>(user);
}

ssize_t Send(nghttp2_session*, const std::uint8_t* data, std::size_t length, int, void* user) {
    const int written = SSL_write(Of(user).ssl, data, static_cast<int>(length));
    return written > 0 ? written : NGHTTP2_ERR_CALLBACK_FAILURE;
}

ssize_t ReadBody(nghttp2_session*, std::int32_t id, std::uint8_t* buffer, std::size_t length,
                 std::uint32_t* flags, nghttp2_data_source*, void* user) {
    Stream& stream = Of(user).streams[id];
    const std::size_t part = std::min(length, stream.body.size() - stream.sent);
    std::copy_n(stream.body.data() + stream.sent, part, buffer);
    stream.sent += part;
    if (stream.sent == stream.body.size())
        *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(part);
}

// The file at the request's path under the root, or a 404.
void Answer(Connection& connection, std::int32_t id) {
    Stream& stream = connection.streams[id];
    const std::string path = stream.path.substr(0, stream.path.find('?'));
    const bool inside = path.find("..") == std::string::npos;
    std::ifstream file(inside ? connection.root + path : std::string(), std::ios::binary);
    const bool found = inside && file.good();
    if (found)
        stream.body.assign(std::istreambuf_iterator<char>(file), {});
    const std::string status = found ? "200" : "404";
    const std::string length = std::to_string(stream.body.size());
    const auto header = [](const std::string& name, const std::string& value) {
        return nghttp2_nv{reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
                          reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())),
                          name.size(), value.size(), NGHTTP2_NV_FLAG_NONE};
    };
    const std::string statusName = ":status", lengthName = "content-length";
    const nghttp2_nv headers[] = {header(statusName, status), header(lengthName, length)};
    nghttp2_data_provider body{};
    body.read_callback = ReadBody;
    nghttp2_submit_response(connection.session, id, headers, 2, &body);
}

int BeginHeaders(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    Connection& connection = Of(user);
    if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST)
        return 0;
    connection.streams[frame->hd.stream_id] = {};
    if (++connection.begun == connection.lowerAfter) {
        const nghttp2_settings_entry one{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 1};
        nghttp2_submit_settings(connection.session, NGHTTP2_FLAG_NONE, &one, 1);
        connection.lowered = true;
    }
    return 0;
}

int Header(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name,
           std::size_t nameLength, const std::uint8_t* value, std::size_t valueLength, std::uint8_t,
           void* user) {
    const std::string_view field(reinterpret_cast<const char*>(name), nameLength);
    if (frame->hd.type == NGHTTP2_HEADERS && field == ":path")
        Of(user).streams[frame->hd.stream_id].path.assign(reinterpret_cast<const char*>(value),
                                                          valueLength);
    return 0;
}

int FrameReceived(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    Connection& connection = Of(user);
    if (frame->hd.type == NGHTTP2_SETTINGS && (frame->hd.flags & NGHTTP2_FLAG_ACK) &&
        connection.lowered)
        connection.acknowledged = true;
    if (frame->hd.type == NGHTTP2_HEADERS && (frame->hd.flags & NGHTTP2_FLAG_END_STREAM)) {
        std::ostringstream line;
        line << "stream " << connection.streams.size() << ' ' << connection.acknowledged << ' '
             << connection.streams[frame->hd.stream_id].path;
        Say(line.str());
        Answer(connection, frame->hd.stream_id);
    }
    return 0;
}

int FrameSent(nghttp2_session*, const nghttp2_frame* frame, void*) {
    if (frame->hd.type == NGHTTP2_RST_STREAM || frame->hd.type == NGHTTP2_GOAWAY)
        Say("refused");
    return 0;
}

int StreamClosed(nghttp2_session*, std::int32_t id, std::uint32_t, void* user) {
    Of(user).streams.erase(id);
    return 0;
}

nghttp2_session* ServerSession(Connection& connection) {
    nghttp2_session_callbacks* callbacks = nullptr;
    nghttp2_session_callbacks_new(&callbacks);
    nghttp2_session_callbacks_set_send_callback(callbacks, Send);
    nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, BeginHeaders);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, Header);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, FrameReceived);
    nghttp2_session_callbacks_set_on_frame_send_callback(callbacks, FrameSent);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, StreamClosed);
    nghttp2_session* session = nullptr;
    nghttp2_session_server_new(&session, callbacks, &connection);
    nghttp2_session_callbacks_del(callbacks);
    const nghttp2_settings_entry many{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 100};
    nghttp2_submit_settings(session, NGHTTP2_FLAG_NONE, &many, 1);
    return session;
}

// Everything the client has sent by now, at least one record: the requests it sent together
// are open together before any is answered. False when the connection ended.
bool Receive(Connection& connection, int fd) {
    std::uint8_t buffer[16384];
    pollfd more{.fd = fd, .events = POLLIN, .revents = 0};
    do {
        const int got = SSL_read(connection.ssl, buffer, sizeof buffer);
        if (got <= 0 ||
            nghttp2_session_mem_recv(connection.session, buffer, static_cast<std::size_t>(got)) < 0)
            return false;
    } while (SSL_pending(connection.ssl) > 0 || poll(&more, 1, 0) > 0);
    return true;
}

void Serve(SSL_CTX* context, int fd, std::string root, int lowerAfter) {
    Connection connection;
    connection.ssl = SSL_new(context);
    connection.root = std::move(root);
    connection.lowerAfter = lowerAfter;
    const int noDelay = 1; // each frame goes out as written, as nginx's tcp_nodelay sends them
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    SSL_set_fd(connection.ssl, fd);
    if (SSL_accept(connection.ssl) == 1) {
        connection.session = ServerSession(connection);
        while (nghttp2_session_send(connection.session) == 0 &&
               (nghttp2_session_want_read(connection.session) ||
                nghttp2_session_want_write(connection.session)) &&
               Receive(connection, fd)) {
        }
        nghttp2_session_del(connection.session);
    }
    SSL_free(connection.ssl);
    close(fd);
}

int SelectH2(SSL*, const unsigned char** out, unsigned char* outLength, const unsigned char* in,
             unsigned int inLength, void*) {
    unsigned char* chosen = nullptr;
    if (nghttp2_select_next_protocol(&chosen, outLength, in, inLength) != 1)
        return SSL_TLSEXT_ERR_NOACK;
    *out = chosen;
    return SSL_TLSEXT_ERR_OK;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 5)
        return 2;
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_chain_file(context, argv[2]) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, argv[3], SSL_FILETYPE_PEM) != 1)
        return 1;
    SSL_CTX_set_alpn_select_cb(context, SelectH2, nullptr);
    const int listening = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listening, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listening, 16) != 0 ||
        getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 1;
    Say(std::to_string(ntohs(address.sin_port)));
    for (int fd; (fd = accept(listening, nullptr, nullptr)) >= 0;)
        std::thread(Serve, context, fd, std::string(argv[1]), std::atoi(argv[4])).detach();
    return 0;
}
