/*
 * Finds, names, ejects, mounts and unmounts volumes through GIO. Lookups by mount point go through
 * withMount(), unless a Backend set by setBackend() answers canEject(), eject() and name()
 * instead. Mounting and unmounting are asynchronous: a MountCall or UnmountCall on the heap
 * travels through GIO as user data, and the finishing callback takes it back into a unique_ptr and
 * reports to done. Password questions reach the asker through askPassword() and return through an
 * OperationAnswer. GioShareMounter also turns the monitor's mount signals into sharesChanged().
 */
#include "platform/GioMounts.h"

#include "platform/Paths.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <gio/gio.h>

#include <memory>
#include <string.h>
#include <utility>

namespace GioMounts {

namespace {

std::optional<Backend>& backend()
{
    static std::optional<Backend> stand;
    return stand;
}

// Calls visit with the monitor's mount whose root lies exactly at mountPoint; the
// mount is released afterwards. False when there is none.
template <typename Visit>
bool withMount(const QString& mountPoint, Visit visit)
{
    // Both paths go through Paths::standardized, so the caller's way of writing the path does not
    // decide the match.
    const QString wanted = Paths::standardized(mountPoint);
    GVolumeMonitor* monitor = g_volume_monitor_get();
    GList* mounts = g_volume_monitor_get_mounts(monitor);
    GMount* found = nullptr;
    for (GList* it = mounts; it && !found; it = it->next) {
        auto* mount = static_cast<GMount*>(it->data);
        GFile* root = g_mount_get_root(mount);
        // A root without a local path gives null, for instance a gvfs share without its FUSE
        // bridge; such a mount cannot match.
        if (char* path = g_file_get_path(root)) {
            if (Paths::standardized(Paths::decode(path)) == wanted)
                found = G_MOUNT(g_object_ref(mount));
            g_free(path);
        }
        g_object_unref(root);
    }
    // found holds a reference of its own, so the list can be freed before visit runs.
    g_list_free_full(mounts, g_object_unref);
    g_object_unref(monitor);
    if (!found)
        return false;
    visit(found);
    g_object_unref(found);
    return true;
}

// The finish function has to be called to collect the result and its error, even though nobody
// waits for the outcome.
void ejectFinished(GObject* source, GAsyncResult* result, gpointer)
{
    GError* error = nullptr;
    // A volume in use stays mounted; nobody is told.
    if (!g_mount_eject_with_operation_finish(G_MOUNT(source), result, &error))
        g_clear_error(&error);
}

} // namespace

bool canEject(const QString& mountPoint)
{
    if (backend())
        return backend()->canEject(mountPoint);
    // Stays false when no mount lies at that point, as the visitor is not called then.
    bool can = false;
    withMount(mountPoint, [&](GMount* mount) { can = g_mount_can_eject(mount); });
    return can;
}

void eject(const QString& mountPoint)
{
    if (backend()) {
        backend()->eject(mountPoint);
        return;
    }
    withMount(mountPoint, [](GMount* mount) {
        // No force flag and no mount operation: a busy volume may refuse, and no question can be
        // put to the user.
        g_mount_eject_with_operation(mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr, ejectFinished, nullptr);
    });
}

std::optional<QString> name(const QString& mountPoint)
{
    if (backend())
        return backend()->name(mountPoint);
    std::optional<QString> result;
    withMount(mountPoint, [&](GMount* mount) {
        if (char* text = g_mount_get_name(mount)) {
            result = QString::fromUtf8(text);
            g_free(text);
        }
    });
    return result;
}

void setBackend(std::optional<Backend> stand)
{
    backend() = std::move(stand);
}

} // namespace GioMounts

// ---------------------------------------------------------------------------------
// Mounting

namespace GioMounts {

// Compares whole names in lower case: "SMB" matches "smb", while "smb2" and "file" match nothing.
bool isNetworkScheme(const QString& scheme)
{
    static const QStringList network = {
        QStringLiteral("smb"),  QStringLiteral("afp"),    QStringLiteral("sftp"), QStringLiteral("ssh"),
        QStringLiteral("ftp"),  QStringLiteral("ftps"),   QStringLiteral("ftpis"), QStringLiteral("dav"),
        QStringLiteral("davs"), QStringLiteral("dav+sd"), QStringLiteral("davs+sd"), QStringLiteral("nfs"),
        QStringLiteral("webdav"), QStringLiteral("network")};
    return network.contains(scheme.toLower());
}

} // namespace GioMounts

