// The updater's requests through Qt Network, in the update module (see UpdateWeb.h).
#include "update/NetworkWeb.h"

#include "update/UpdateLimits.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace {

// The access manager is a child of this object and the finished handlers run with it as context,
// so once it is destroyed no pending done callback runs.
class Requests final : public UpdateWeb {
public:
    Requests(const Settings& settings, QObject* parent)
        : UpdateWeb(parent)
        , m_settings(settings)
        , m_network(new QNetworkAccessManager(this))
    {
        // One PEM text may hold several certificates, so each result is a list that is joined on.
        // Text that holds none adds nothing, and with no authority at all request() leaves the
        // default TLS settings alone.
        for (const QByteArray& pem : m_settings.authorities)
            m_authorities += QSslCertificate::fromData(pem, QSsl::Pem);
    }

    // The answer stays in the reply's memory until it ends. Done is called from the finished
    // handler alone, with the body or with nullopt for every kind of failure.
    void fetch(const QUrl& address, const QString& userAgent, qint64 maxBytes,
               std::function<void(std::optional<QByteArray>)> done) override
    {
        QNetworkReply* reply = m_network->get(request(address, userAgent));
        // The count is the running total, so an answer of exactly maxBytes still passes. Aborting
        // ends the reply with an error, which the handler below turns into nullopt.
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
            if (received > maxBytes)
                reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
            // The reply is still emitting its signal here, so it may only be deleted later, from
            // the event loop.
            reply->deleteLater();
            if (reply->error() == QNetworkReply::NoError
                && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)
                return done(reply->readAll());
            done(std::nullopt);
        });
    }

    // The size is checked when the headers announce it and again on what really arrives. Whatever
    // goes wrong ends the reply, so done is called in one place, the finished handler.
    void download(const QUrl& address, const QString& userAgent, const std::shared_ptr<QFile>& file, qint64 ceiling,
                  qint64 reserve, std::function<void(Ending)> done) override
    {
        QNetworkReply* reply = m_network->get(request(address, userAgent));
        // What arrives waits in memory only until it is written.
        reply->setReadBufferSize(1 << 20);
        // The handlers outlive this call and share this state, hence the shared pointer.
        struct Progress {
            qint64 received = 0;
            bool written = true;
            std::optional<Ending> stopped; // why the download was stopped, when it was
        };
        auto progress = std::make_shared<Progress>();
        // The reason is stored before the abort, because abort() can run the finished handler
        // before it returns, and that handler reads it.
        const auto stop = [reply, progress](Ending why) {
            progress->stopped = why;
            reply->abort();
        };
        const auto fits = [file, reserve](qint64 more) { return UpdateLimits::fits(file->handle(), more, reserve); };
        connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, progress, ceiling, stop, fits] {
            const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
            if (!announced.isValid() || progress->stopped)
                return;
            if (announced.toLongLong() > ceiling)
                stop(Ending::tooLarge);
            else if (!fits(announced.toLongLong()))
                stop(Ending::noRoom);
        });
        connect(reply, &QNetworkReply::readyRead, reply, [reply, file, progress, ceiling, stop, fits] {
            const QByteArray chunk = reply->readAll();
            if (progress->stopped || !progress->written)
                return;
            // Counted before it is written: with a ceiling of 100 and 90 received, a chunk of 20
            // makes 110 and stops the download with 90 bytes in the file.
            progress->received += chunk.size();
            if (progress->received > ceiling)
                return stop(Ending::tooLarge);
            if (!fits(chunk.size()))
                return stop(Ending::noRoom);
            if (file->write(chunk) != chunk.size()) {
                // No reason is set here, so the finished handler falls back to Ending::failed.
                progress->written = false;
                reply->abort();
            }
        });
        connect(reply, &QNetworkReply::finished, this, [reply, file, progress, ceiling, done = std::move(done)] {
            reply->deleteLater();
            // Bytes can be left that no readyRead handed over. With none left, the write below is
            // of 0 bytes and succeeds.
            const QByteArray rest = progress->stopped ? QByteArray() : reply->readAll();
            progress->received += rest.size();
            if (!progress->stopped && progress->received > ceiling)
                progress->stopped = Ending::tooLarge;
            // The order matters: after a stop or a failed write nothing more goes into the file.
            // The flush brings out a write error that buffering would hide.
            const bool complete =
                !progress->stopped && progress->written && file->write(rest) == rest.size() && file->flush();
            file->close();
            if (!complete || reply->error() != QNetworkReply::NoError
                || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
                return done(progress->stopped.value_or(Ending::failed));
            done(Ending::complete);
        });
    }

private:
    QNetworkRequest request(const QUrl& url, const QString& userAgent) const
    {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        // This limits the time without any transfer, not the length of the whole download.
        request.setTransferTimeout(int(m_settings.transferLimit.count()));
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
        if (!m_authorities.isEmpty()) {
            // A test's own authority is trusted beside the system's, for this updater's
            // requests only. The system's authorities are read from disk once; reading
            // them is slow.
            static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            // Setting the list replaces the old one, so the system's authorities have to be part
            // of it.
            ssl.setCaCertificates(system + m_authorities);
            request.setSslConfiguration(ssl);
        }
        return request;
    }

    const Settings m_settings;
    QList<QSslCertificate> m_authorities;
    QNetworkAccessManager* m_network;
};

} // namespace

UpdateWeb* NetworkWeb::make(const UpdateWeb::Settings& settings, QObject* parent)
{
    return new Requests(settings, parent);
}
