/*
 * Answers HTTPS requests on the loopback address with replies set beforehand, under certificates
 * it signs itself through OpenSSL. The constructor makes the certificates and opens the server;
 * serve() fills the table that handleData() consults. A new connection gets a buffer in
 * m_received, where handleData() collects its bytes until the request header is complete; it then
 * answers, holds the request or starts a stream that feed() keeps supplied. A socket's entry in
 * m_received marks it as live, so it is made before the first read and dropped on disconnection.
 * The work is driven by signals, so the thread's event loop has to turn for a request to be
 * served.
 */
#include "support/LoopbackHttps.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace TestSupport {

namespace {

struct FreeKey {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeCertificate {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct FreeBio {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, FreeKey>;
using Certificate = std::unique_ptr<X509, FreeCertificate>;

// Builds the extension from its textual form. The context names issuer and subject because values
// such as "hash" and "keyid:always" are computed from those certificates, not taken from the text.
bool addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    // X509_add_ext() stores a copy, so the extension made here is freed whether or not it was
    // added.
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A certificate for key, signed by issuerKey in the name of issuer (itself when null).
Certificate makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey)
{
    Certificate certificate(X509_new());
    unsigned char serial[8];
    if (!certificate || RAND_bytes(serial, sizeof serial) != 1)
        return {};
    // Clearing the top bit keeps the serial number below 2^63, so its signed DER form needs no
    // leading zero byte: a first byte of 0xf3 becomes 0x73.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool numbered = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509* signer = issuer ? issuer : certificate.get();
    const bool ca = !issuer;
    // The order of this chain matters, and the first failure ends it. The subject is set before
    // the issuer name because a self-signed certificate copies its own subject. The public key
    // comes before the subject key identifier, which is a hash of it, and "keyid:always" needs the
    // identifier the authority already carries. Signing comes last because the signature covers
    // everything before it. Version 2 is how X.509 encodes v3, which extensions require.
    const bool made = numbered && X509_set_version(certificate.get(), 2) == 1
        && X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600)
        && X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600)
        && X509_set_pubkey(certificate.get(), key) == 1
        && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName),
                                      -1, -1, 0)
            == 1
        && X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer)) == 1
        && addExtension(certificate.get(), signer, NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE")
        && addExtension(certificate.get(), signer, NID_key_usage,
                        ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment")
        && addExtension(certificate.get(), signer, NID_subject_key_identifier, "hash")
        && (ca
            || (addExtension(certificate.get(), signer, NID_authority_key_identifier, "keyid:always")
                && addExtension(certificate.get(), signer, NID_ext_key_usage, "serverAuth")
                && addExtension(certificate.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost")))
        && X509_sign(certificate.get(), issuerKey, EVP_sha256()) > 0;
    return made ? std::move(certificate) : Certificate();
}

template <typename Write>
QByteArray pem(Write write)
{
    std::unique_ptr<BIO, FreeBio> bio(BIO_new(BIO_s_mem()));
    if (!bio || !write(bio.get()))
        return {};
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The bytes are copied while the BIO still owns the memory data points at; it is freed on
    // return.
    return QByteArray(data, size);
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

std::optional<TestCertificates> TestCertificates::make()
{
    const Key authorityKey(EVP_EC_gen("P-256"));
    const Key serverKey(EVP_EC_gen("P-256"));
    if (!authorityKey || !serverKey)
        return std::nullopt;
    // The authority has no issuer and signs itself. It has to exist before the server certificate,
    // which takes its issuer name and key identifier from it.
    const Certificate authority = makeCertificate(authorityKey.get(), "Orvalis Test CA", nullptr, authorityKey.get());
    if (!authority)
        return std::nullopt;
    const Certificate server = makeCertificate(serverKey.get(), "127.0.0.1", authority.get(), authorityKey.get());
    if (!server)
        return std::nullopt;
    TestCertificates made;
    made.authority = QSslCertificate(pem([&](BIO* bio) { return PEM_write_bio_X509(bio, authority.get()) == 1; }));
    made.server = QSslCertificate(pem([&](BIO* bio) { return PEM_write_bio_X509(bio, server.get()) == 1; }));
    made.serverKey = QSslKey(pem([&](BIO* bio) {
                                 return PEM_write_bio_PrivateKey(bio, serverKey.get(), nullptr, nullptr, 0, nullptr,
                                                                 nullptr)
                                     == 1;
                             }),
                             QSsl::Ec);
    // Qt reports PEM it cannot read, including the empty array pem() returns on failure, as a null
    // object, so this one check covers all three conversions.
    if (made.authority.isNull() || made.server.isNull() || made.serverKey.isNull())
        return std::nullopt;
    return made;
}

LoopbackHttps::LoopbackHttps(QObject* parent)
    : QObject(parent)
{
    // Made once per test program: making keys and certificates is the slow part.
    static const std::optional<TestCertificates> certificates = TestCertificates::make();
    // A failure stays in the static too, so later servers of the same program report the error
    // without trying again.
    m_certificates = certificates;
    if (!m_certificates) {
        m_error = QStringLiteral("OpenSSL could not make the test certificates");
        return;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The server's own certificate has to come first in the chain, followed by the one that signed
    // it.
    configuration.setLocalCertificateChain({m_certificates->server, m_certificates->authority});
    configuration.setPrivateKey(m_certificates->serverKey);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server = new QSslServer(this);
    m_server->setSslConfiguration(configuration);
    connect(m_server, &QSslServer::pendingConnectionAvailable, this, &LoopbackHttps::handleConnection);
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        m_error = m_server->errorString();
}

LoopbackHttps::~LoopbackHttps()
{
    if (!m_server)
        return;
    m_server->close();
    // Connections still open (held requests) end with the server.
    const QList<QSslSocket*> open = m_received.keys();
    // The loop runs over a copy of the keys because abort() can emit disconnected at once, and
    // that handler removes the socket from m_received.
    for (QSslSocket* socket : open)
        socket->abort();
}

bool LoopbackHttps::isListening() const
{
    return m_server && m_server->isListening();
}

QUrl LoopbackHttps::url(const QString& path) const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server ? m_server->serverPort() : 0);
    url.setPath(path);
    return url;
}

void LoopbackHttps::serve(const QByteArray& path, const Reply& reply)
{
    m_replies.insert(path, reply);
}

void LoopbackHttps::handleConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied until it
    // returns null.
    while (QTcpSocket* connection = m_server->nextPendingConnection()) {
        auto* socket = qobject_cast<QSslSocket*>(connection);
        if (!socket) {
            connection->deleteLater();
            continue;
        }
        m_received.insert(socket, {});
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { handleData(socket); });
        connect(socket, &QSslSocket::encryptedBytesWritten, this, [this, socket] { feed(socket); });
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            m_received.remove(socket);
            m_streams.remove(socket);
            socket->deleteLater();
        });
        // Bytes that arrived before readyRead was connected would raise no further signal, so they
        // are read here.
        handleData(socket);
    }
}