namespace {

// mountFinished() hands GIO's error code on as a plain number, so these constants must equal GIO's
// for a caller to recognise a cancelled mount.
static_assert(ShareMounter::cancelledCode == G_IO_ERROR_CANCELLED);
static_assert(ShareMounter::failedHandledCode == G_IO_ERROR_FAILED_HANDLED);
static_assert(ShareMounter::failedCode == G_IO_ERROR_FAILED);

// GIO may pass null for a text it does not have; that becomes a null QString.
QString fromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// The path of the mount that holds file, or nothing.
std::optional<QString> mountPointOf(GFile* file)
{
    // Stays empty without an enclosing mount, and also when the mount's root has no local path.
    std::optional<QString> result;
    if (GMount* mount = g_file_find_enclosing_mount(file, nullptr, nullptr)) {
        GFile* root = g_mount_get_root(mount);
        if (char* path = g_file_get_path(root)) {
            result = Paths::standardized(Paths::decode(path));
            g_free(path);
        }
        g_object_unref(root);
        g_object_unref(mount);
    }
    return result;
}

// One answer to one password question. Replying twice is a GIO fault, so the first
// answer wins; an answer never given cancels, so a dialog closed by its window's end
// does not leave the mount waiting for ever.
class OperationAnswer final : public ShareMounter::Answer {
public:
    // Takes a reference of its own, as the answer may be given long after the signal handler has
    // returned.
    explicit OperationAnswer(GMountOperation* operation)
        : m_operation(G_MOUNT_OPERATION(g_object_ref(operation)))
    {
    }
    ~OperationAnswer() override
    {
        if (m_operation) {
            g_mount_operation_reply(m_operation, G_MOUNT_OPERATION_ABORTED);
            g_object_unref(m_operation);
        }
    }
    Q_DISABLE_COPY_MOVE(OperationAnswer)

    void give(std::optional<ShareMounter::Credentials> credentials) override
    {
        if (!m_operation)
            return;
        // Cleared before replying, so that a second give() returns at once and the destructor
        // neither replies nor releases again.
        GMountOperation* operation = std::exchange(m_operation, nullptr);
        if (!credentials) {
            g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
        } else {
            g_mount_operation_set_anonymous(operation, credentials->guest);
            if (!credentials->guest) {
                g_mount_operation_set_username(operation, credentials->user.toUtf8().constData());
                g_mount_operation_set_domain(operation, credentials->domain.toUtf8().constData());
                // Held in a named buffer so that it can be wiped once GIO has its own copy;
                // explicit_bzero, because a compiler may drop a memset on memory that is not read
                // again.
                QByteArray password = credentials->password.toUtf8();
                g_mount_operation_set_password(operation, password.constData());
                explicit_bzero(password.data(), size_t(password.size()));
            }
            g_mount_operation_set_password_save(operation, credentials->remember ? G_PASSWORD_SAVE_PERMANENTLY
                                                                                 : G_PASSWORD_SAVE_NEVER);
            // Comes last, since the reply lets the mount go on with the fields set above.
            g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
        }
        g_object_unref(operation);
    }

private:
    GMountOperation* m_operation;
};

// The state of one mount, from mount() until mountFinished() frees it.
struct MountCall {
    GFile* file = nullptr;
    GMountOperation* operation = nullptr;
    ShareMounter::Asker asker;
    ShareMounter::MountDone done;
    ~MountCall()
    {
        // An OperationAnswer still held by the asker can keep the operation alive beyond this
        // call, so the handler must go, or it would be run with a dangling pointer.
        g_signal_handlers_disconnect_by_data(operation, this);
        g_object_unref(operation);
        g_object_unref(file);
    }
};

void askPassword(GMountOperation* operation, const char* message, const char* defaultUser, const char* defaultDomain,
                 GAskPasswordFlags flags, gpointer data)
{
    auto* call = static_cast<MountCall*>(data);
    // GMountOperation's own handler runs after this one and answers "unhandled" from
    // an idle callback; the first answer wins, so it would end the mount before the
    // user answered. The question is ours alone.
    g_signal_stop_emission_by_name(operation, "ask-password");
    ShareMounter::Question question;
    question.message = fromUtf8(message);
    question.defaultUser = fromUtf8(defaultUser);
    question.defaultDomain = fromUtf8(defaultDomain);
    // Each flag becomes one bool: NEED_PASSWORD with SAVING_SUPPORTED gives needsPassword and
    // canRemember and leaves the other three false.
    question.needsUser = flags & G_ASK_PASSWORD_NEED_USERNAME;
    question.needsDomain = flags & G_ASK_PASSWORD_NEED_DOMAIN;
    question.needsPassword = flags & G_ASK_PASSWORD_NEED_PASSWORD;
    question.guestAllowed = flags & G_ASK_PASSWORD_ANONYMOUS_SUPPORTED;
    question.canRemember = flags & G_ASK_PASSWORD_SAVING_SUPPORTED;
    // Each question gets a new answer object, so a question repeated after a wrong password can be
    // answered again.
    auto answer = std::make_shared<OperationAnswer>(operation);
    if (call->asker)
        call->asker(question, std::move(answer));
    // Without an asker the answer goes out of scope here and cancels.
}

void mountFinished(GObject* source, GAsyncResult* result, gpointer data)
{
    // Takes back the ownership that mount() gave to GIO, so the call is freed on both ways out.
    std::unique_ptr<MountCall> call(static_cast<MountCall*>(data));
    GError* error = nullptr;
    const bool mounted = g_file_mount_enclosing_volume_finish(G_FILE(source), result, &error);
    // A share mounted before counts as mounted now.
    if (!mounted && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED)) {
        Error failure{error->code, fromUtf8(error->message)};
        g_clear_error(&error);
        call->done(failure);
        return;
    }
    g_clear_error(&error);
    // The path is empty when the share has no local one; the mount still counts as a success.
    call->done(mountPointOf(call->file));
}

