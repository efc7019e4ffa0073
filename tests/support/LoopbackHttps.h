#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QUrl>

#include <optional>

class QSslServer;
class QSslSocket;

namespace TestSupport {

// A certificate authority and a server certificate for 127.0.0.1 and localhost, made
// by the test with OpenSSL and trusted by nothing but what the test hands them to.
struct TestCertificates {
    QSslCertificate authority;
    QSslCertificate server;
    QSslKey serverKey;

    // A fresh authority and a server certificate it signed, valid from an hour ago
    // for a day; nothing when OpenSSL fails.
    static std::optional<TestCertificates> make();
};

// An HTTPS server on 127.0.0.1 for the update tests: it answers GET requests for the
// paths the test gives with the status, headers and body the test gives (404 for any
// other path), or holds a request without ever answering, and records every request.
// It runs on the test's thread and stops when destroyed, closing every connection.
class LoopbackHttps final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoopbackHttps)

public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        // Never answered: for limits on slow servers.
        bool hold = false;
        // The body sent again and again without a Content-Length (the test may give
        // one among the headers) until the client goes, or kEndlessCap bytes: for
        // limits on downloads.
        bool endless = false;
    };
    // Where an endless answer stops all the same, so that the server ends by itself.
    static constexpr qint64 kEndlessCap = qint64(1) << 30;

    struct Request {
        QByteArray method;
        QByteArray path;
        // Header names in lower case.
        QHash<QByteArray, QByteArray> headers;
    };

    // Listens on a free port of 127.0.0.1 with certificates made for it (once per test
    // program, shared by its servers).
    explicit LoopbackHttps(QObject* parent = nullptr);
    ~LoopbackHttps() override;

    // False when the certificates could not be made or the port not opened; why in error().
    bool isListening() const;
    QString error() const { return m_error; }

    // The authority that signed the server's certificate, for the client under test.
    QSslCertificate authority() const { return m_certificates ? m_certificates->authority : QSslCertificate(); }
    // https://127.0.0.1:<port><path>
    QUrl url(const QString& path) const;

    // What the server answers for a path from now on.
    void serve(const QByteArray& path, const Reply& reply);
    // The requests received so far, oldest first.
    const QList<Request>& requests() const { return m_requests; }

private:
    void handleConnection();
    void handleData(QSslSocket* socket);
    void feed(QSslSocket* socket);

    std::optional<TestCertificates> m_certificates;
    QSslServer* m_server = nullptr;
    QString m_error;
    QHash<QByteArray, Reply> m_replies;
    QHash<QSslSocket*, QByteArray> m_received;
    // Endless answers under way: the body repeated, and how much of it was sent.
    QHash<QSslSocket*, std::pair<QByteArray, qint64>> m_streams;
    QList<Request> m_requests;
};

} // namespace TestSupport
