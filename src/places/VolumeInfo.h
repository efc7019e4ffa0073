#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The name and fill level of one volume, as its sidebar row shows them. The values are
// read once, on a small pool of its own, so a volume whose statfs hangs holds up
// nothing else; they arrive only while this object lives. Until then the name is the
// mount point's last component ("Dateisystem" for "/") and nothing is known of the
// capacity. Free space is what the user may still write. Main thread only.
class VolumeInfo final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VolumeInfo)

public:
    // Starts reading at once.
    explicit VolumeInfo(const QString& url, QObject* parent = nullptr);

    const QString& url() const { return m_url; }
    // The name read, or the fallback while nothing was read.
    QString shownName() const;
    // Empty until read.
    const QString& name() const { return m_name; }
    qint64 total() const { return m_total; }
    qint64 free() const { return m_free; }

    // What the bar shows as used: total less free, never below 0.
    static qint64 used(qint64 total, qint64 free);
    // True when more than 90 % are used; exactly 90 % is not yet critical.
    static bool isCritical(qint64 total, qint64 free);
    // "<frei> frei von <gesamt>" with the program's byte formatter.
    static QString caption(qint64 total, qint64 free);

Q_SIGNALS:
    // The values were read.
    void changed();

private:
    void read();

    QString m_url;
    QString m_name;
    qint64 m_total = 0;
    qint64 m_free = 0;
};