// gvfs refuses an unmount as busy for a moment after a share was mounted or another one
// went (its FUSE bridge still finishing requests); a refused unmount is asked once more
// after a second, as a user pressing "Trennen" again would.
struct UnmountCall {
    // Null once the mounter is destroyed; unmountFinished() then does not ask again and reports
    // the refusal.
    QPointer<GioShareMounter> mounter;
    QString mountPoint;
    std::function<void(bool)> done;
    bool retried = false;
};

void startUnmount(std::unique_ptr<UnmountCall> call);

void unmountFinished(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<UnmountCall> call(static_cast<UnmountCall*>(data));
    GError* error = nullptr;
    const bool ok = g_mount_unmount_with_operation_finish(G_MOUNT(source), result, &error);
    const bool busy = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_BUSY);
    g_clear_error(&error);
    // Only a busy refusal is tried again, and only once: the first sets retried and waits 1000 ms,
    // a second ends in done(false).
    if (!ok && busy && !call->retried && call->mounter) {
        call->retried = true;
        GioShareMounter* mounter = call->mounter;
        QTimer::singleShot(1000, mounter, [shared = std::shared_ptr<UnmountCall>(call.release())]() mutable {
            startUnmount(std::make_unique<UnmountCall>(std::move(*shared)));
        });
        return;
    }
    call->done(ok);
}

void startUnmount(std::unique_ptr<UnmountCall> call)
{
    const QString mountPoint = call->mountPoint;
    // The call passes to GIO only if a mount is found and the visitor runs. Otherwise it is still
    // owned here, and done(false) is called before this function returns.
    const bool started = GioMounts::withMount(mountPoint, [&](GMount* mount) {
        g_mount_unmount_with_operation(mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr, unmountFinished,
                                       call.release());
    });
    if (!started)
        call->done(false);
}

void mountsChanged(GVolumeMonitor*, GMount*, gpointer data)
{
    Q_EMIT static_cast<GioShareMounter*>(data)->sharesChanged();
}

} // namespace

GioShareMounter::GioShareMounter(QObject* parent)
    : ShareMounter(parent)
{
    // g_volume_monitor_get returns a reference, kept until the destructor so that the monitor and
    // its signals last as long as this object.
    GVolumeMonitor* monitor = g_volume_monitor_get();
    m_monitor = monitor;
    g_signal_connect(monitor, "mount-added", G_CALLBACK(mountsChanged), this);
    g_signal_connect(monitor, "mount-removed", G_CALLBACK(mountsChanged), this);
}

GioShareMounter::~GioShareMounter()
{
    auto* monitor = static_cast<GVolumeMonitor*>(m_monitor);
    // Other holders may keep the monitor alive, so the handlers must be cut before this object
    // goes.
    g_signal_handlers_disconnect_by_data(monitor, this);
    g_object_unref(monitor);
}

void GioShareMounter::mount(const QString& url, Asker asker, MountDone done)
{
    // Holds no pointer to the mounter, so done still runs if the mounter is destroyed while the
    // mount is under way.
    auto* call = new MountCall;
    call->file = g_file_new_for_uri(url.toUtf8().constData());
    call->operation = g_mount_operation_new();
    call->asker = std::move(asker);
    call->done = std::move(done);
    g_signal_connect(call->operation, "ask-password", G_CALLBACK(askPassword), call);
    g_file_mount_enclosing_volume(call->file, G_MOUNT_MOUNT_NONE, call->operation, nullptr, mountFinished, call);
}

void GioShareMounter::unmount(const QString& mountPoint, std::function<void(bool)> done)
{
    startUnmount(std::make_unique<UnmountCall>(UnmountCall{this, mountPoint, std::move(done)}));
}

QList<ShareMounter::Share> GioShareMounter::shares() const
{
    QList<Share> result;
    GList* mounts = g_volume_monitor_get_mounts(static_cast<GVolumeMonitor*>(m_monitor));
    for (GList* it = mounts; it; it = it->next) {
        auto* mount = static_cast<GMount*>(it->data);
        GFile* root = g_mount_get_root(mount);
        char* scheme = g_file_get_uri_scheme(root);
        char* path = g_file_get_path(root);
        // A share needs both a network scheme and a local path: "smb" with its FUSE path is
        // listed, "mtp" is not, and neither is "smb" without a path.
        if (scheme && path && GioMounts::isNetworkScheme(QString::fromUtf8(scheme))) {
            char* name = g_mount_get_name(mount);
            result.append({Paths::standardized(Paths::decode(path)), fromUtf8(name)});
            g_free(name);
        }
        g_free(path);
        g_free(scheme);
        g_object_unref(root);
    }
    g_list_free_full(mounts, g_object_unref);
    return result;
}

#include "moc_ShareMounter.cpp"
#include "moc_GioMounts.cpp"
