#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The free bytes of a volume as the panes show them. A pane reads the figure with its
// listing; every reading is told to all panes, and those whose folder lies on the same
// volume take it over, so that two panes on one volume never show two figures. A
// volume is known by the file-system id the kernel reports, which bind mounts of one
// file system share. The readings go out on the main thread.
class FreeSpace final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FreeSpace)

public:
    // One reading: the bytes an ordinary user may still write, and the volume's id
    // (none when the kernel gives none). Both empty when the folder cannot be asked.
    struct Reading {
        std::optional<qint64> bytes;
        std::optional<quint64> volume;
    };
    // Asks the kernel about the volume that holds the folder; callable from any thread.
    static Reading read(const QString& folder);

    static FreeSpace& shared();

    // Tells every pane the reading; one without a volume id or figure tells nobody.
    void report(const Reading& reading);

Q_SIGNALS:
    void reported(quint64 volume, qint64 bytes);

private:
    FreeSpace() = default;
};
