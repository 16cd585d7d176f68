#include "support_net/loopback_https_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/temp_dir.h"

namespace brivane::testing {
namespace {

void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Subject and issuer are the same certificate because it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr)
        throw std::runtime_error("certificate extension");
    // X509_add_ext stores a copy, so the extension is still freed here; -1 appends it at the end.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// One key and self-signed certificate for 127.0.0.1 per test process.
struct Identity {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    TempDir folder;
    std::string certificateFile;

    Identity() {
        key = EVP_EC_gen("P-256");
        certificate = X509_new();
        if (key == nullptr || certificate == nullptr)
            throw std::runtime_error("test certificate");
        // Versions count from zero, so 2 means X.509 v3, which extensions require.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        // Valid from one hour before its creation until 24 hours after it.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        // Being a CA that may sign certificates lets this one serve as its own trust anchor, so a
        // client needs only this file to verify the server.
        addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate, NID_key_usage, "critical,digitalSignature,keyCertSign");
        // Clients match the host they connect to against these names, so both the address used by
        // baseURL() and localhost are covered.
        addExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        // Signing comes after every field and extension is set, since the signature covers them
        // all.
        if (X509_sign(certificate, key, EVP_sha256()) == 0)
            throw std::runtime_error("test certificate signature");
        // Only the certificate is written out; the key stays in memory.
        certificateFile = folder / "loopback-ca.pem";
        FILE* file = std::fopen(certificateFile.c_str(), "w");
        if (file == nullptr)
            throw std::runtime_error("test certificate file");
        PEM_write_X509(file, certificate);
        std::fclose(file);
    }

    ~Identity() {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }

    static Identity& shared() {
        // Built on first use, with initialization that is safe across threads, and kept until the
        // process exits, so the certificate file outlives each single server.
        static Identity identity;
        return identity;
    }
};

