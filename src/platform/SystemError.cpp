/*
 * Turns errno numbers into German sentences for people to read, by a fixed table instead of the C
 * library's own messages. The number comes in as an argument and errno itself is not read here, so
 * a caller has to save errno before another call can change it.
 */
#include "platform/SystemError.h"

#include <cerrno>

namespace SystemError {

QString text(int errnum)
{
    // The constants must differ in value: on Linux ENOTSUP equals EOPNOTSUPP, so adding a case for
    // it would not compile.
    switch (errnum) {
    case 0: return QStringLiteral("Kein Fehler.");
    case EPERM: return QStringLiteral("Der Vorgang ist nicht erlaubt.");
    case EACCES: return QStringLiteral("Zugriff verweigert. Dir fehlen die nötigen Rechte.");
    case ENOENT: return QStringLiteral("Das Objekt existiert nicht (mehr).");
    case EEXIST: return QStringLiteral("Ein Objekt mit diesem Namen ist bereits vorhanden.");
    case ENOSPC: return QStringLiteral("Auf dem Datenträger ist nicht genug Platz.");
    case EDQUOT: return QStringLiteral("Dein Speicherkontingent auf diesem Datenträger ist erschöpft.");
    case EROFS: return QStringLiteral("Der Datenträger ist schreibgeschützt.");
    case EXDEV: return QStringLiteral("Das Objekt liegt auf einem anderen Datenträger.");
    case ENOTEMPTY: return QStringLiteral("Der Ordner ist nicht leer.");
    case EISDIR: return QStringLiteral("Das Objekt ist ein Ordner.");
    // open() gives ENXIO for a socket, or for a FIFO opened write-only and non-blocking with no
    // reader, hence the wording about the kind of file.
    case ENXIO: return QStringLiteral("Das Objekt ist keine gewöhnliche Datei.");
    case ENOTDIR: return QStringLiteral("Das Objekt ist kein Ordner.");
    case ENAMETOOLONG: return QStringLiteral("Der Name ist zu lang.");
    case ELOOP: return QStringLiteral("Zu viele symbolische Links hintereinander.");
    case EIO: return QStringLiteral("Beim Lesen oder Schreiben ist ein Ein-/Ausgabefehler aufgetreten.");
    case EBUSY: return QStringLiteral("Das Objekt wird gerade verwendet.");
    case ETXTBSY: return QStringLiteral("Die Datei wird gerade ausgeführt.");
    case EMLINK: return QStringLiteral("Zu viele Verweise auf dieses Objekt.");
    case EINVAL: return QStringLiteral("Ungültiges Argument.");
    case EFBIG: return QStringLiteral("Die Datei ist für diesen Datenträger zu groß.");
    // The limit of the process and that of the whole system share one sentence.
    case EMFILE:
    case ENFILE: return QStringLiteral("Zu viele geöffnete Dateien.");
    case ENOMEM: return QStringLiteral("Nicht genug Arbeitsspeicher.");
    case EOPNOTSUPP: return QStringLiteral("Der Vorgang wird von diesem Datenträger nicht unterstützt.");
    case ECANCELED: return QStringLiteral("Der Vorgang wurde abgebrochen.");
    case ETIMEDOUT: return QStringLiteral("Zeitüberschreitung beim Zugriff.");
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETUNREACH: return QStringLiteral("Der Server ist nicht erreichbar.");
    case ESTALE: return QStringLiteral("Die Verbindung zum Netzlaufwerk ist veraltet.");
    case EBADF: return QStringLiteral("Ungültiger Dateizugriff.");
    case ENODATA: return QStringLiteral("Keine Daten vorhanden.");
    case E2BIG: return QStringLiteral("Die Argumentliste ist zu lang.");
    case ENOEXEC: return QStringLiteral("Das Programm kann nicht ausgeführt werden.");
    // The number stays in the text so that an unlisted error can still be looked up: EINTR, 4 on
    // Linux, ends in "(Fehlernummer 4)". Negated codes such as -ENOENT land here too.
    default: return QStringLiteral("Unbekannter Fehler (Fehlernummer %1).").arg(errnum);
    }
}

QString itemLine(const QString& name, int errnum)
{
    // Joined with + and not through arg(), so a "%1" within a name stays as it is.
    return name + QStringLiteral(": ") + text(errnum);
}

} // namespace SystemError
