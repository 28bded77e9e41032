/*
 * Builds a throwaway certificate chain with OpenSSL and runs a small threaded server on the
 * loopback address. MakePki creates the keys and certificates in memory and leaves them as PEM
 * files, whose paths go to the Server constructor and to the client under test. The server's
 * accept thread starts a worker thread per connection, and the worker passes the handler a
 * Connection that hides whether bytes travel through TLS. A mutex guards the list of open
 * descriptors, which the destructor uses to wake blocked workers before it joins them.
 */
#pragma once

// Loopback stand-ins for the remote-support service and the relay: a test certificate
// authority made in the test, a server certificate for localhost and 127.0.0.1 signed by
// it, and a TCP server that speaks TLS with it (or plain TCP) to a handler per connection.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tlsstub
{
struct Pki
{
    std::string CaFile;
    std::string CertFile;
    std::string KeyFile;
};

inline EVP_PKEY* NewKey() { return EVP_EC_gen("P-256"); }

inline void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    // The value is in OpenSSL's configuration syntax, such as "critical,CA:TRUE"; without a
    // configuration database it cannot refer to named sections.
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
}

// A null issuer and issuerKey give a self-signed certificate: its own name becomes the issuer and
// its own key signs it.
inline X509* NewCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, bool ca, long serial)
{
    X509* cert = X509_new();
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Valid from an hour ago until 24 hours from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    if (ca)
    {
        AddExtension(cert, issuer ? issuer : cert, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert, issuer ? issuer : cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    else
        AddExtension(cert, issuer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    // Signing comes last because the signature covers all the fields and extensions set above.
    X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

// Either pointer may be null and its part is then left out; the key is written without encryption.
inline void WritePem(const std::string& path, X509* cert, EVP_PKEY* key)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (cert)
        PEM_write_X509(f, cert);
    if (key)
        PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

// A CA and a server certificate under `dir`, named with `tag`.
inline Pki MakePki(const std::filesystem::path& dir, const std::string& tag)
{
    // The CA comes first, since its name and key go into the server certificate. Its private key
    // is never written to a file.
    EVP_PKEY* caKey = NewKey();
    X509* ca = NewCert(caKey, ("Test CA " + tag).c_str(), nullptr, nullptr, true, 1);
    EVP_PKEY* key = NewKey();
    X509* cert = NewCert(key, "localhost", ca, caKey, false, 2);
    Pki pki{(dir / (tag + "-ca.pem")).string(), (dir / (tag + "-cert.pem")).string(),
            (dir / (tag + "-key.pem")).string()};
    WritePem(pki.CaFile, ca, nullptr);
    WritePem(pki.CertFile, cert, nullptr);
    WritePem(pki.KeyFile, nullptr, key);
    X509_free(cert);
    X509_free(ca);
    EVP_PKEY_free(key);
    EVP_PKEY_free(caKey);
    return pki;
}

// One accepted connection; read and write go through TLS unless the server is plain.
struct Connection
{
    int Fd = -1;
    SSL* Ssl = nullptr;

    // One receive may return fewer bytes than asked: with 10 wanted and 4 received, the loop goes
    // on for the other 6. False means the stream ended or failed, and part of the buffer may
    // already be filled.
    bool ReadExact(void* data, size_t count)
    {
        auto* p = static_cast<unsigned char*>(data);
        while (count > 0)
        {
            const long n = Ssl ? SSL_read(Ssl, p, static_cast<int>(count)) : ::recv(Fd, p, count, 0);
            if (n <= 0)
                return false;
            p += n;
            count -= static_cast<size_t>(n);
        }
        return true;
    }
    bool WriteAll(const void* data, size_t count)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        while (count > 0)
        {
            // MSG_NOSIGNAL makes a plain send to a closed peer return an error instead of raising
            // SIGPIPE.
            const long n = Ssl ? SSL_write(Ssl, p, static_cast<int>(count)) : ::send(Fd, p, count, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            p += n;
            count -= static_cast<size_t>(n);
        }
        return true;
    }
};

// The handler runs on the worker threads, possibly several at once, so state it shares needs its
// own locking.
class Server
{
public:
    using Handler = std::function<void(Connection&)>;

    // An empty certificate file makes a plain TCP server.
    Server(const std::string& certFile, const std::string& keyFile, Handler handler) : handler_(std::move(handler))
    {
        if (!certFile.empty())
        {
            context_ = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate_file(context_, certFile.c_str(), SSL_FILETYPE_PEM);
            SSL_CTX_use_PrivateKey_file(context_, keyFile.c_str(), SSL_FILETYPE_PEM);
        }
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        // The port was left at 0, so the system picked a free one; getsockname tells which.
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, when the listener, the context and all members are ready for the thread.
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    ~Server()
    {
        // Set before the shutdown that wakes accept4, so a connection accepted from here on is
        // dropped.
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        acceptor_.join();
        {
            std::lock_guard lock(mutex_);
            for (int fd : open_)
                ::shutdown(fd, SHUT_RDWR);
        }
        // No worker can be added once the acceptor is joined. The lock is released first because
        // Serve needs it to finish.
        for (auto& t : workers_)
            t.join();
        if (context_)
            SSL_CTX_free(context_);
    }
    uint16_t Port() const { return port_; }
    int Accepted() const { return accepted_; }

private:
    void AcceptLoop()
    {
        for (;;)
        {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            if (stopping_)
            {
                ::close(fd);
                return;
            }
            // Counted before the TLS handshake, so a client that rejects the certificate counts
            // too.
            ++accepted_;
            std::lock_guard lock(mutex_);
            open_.push_back(fd);
            workers_.emplace_back([this, fd] { Serve(fd); });
        }
    }
    void Serve(int fd)
    {
        Connection connection{fd, nullptr};
        if (context_)
        {
            connection.Ssl = SSL_new(context_);
            SSL_set_fd(connection.Ssl, fd);
            // The handler is not called when the handshake fails.
            if (SSL_accept(connection.Ssl) == 1)
                handler_(connection);
            SSL_shutdown(connection.Ssl);
            SSL_free(connection.Ssl);
        }
        else
            handler_(connection);
        // Removing and closing under one lock keeps the destructor from shutting down a descriptor
        // number that has since been reused.
        std::lock_guard lock(mutex_);
        std::erase(open_, fd);
        ::close(fd);
    }

    Handler handler_;
    // Null for a plain TCP server.
    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> open_;
    std::vector<std::thread> workers_;
};
} // namespace tlsstub