std::string lowercase(std::string text) {
    // The cast to unsigned char matters: tolower is undefined for negative char values.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

const char* reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

bool writeAll(SSL* ssl, const std::string& data) {
    std::size_t written = 0;
    // Continues after a partial write, and returns true without calling SSL_write when the data is
    // empty.
    while (written < data.size()) {
        const int n =
            SSL_write(ssl, data.data() + written, static_cast<int>(data.size() - written));
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string LoopbackRequest::header(const std::string& name) const {
    // Names compare without regard to case and the first match wins. An absent header and an empty
    // one both give an empty string.
    for (const auto& [key, value] : headers)
        if (lowercase(key) == lowercase(name))
            return value;
    return {};
}

// Shared by the owner, the accept thread and the connection threads. The lock guards releaseHung,
// stopping, requests and connections; the handler, context, listener, port and pipe are set before
// the accept thread starts and stay unchanged until the threads are joined.
struct LoopbackHttpsServer::State {
    LoopbackHandler handler;
    SSL_CTX* context = nullptr;
    int listener = -1;
    int port = 0;
    int wakePipe[2] = {-1, -1};
    std::thread acceptThread;

    mutable std::mutex lock;
    std::condition_variable released;
    bool releaseHung = false;
    bool stopping = false;
    std::vector<LoopbackRequest> requests;
    std::vector<std::thread> connections;

    void serve(int fd) {
        // OpenSSL writes to the socket without suppressing SIGPIPE, so a client that hangs up
        // could end the test process. Blocking the signal in this thread turns that into a failed
        // write.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        // A client that rejects the certificate or speaks plain HTTP fails here, so its attempt
        // never appears in requests().
        if (SSL_accept(ssl) == 1)
            answer(ssl);
        SSL_shutdown(ssl);
        SSL_free(ssl);
        ::close(fd);
    }

    void answer(SSL* ssl) {
        std::string received;
        char buffer[4096];
        // Reads up to the blank line that ends the headers; a request body is neither waited for
        // nor kept.
        while (received.find("\r\n\r\n") == std::string::npos && received.size() < 65536) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0)
                return;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        LoopbackRequest request;
        std::size_t lineEnd = received.find("\r\n");
        const std::string requestLine = received.substr(0, lineEnd);
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from
        // index 4, "/a".
        const auto firstSpace = requestLine.find(' ');
        const auto secondSpace = requestLine.find(' ', firstSpace + 1);
        request.method = requestLine.substr(0, firstSpace);
        request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        std::size_t position = lineEnd + 2;
        while (true) {
            lineEnd = received.find("\r\n", position);
            if (lineEnd == std::string::npos || lineEnd == position)
                break;
            const std::string line = received.substr(position, lineEnd - position);
            const auto colon = line.find(':');
            if (colon != std::string::npos)
                request.headers.emplace_back(trim(line.substr(0, colon)),
                                             trim(line.substr(colon + 1)));
            position = lineEnd + 2;
        }
        {
            // Recorded before the handler runs, so a test can see a request that is still hanging.
            std::lock_guard guard(lock);
            requests.push_back(request);
        }
        // Called without the lock, so a handler may itself call requests() without deadlock.
        // Several connection threads can be in the handler at once, so any state it shares needs
        // its own protection.
        const LoopbackResponse response = handler(request);
        if (response.hang) {
            std::unique_lock guard(lock);
            // Once released, the thread returns without sending anything, and serve() closes the
            // connection.
            released.wait(guard, [this] { return releaseHung || stopping; });
            return;
        }
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                           reasonPhrase(response.status) + "\r\nConnection: close\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        // HEAD gets the same Content-Length as GET would, but no body.
        const bool withBody = request.method != "HEAD";
        if (response.chunked) {
            head += "Transfer-Encoding: chunked\r\n\r\n";
            if (!writeAll(ssl, head))
                return;
            // A body of 100000 bytes goes out as chunks of 65536 and 34464 bytes, with the sizes
            // written in hex as "10000" and "86a0", then the zero-length chunk that ends it.
            constexpr std::size_t piece = 64 * 1024;
            for (std::size_t offset = 0; withBody && offset < response.body.size();
                 offset += piece) {
                const std::string part = response.body.substr(offset, piece);
                char size[32];
                std::snprintf(size, sizeof size, "%zx\r\n", part.size());
                if (!writeAll(ssl, size + part + "\r\n"))
                    return;
            }
            writeAll(ssl, "0\r\n\r\n");
            return;
        }
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n\r\n";
        if (writeAll(ssl, head) && withBody)
            writeAll(ssl, response.body);
    }

    void acceptLoop() {
        for (;;) {
            pollfd fds[2] = {{listener, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0)
                continue;
            // The wake pipe is looked at before the listener, so stopping wins over a connection
            // that is waiting.
            if (fds[1].revents != 0)
                return;
            if ((fds[0].revents & POLLIN) == 0)
                continue;
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            std::lock_guard guard(lock);
            if (stopping) {
                ::close(fd);
                return;
            }
            // Finished threads stay in the list too; they are joined when the server is destroyed.
            connections.emplace_back([this, fd] { serve(fd); });
        }
    }
};

LoopbackHttpsServer::LoopbackHttpsServer(LoopbackHandler handler)
    : state_(std::make_shared<State>()) {
    Identity& identity = Identity::shared();
    state_->handler = std::move(handler);
    state_->context = SSL_CTX_new(TLS_server_method());
    if (state_->context == nullptr ||
        SSL_CTX_use_certificate(state_->context, identity.certificate) != 1 ||
        SSL_CTX_use_PrivateKey(state_->context, identity.key) != 1)
        throw std::runtime_error("loopback TLS context");

    state_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below, so servers can
    // run side by side.
    address.sin_port = 0;
    if (state_->listener < 0 ||
        ::bind(state_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(state_->listener, 64) != 0)
        throw std::runtime_error("loopback listener");
    socklen_t length = sizeof address;
    ::getsockname(state_->listener, reinterpret_cast<sockaddr*>(&address), &length);
    state_->port = ntohs(address.sin_port);
    if (::pipe2(state_->wakePipe, O_CLOEXEC) != 0)
        throw std::runtime_error("loopback wake pipe");
    // Started last, when everything the loop reads is in place. The raw pointer stays valid
    // because the destructor joins this thread before letting go of the state.
    state_->acceptThread = std::thread([state = state_.get()] { state->acceptLoop(); });
}

LoopbackHttpsServer::~LoopbackHttpsServer() {
    {
        std::lock_guard guard(state_->lock);
        // Set before both wake-ups, so hung requests and the accept loop find it true when they
        // look.
        state_->stopping = true;
    }
    state_->released.notify_all();
    const char wake = 1;
    [[maybe_unused]] auto ignored = ::write(state_->wakePipe[1], &wake, 1);
    // After this join no new connection thread can be added, so the list taken below is complete.
    state_->acceptThread.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard guard(state_->lock);
        // Moved out so the joins run without the lock, which a connection thread may still need to
        // record its request or leave its wait.
        connections.swap(state_->connections);
    }
    for (auto& connection : connections)
        connection.join();
    ::close(state_->listener);
    ::close(state_->wakePipe[0]);
    ::close(state_->wakePipe[1]);
    SSL_CTX_free(state_->context);
}

int LoopbackHttpsServer::port() const {
    return state_->port;
}

std::string LoopbackHttpsServer::baseURL() const {
    return "https://127.0.0.1:" + std::to_string(state_->port);
}

std::string LoopbackHttpsServer::plainBaseURL() const {
    // The same port as baseURL(), where only TLS is spoken, so a plain HTTP request gets no HTTP
    // response.
    return "http://127.0.0.1:" + std::to_string(state_->port);
}

const std::string& LoopbackHttpsServer::caFile() const {
    return Identity::shared().certificateFile;
}

std::vector<LoopbackRequest> LoopbackHttpsServer::requests() const {
    // The copy is made under the lock, so the caller's list does not change as more requests
    // arrive.
    std::lock_guard guard(state_->lock);
    return state_->requests;
}

void LoopbackHttpsServer::releaseHungRequests() {
    {
        std::lock_guard guard(state_->lock);
        // Changed under the lock so a thread about to wait cannot miss the notification. It is not
        // reset, so later hanging responses end at once.
        state_->releaseHung = true;
    }
    state_->released.notify_all();
}

}  // namespace brivane::testing
