/*
 * Serves https for tests by putting a TLS front before a scripted LocalHTTPServer. The constructor
 * requires the plain server to be running, then binds a loopback listener, then builds a
 * self-signed certificate and TLS context. Only after all three succeed does it start the serve
 * thread, so running() is false if any step failed. The thread accepts one connection at a time.
 * relay decrypts the client's bytes onto a fresh connection to the plain server and encrypts that
 * server's answers back to the client. Requests, counts and release pass straight through to the
 * plain server.
 */
#pragma once
// A local https server for tests: the scripted plain server of tests/Services behind a
// TLS front of its own. The front listens on 127.0.0.1 with a certificate made for this
// server in memory (it names IP 127.0.0.1 only) and relays each connection, decrypted,
// to the plain server. A client trusts the certificate through `caFile()`.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "Platform/Foundation/ScopedFD.h"
#include "Services/LocalHTTPServer.h"

namespace zvtest {

class LocalHTTPSServer {
public:
    // `certificateDir` receives the certificate's PEM file.
    LocalHTTPSServer(std::vector<ScriptedReply> replies, const std::string& certificateDir)
        : plain_(std::move(replies)) {
        // listen must come before makeCertificate, because the certificate's name and file name
        // use port_.
        if (!plain_.running() || !listen() || !makeCertificate(certificateDir)) return;
        thread_ = std::thread([this] { serve(); });
    }

    // Both loops check stop_ between short polls, so join returns once the current poll or read
    // ends; the thread is joined here, before any member is destroyed.
    ~LocalHTTPSServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    LocalHTTPSServer(const LocalHTTPSServer&) = delete;
    LocalHTTPSServer& operator=(const LocalHTTPSServer&) = delete;

    bool running() const { return thread_.joinable(); }
    std::string url(const std::string& path = "") const {
        return "https://127.0.0.1:" + std::to_string(port_) + path;
    }
    const std::string& caFile() const { return caFile_; }

    // What the plain server received, and how many connections reached it.
    std::vector<ReceivedRequest> requests() { return plain_.requests(); }
    std::size_t connectionCount() const { return plain_.connectionCount(); }
    void waitUntilDone() { plain_.waitUntilDone(); }
    // Lets a reply held by AnswerWhenReleased go.
    void release() { plain_.release(); }

private:
    // One deleter type frees each of the four OpenSSL types through its overloads.
    struct Deleter {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
        void operator()(X509* certificate) const { X509_free(certificate); }
        void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
        void operator()(SSL* ssl) const { SSL_free(ssl); }
    };

    // The certificate is set as both issuer and subject, which the "hash" subject key identifier
    // needs because it is derived from the subject's public key; X509_add_ext stores a copy, so
    // the local extension is freed here.
    bool addExtension(X509* certificate, int nid, const char* value) {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        if (!extension) return false;
        const bool added = X509_add_ext(certificate, extension, -1) == 1;
        X509_EXTENSION_free(extension);
        return added;
    }

