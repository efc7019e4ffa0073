#pragma once

#include "platform/Paths.h"

#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

// Another program writing into a folder while it is moved: a thread that makes new
// files there one after another (in turn in each of the given subfolders, "" for the
// folder itself) and appends one record to a log file with each, from start() until
// stop(). A test calls writeMore(n) from the move's seam between its copy and its
// removal, so that n files and records are written in that window for certain;
// everything written is listed for the checks afterwards.
class BusyWriter final {
public:
    BusyWriter(QString folder, QStringList subfolders, QString log)
        : m_folder(std::move(folder)), m_subfolders(std::move(subfolders)), m_log(std::move(log))
    {
    }
    ~BusyWriter() { stop(); }
    BusyWriter(const BusyWriter&) = delete;
    BusyWriter& operator=(const BusyWriter&) = delete;

    void start()
    {
        m_thread = std::thread([this] { run(); });
    }

    // Returns once count more files and records have been written since the call.
    void writeMore(int count)
    {
        std::unique_lock lock(m_lock);
        const int wanted = m_written + count;
        m_changed.wait(lock, [&] { return m_written >= wanted || m_failed; });
    }

    void stop()
    {
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        if (m_thread.joinable())
            m_thread.join();
    }

    // The files written, relative to the folder, in the order written.
    QStringList files() const
    {
        std::lock_guard lock(m_lock);
        return m_files;
    }
    // The log's content as it must be: one line per record written.
    QByteArray records() const
    {
        std::lock_guard lock(m_lock);
        return m_records;
    }
    bool failed() const
    {
        std::lock_guard lock(m_lock);
        return m_failed;
    }

    static QByteArray contentOf(const QString& file) { return "neu: " + file.toUtf8(); }

private:
    static bool write(const QString& path, const QByteArray& bytes, int flags)
    {
        const int fd = ::open(Paths::encode(path).constData(), O_WRONLY | O_CLOEXEC | flags, 0644);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        return ::close(fd) == 0 && written;
    }

    void run()
    {
        for (int n = 0;; ++n) {
            {
                std::lock_guard lock(m_lock);
                if (m_stop)
                    return;
            }
            const QString sub = m_subfolders.at(n % m_subfolders.size());
            const QString file = (sub.isEmpty() ? QString() : sub + u'/') + QStringLiteral("neu-%1.txt").arg(n);
            const QByteArray record = "Eintrag " + QByteArray::number(n) + '\n';
            const bool ok = write(m_folder + u'/' + file, contentOf(file), O_CREAT | O_EXCL)
                && write(m_log, record, O_APPEND);
            std::lock_guard lock(m_lock);
            if (!ok) {
                m_failed = true;
                m_changed.notify_all();
                return;
            }
            m_files.append(file);
            m_records += record;
            ++m_written;
            m_changed.notify_all();
        }
    }

    const QString m_folder;
    const QStringList m_subfolders;
    const QString m_log;
    std::thread m_thread;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    int m_written = 0;
    bool m_stop = false;
    bool m_failed = false;
    QStringList m_files;
    QByteArray m_records;
};
