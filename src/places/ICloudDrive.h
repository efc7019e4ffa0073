#pragma once

#include "platform/Background.h"

#include <QObject>
#include <QString>

// Whether the folder "iCloud Drive" is there in the home folder, found out
// without making the window wait. On a local volume the folder is looked at
// when asked. Where it may lie on a share (one mounted there, or a home on a
// share) it is looked at on a worker, one look at a time, and there() gives the
// last answer (of any window of the program) until the next comes.
class ICloudDrive final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ICloudDrive)

public:
    explicit ICloudDrive(QObject* parent = nullptr);

    // The folder, standardized.
    static QString folder();

    // True while the folder is there, as far as is known now: a local folder is
    // looked at now, any other gives the last answer of a worker (false before
    // the first).
    bool there() const;
    // Has a worker look again at a folder that may lie on a share; answered()
    // follows. Nothing to do for a local folder.
    void look();

Q_SIGNALS:
    // A worker answered: there() may have changed.
    void answered();

private:
    Background::OneRunAtATime m_looks;
};