    bool makeCertificate(const std::string& directory) {
        std::unique_ptr<EVP_PKEY, Deleter> key(EVP_EC_gen("prime256v1"));
        std::unique_ptr<X509, Deleter> certificate(X509_new());
        if (!key || !certificate) return false;
        // Version value 2 means X.509 v3, which is required for the extensions added below.
        X509_set_version(certificate.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
        // Valid from one minute ago, to absorb small clock differences, until 24 hours from now.
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
        X509_set_pubkey(certificate.get(), key.get());
        X509_NAME* name = X509_get_subject_name(certificate.get());
        // A name of its own, so that a bundle may trust several such servers.
        const std::string commonName = "zenvarin-test-" + std::to_string(port_);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
        // With the issuer equal to the subject the certificate is self-signed; CA:TRUE lets a
        // client load it as its own trust anchor through caFile, and the IP alternative name
        // matches the host in url().
        X509_set_issuer_name(certificate.get(), name);
        if (!addExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE") ||
            !addExtension(certificate.get(), NID_subject_key_identifier, "hash") ||
            !addExtension(certificate.get(), NID_subject_alt_name, "IP:127.0.0.1") ||
            X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0)
            return false;

        // The port in the file name keeps several servers writing into one directory from
        // overwriting each other.
        caFile_ = directory + "/cert-" + std::to_string(port_) + ".pem";
        FILE* file = std::fopen(caFile_.c_str(), "w");
        if (!file) return false;
        const bool written = PEM_write_X509(file, certificate.get()) == 1;
        // fclose is checked too, because a write that fails while flushing shows up only there.
        if (std::fclose(file) != 0 || !written) return false;

        // The context takes its own references to the certificate and key, so the local owners can
        // free theirs on return.
        context_.reset(SSL_CTX_new(TLS_server_method()));
        return context_ && SSL_CTX_use_certificate(context_.get(), certificate.get()) == 1 &&
               SSL_CTX_use_PrivateKey(context_.get(), key.get()) == 1;
    }

    bool listen() {
        // The zeroed address leaves the port at 0, so the kernel picks a free one; getsockname
        // reads it back into port_.
        listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (!listener_.valid() ||
            ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener_.get(), 8) != 0 ||
            ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        port_ = ntohs(address.sin_port);
        return true;
    }

    // poll also reports hangup and error events, so this can be true for a closed socket; the read
    // that follows then returns 0 or less and ends the loop.
    bool readable(int fd, int timeoutMs) const {
        pollfd entry{fd, POLLIN, 0};
        return ::poll(&entry, 1, timeoutMs) > 0;
    }

    // Connections are served one after another: the next accept waits until relay returns.
    void serve() {
        while (!stop_) {
            if (!readable(listener_.get(), 20)) continue;
            Foundation::ScopedFD client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (client.valid()) relay(client.get());
        }
    }

    // One connection: TLS with the client, plain bytes both ways with the scripted
    // server, until either side closes.
    void relay(int client) {
        const timeval timeout{5, 0};   // no blocked read outlives a broken client
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        std::unique_ptr<SSL, Deleter> ssl(SSL_new(context_.get()));
        // A failed handshake just drops this connection; the client socket is closed by its
        // ScopedFD.
        if (!ssl || SSL_set_fd(ssl.get(), client) != 1 || SSL_accept(ssl.get()) != 1) return;

        Foundation::ScopedFD backend(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Each client connection gets its own connection to the plain server.
        address.sin_port = htons(plain_.port());
        if (!backend.valid() ||
            ::connect(backend.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            return;

        char buffer[4096];
        while (!stop_) {
            // SSL_pending is checked because OpenSSL may already hold decrypted bytes while the
            // socket itself is not readable; the client is checked first, and the plain server
            // only when the client has nothing.
            if (SSL_pending(ssl.get()) > 0 || readable(client, 0)) {
                const int n = SSL_read(ssl.get(), buffer, sizeof(buffer));
                if (n <= 0) return;
                // MSG_NOSIGNAL turns a write to a closed plain server into an error instead of
                // SIGPIPE; a short send also ends the relay.
                if (::send(backend.get(), buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) return;
                continue;
            }
            if (readable(backend.get(), 10)) {
                const ssize_t n = ::recv(backend.get(), buffer, sizeof(buffer), 0);
                if (n <= 0) {
                    // The plain server closed its side: a TLS close_notify tells the client the
                    // response is complete.
                    SSL_shutdown(ssl.get());
                    return;
                }
                if (SSL_write(ssl.get(), buffer, static_cast<int>(n)) != n) return;
            }
        }
    }

    // Declared first so it is destroyed last, after the listener and the TLS context.
    LocalHTTPServer plain_;
    std::string caFile_;
    std::unique_ptr<SSL_CTX, Deleter> context_;
    Foundation::ScopedFD listener_;
    std::uint16_t port_ = 0;
    std::thread thread_;
    // Atomic because the destructor writes it while the serve thread reads it.
    std::atomic<bool> stop_{false};
};

}  // namespace zvtest
