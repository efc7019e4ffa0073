#pragma once

#include "mail/MailRecords.h"
#include "platform/Expected.h"

#include <QFuture>
#include <QMap>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

class MailScanner;

// One filing of receipt hits: hit by hit, the receipt files (copies of the previews,
// else fetched from the mail store) are named, moved into the year folder of the
// hit's area and noted for the area's overview; a hit that filed a file is done and,
// when set, its mail moves into the archive mailbox. At the end each overview is
// written once, the handled hits leave the list and the summary stands in the
// scanner's status. The file work of a hit runs on a worker; the run is a child of
// the scanner, so results for a scanner that is gone are dropped.
class MailFilingRun final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailFilingRun)

public:
    // What filing one hit came to.
    struct Outcome {
        // Files the hit had in its work folder, and those filed.
        int files = 0;
        int filed = 0;
        // Overview lines for the hit's area.
        QStringList rows;
        // Why the first file that was not filed stayed.
        QString failure;
    };

    // Files the hits of the ids that no running filing holds; the future finishes with
    // the summary. Without such a hit nothing happens at all.
    static QFuture<void> start(MailScanner& scanner, const QSet<QUuid>& ids);

    // The folder a file of the hit goes into: the hit's own folder, else the area
    // folder, the kind's folder and the year. An error when that base is no full path.
    static Expected<QString> targetFolder(const MailHit& hit, const QString& areaFolder, const QDate& day);

private:
    MailFilingRun(MailScanner& scanner, QList<MailHit> hits, QSet<QUuid> held,
                  std::shared_ptr<QPromise<void>> promise);

    void fileNext();
    void hitFiled(const MailHit& hit, const Outcome& outcome);
    void mailMoved(const MailHit& hit, const Expected<bool>& moved);
    void hitDone(const MailHit& hit, bool leaves);
    void overviewsWritten(const QStringList& failures);

    MailScanner& m_scanner;
    QList<MailHit> m_hits;
    QSet<QUuid> m_held;
    std::shared_ptr<QPromise<void>> m_promise;
    QString m_workFolder;
    qsizetype m_next = 0;
    int m_filed = 0;
    int m_moved = 0;
    int m_notFiled = 0;
    QString m_firstFailure;
    std::optional<QString> m_moveRefused;
    QMap<MailArea, QStringList> m_rows;
    QSet<QUuid> m_leaving;
    QSet<QString> m_doneMails;
};
