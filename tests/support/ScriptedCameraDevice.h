#pragma once

#include "platform/CameraDevice.h"

#include <QList>

#include <atomic>
#include <memory>
#include <unistd.h>

// A camera that answers from a script, for what a real device cannot be made to do on
// demand: refusing to open, files without name or date, unsafe names, short or lost
// downloads. The script is shared, so a test can change it while a session uses it.
class ScriptedCameraDevice final : public CameraDevice {
public:
    struct File {
        CameraItem item;
        QByteArray data;         // what a download writes
        bool loseDownload = false; // the download never answers until released
    };
    struct Script {
        std::optional<Error> openError;
        QList<File> files;
        std::atomic<bool> released{false}; // lets a lost download end (with an error)
        std::atomic<int> opens{0};
        std::atomic<int> closes{0};
        std::atomic<int> lists{0};
        std::atomic<bool> changed{false}; // the device reports a change at the next wait
        QList<CameraItem> removed;
    };

    explicit ScriptedCameraDevice(std::shared_ptr<Script> script)
        : m_script(std::move(script))
    {
    }

    Expected<void> open() override
    {
        ++m_script->opens;
        if (m_script->openError)
            return *m_script->openError;
        m_open = true;
        return {};
    }
    bool isOpen() const override { return m_open; }
    Expected<QList<CameraItem>> list() override
    {
        ++m_script->lists;
        QList<CameraItem> items;
        for (const File& file : std::as_const(m_script->files))
            items.append(file.item);
        return items;
    }
    Expected<QByteArray> thumbnailData(const CameraItem& item) override
    {
        if (const File* file = find(item))
            return file->data;
        return Error::message(QStringLiteral("Die Datei ist nicht mehr auf dem Gerät"));
    }
    Expected<void> download(const CameraItem& item, int fd) override
    {
        const File* file = find(item);
        if (!file)
            return Error::message(QStringLiteral("Die Datei ist nicht mehr auf dem Gerät"));
        if (file->loseDownload) {
            while (!m_script->released)
                ::usleep(1000);
            return Error::message(QStringLiteral("Das Gerät antwortet nicht"));
        }
        if (::write(fd, file->data.constData(), size_t(file->data.size())) != file->data.size())
            return Error::message(QStringLiteral("Schreiben fehlgeschlagen"));
        return {};
    }
    Expected<void> remove(const CameraItem& item) override
    {
        m_script->removed.append(item);
        return {};
    }
    Expected<bool> waitForChange(int) override { return m_script->changed.exchange(false); }
    void close() override
    {
        if (m_open)
            ++m_script->closes;
        m_open = false;
    }

private:
    const File* find(const CameraItem& item) const
    {
        for (const File& file : std::as_const(m_script->files))
            if (file.item == item)
                return &file;
        return nullptr;
    }

    std::shared_ptr<Script> m_script;
    bool m_open = false;
};