void LoopbackHttps::handleData(QSslSocket* socket)
{
    // Without this check, operator[] below would make a new entry for a socket that has already
    // disconnected.
    if (!m_received.contains(socket))
        return;
    QByteArray& received = m_received[socket];
    received += socket->readAll();
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = received.left(end).split('\n');
    // Whatever followed the header is dropped with it, so a request body is not kept.
    received.clear();
    const QList<QByteArray> requestLine = lines.constFirst().trimmed().split(' ');
    Request request;
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    m_requests.append(request);
    const Reply reply = m_replies.value(request.path, Reply{404, "not found", {}, false});
    // The request is already recorded, and the socket stays open in m_received until the client
    // leaves or the destructor aborts it.
    if (reply.hold)
        return;
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        response += name + ": " + value + "\r\n";
    // An empty body takes the ordinary way even when endless is set, since feed() would have
    // nothing to repeat.
    if (reply.endless && !reply.body.isEmpty()) {
        socket->write(response + "Connection: close\r\n\r\n");
        m_streams.insert(socket, {reply.body, 0});
        feed(socket);
        return;
    }
    response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    response += reply.body;
    socket->write(response);
    // Closing waits until the pending bytes are written, so the answer still goes out whole.
    socket->disconnectFromHost();
}

void LoopbackHttps::feed(QSslSocket* socket)
{
    // Ordinary answers also raise encryptedBytesWritten; they have no stream and end here.
    const auto stream = m_streams.find(socket);
    if (stream == m_streams.end())
        return;
    auto& [body, sent] = *stream;
    // A few pieces ahead of the client, never the whole stream at once: counted with
    // what waits encrypted for the network.
    while (socket->bytesToWrite() + socket->encryptedBytesToWrite() < 4 * body.size() && sent < kEndlessCap) {
        socket->write(body);
        sent += body.size();
    }
    // The cap is checked between whole bodies: one of 64 KiB reaches it after exactly 16384
    // pieces, while other sizes may overshoot by less than one body. The stream is erased before
    // closing so that signals raised while the rest drains add nothing more.
    if (sent >= kEndlessCap) {
        m_streams.erase(stream);
        socket->disconnectFromHost();
    }
}

} // namespace TestSupport
