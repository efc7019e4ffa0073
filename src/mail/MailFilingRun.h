#pragma once

#include "mail/MailRecords.h"
#include "mail/MailRequests.h"
#include "platform/Expected.h"
#include "platform/RunningWork.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>

class MailScanner;

// One filing of receipt hits: hit by hit, the receipt files (copies of the previews,
// else fetched from the mail store) are named and moved into the year folder of the
// hit's area, each file's row added to the area's overview as soon as the file lies
// there; then, when set, its mail moves into the archive mailbox. A hit counts as done
// (stored at once) only when its whole filing is: files, rows and the mail's move;
// before the move begins the mail is recorded as filed with its move to come
// (MailScanner::pendingMoves), so a filing cut short there (a quit, a kill, a refused
// move) is finished by the next scan, which moves the mail without filing anything
// again. A file that a killed run placed already (in the target folder under the same
// name, or the name numbered for a collision, with the same bytes) is not filed
// again: it gets its row when it has none. So a run that is killed anywhere leaves no
// filed receipt without its row after the next run, and files no receipt twice. At
// the end the handled hits leave the list and the summary stands in the scanner's
// status. While it runs the filing is registered as running work (RunningWork); its
// cancel stops it before the next hit. The file work of a hit runs on a worker; the
// run is a child of the scanner, so results for a scanner that is gone are dropped.
class MailFilingRun final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MailFilingRun)

public:
    // What filing one hit came to.
    struct Outcome {
        // Files the hit had in its work folder, and those filed.
        int files = 0;
        int filed = 0;
        // Why the first file that was not filed stayed.
        QString failure;
        // Why the first overview row could not be written.
        QString overviewFailure;
        // The folders that received a file or an overview row.
        QStringList changed;
    };

    // Called on the main thread when a hit's files are filed, their rows written and
    // its move recorded as to come, just before its mail is moved into the archive
    // mailbox: the point at which the tests of a killed filing stop the program.
    using ArchivingHook = std::function<void(const MailHit& hit)>;
    static ArchivingHook& archivingHook();

    // Called on the worker that files a hit, once a receipt's file lies in its folder
    // and again once its overview row is written: the points at which the tests of a
    // killed filing stop the program between the two.
    enum class FilingStep { placed, rowWritten };
    using FilingHook = std::function<void(FilingStep step, const QString& filed)>;
    static FilingHook& filingHook();

    // Files the hits of the ids that no running filing holds; the future finishes with
    // the summary. Without such a hit nothing happens at all.
    static QFuture<void> start(MailScanner& scanner, const QSet<QUuid>& ids);

    // The title under which a filing is registered as running work.
    static QString workTitle();

    // Stops the filing the way its own end does, before the next hit: the hit under
    // way is filed whole (its files, rows and the move of its mail), the hits after it
    // stay in the list, not filed. The run ends as usual, its summary in the status.
    void cancel();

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
    void finished();

    MailScanner& m_scanner;
    QList<MailHit> m_hits;
    QSet<QUuid> m_held;
    std::shared_ptr<QPromise<void>> m_promise;
    QString m_workFolder;
    QString m_workFailure;
    qsizetype m_next = 0;
    int m_filed = 0;
    int m_notFiled = 0;
    QString m_firstFailure;
    QString m_overviewFailure;
    MailRequests::MoveTally m_moves;
    QSet<QUuid> m_leaving;
    bool m_cancelled = false;
    RunningWork::Ticket m_ticket;
};
