#pragma once

#include "platform/Expected.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Mounts and unmounts network shares for the user and lists the shares mounted now.
// A mount may ask for credentials: the question goes to an asker that answers later
// (a dialog, say); the mount waits for that answer. Credentials pass straight through
// to the mount and are kept nowhere. Everything runs on the main thread.
class ShareMounter : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareMounter)

public:
    // The error codes of a mount that the user ended rather than the server: the
    // user cancelled, or a question was answered elsewhere and the mount gave up
    // without a fault (GIO's G_IO_ERROR_CANCELLED and G_IO_ERROR_FAILED_HANDLED).
    static constexpr int cancelledCode = 19;
    static constexpr int failedHandledCode = 30;
    // The code of a failure GIO gives no finer code for (G_IO_ERROR_FAILED): only its
    // text says what went wrong.
    static constexpr int failedCode = 0;

    // What the share wants to know before it mounts.
    struct Question {
        QString message;       // the server's own wording, possibly empty
        QString defaultUser;
        QString defaultDomain;
        bool needsUser = false;
        bool needsDomain = false;
        bool needsPassword = false;
        bool guestAllowed = false;   // the share takes a guest without a password
        bool canRemember = false;    // the desktop's keyring can keep the password
    };
    struct Credentials {
        QString user;
        QString domain;
        QString password;
        bool guest = false;
        bool remember = false;
    };

    // Hands the mount its answer, once: credentials, or nothing to cancel. An answer
    // object dropped without an answer cancels the mount.
    class Answer {
    public:
        virtual ~Answer() = default;
        virtual void give(std::optional<Credentials> credentials) = 0;
    };
    using Asker = std::function<void(const Question&, std::shared_ptr<Answer>)>;

    // The mount point of the share, or nothing when it mounted without one; an error
    // carries the mount's error code.
    using MountDone = std::function<void(Expected<std::optional<QString>>)>;

    // A mounted network share: its mount point and the name the desktop gives it.
    struct Share {
        QString path;
        QString name;
    };

    using QObject::QObject;
    ~ShareMounter() override = default;

    // Mounts the share the URL names ("smb://nas/Freigabe"); done runs once, later.
    virtual void mount(const QString& url, Asker asker, MountDone done) = 0;
    // Unmounts the share mounted exactly there; done(false) when it was refused.
    virtual void unmount(const QString& mountPoint, std::function<void(bool)> done) = 0;
    // The mounted network shares that the mount table does not show (gvfs's own).
    virtual QList<Share> shares() const = 0;

Q_SIGNALS:
    // A share was mounted or unmounted.
    void sharesChanged();
};
