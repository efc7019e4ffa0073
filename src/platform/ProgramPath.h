#pragma once

#include <QMutex>
#include <QString>

// Where an outside program is found: its standard place unless a test program
// points elsewhere (to show a missing program, or a small script standing in for
// it). Safe to read from worker threads while it is replaced.
class ProgramPath final {
public:
    using Standard = QString (*)();

    explicit ProgramPath(Standard standard)
        : m_standard(standard)
    {
    }
    ProgramPath(const ProgramPath&) = delete;
    ProgramPath& operator=(const ProgramPath&) = delete;

    QString path() const
    {
        QMutexLocker locker(&m_lock);
        return m_path.isEmpty() ? m_standard() : m_path;
    }
    // An empty text restores the standard place.
    void set(const QString& path)
    {
        QMutexLocker locker(&m_lock);
        m_path = path;
    }

private:
    mutable QMutex m_lock;
    Standard m_standard;
    QString m_path;
};
