#include "platform/FileTypes.h"

#include "platform/Paths.h"

#include <QHash>
#include <QMimeDatabase>
#include <QReadWriteLock>
#include <QSet>

#include <algorithm>
#include <array>

namespace FileTypes {

namespace {

struct TypeInfo {
    QString mime;
    QString kind;
};

// Names with the same last two suffixes share a type ("a.tar.gz", "b.tar.gz"), so the
// cache holds one entry per such ending; names without a dot are looked up whole. As a
// view of the name: the key of a name without a dot is the name itself.
QStringView keyView(QStringView fileName)
{
    const qsizetype last = fileName.lastIndexOf(u'.');
    if (last <= 0)
        return fileName;
    const qsizetype previous = fileName.lastIndexOf(u'.', last - 1);
    return fileName.mid(previous > 0 ? previous : last);
}

// The cache's key: a whole name is marked by a leading "/", which no ending has.
QString cacheKey(const QString& fileName)
{
    const QStringView key = keyView(fileName);
    return key.size() == fileName.size() ? u'/' + fileName : key.toString();
}

const QMimeDatabase& database()
{
    static const QMimeDatabase instance;
    return instance;
}

// German kinds for the types whose description the shared MIME database carries in
// English only.
QString ownKind(const QString& mime)
{
    if (mime == u"application/x-desktop")
        return QStringLiteral("Starter");
    return {};
}

TypeInfo sharedLookup(const QString& fileName);

// A listing asks for the same few endings thousands of times from several threads at
// once: each thread remembers the last ones it was told, with texts of its own, so that
// it neither waits for the shared cache's lock nor shares the texts' reference counts
// with the other threads.
TypeInfo lookup(const QString& fileName)
{
    struct Recent {
        QString key; // as cacheKey() makes it
        TypeInfo info;
    };
    constexpr int kRecent = 16;
    thread_local std::array<Recent, kRecent> recent;
    thread_local int next = 0;
    const QStringView key = keyView(fileName);
    const bool whole = key.size() == fileName.size();
    for (const Recent& known : recent) {
        if (known.key.isNull())
            break;
        if (whole ? known.key.size() == key.size() + 1 && known.key.startsWith(u'/') && QStringView(known.key).mid(1) == key
                  : known.key == key)
            return known.info;
    }
    const TypeInfo info = sharedLookup(fileName);
    Recent& slot = recent[size_t(next)];
    next = (next + 1) % kRecent;
    slot.key = cacheKey(fileName);
    // Copies of the texts, not more owners of the shared ones.
    slot.info = TypeInfo{QString(info.mime.constData(), info.mime.size()), QString(info.kind.constData(), info.kind.size())};
    return slot.info;
}

TypeInfo sharedLookup(const QString& fileName)
{
    static QReadWriteLock lock;
    static QHash<QString, TypeInfo> cache;
    const QString key = cacheKey(fileName);
    {
        QReadLocker reader(&lock);
        const auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return *it;
    }
    const QMimeType type = database().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    TypeInfo info;
    info.mime = type.name();
    info.kind = ownKind(info.mime);
    if (info.kind.isEmpty())
        info.kind = type.isDefault() || type.comment().isEmpty() ? QStringLiteral("Datei") : type.comment();
    QWriteLocker writer(&lock);
    cache.insert(key, info);
    return info;
}

// The MIME database has no common ancestor for archives, programs or office files,
// so these groups are listed by name. Membership goes by the type's own name only:
// office documents and Android packages descend from application/zip, yet are no
// archives to the user.
const QSet<QString>& archiveTypes()
{
    static const QSet<QString> types{
        QStringLiteral("application/zip"),
        QStringLiteral("application/vnd.rar"),
        QStringLiteral("application/x-rar"),
        QStringLiteral("application/x-rar-compressed"),
        QStringLiteral("application/x-7z-compressed"),
        QStringLiteral("application/x-apple-diskimage"),
        QStringLiteral("application/x-cd-image"),
        QStringLiteral("application/x-raw-disk-image"),
        QStringLiteral("application/gzip"),
        QStringLiteral("application/x-gzip"),
        QStringLiteral("application/x-tar"),
        QStringLiteral("application/x-compressed-tar"),
        QStringLiteral("application/x-bzip"),
        QStringLiteral("application/x-bzip2"),
        QStringLiteral("application/x-bzip-compressed-tar"),
        QStringLiteral("application/x-bzip2-compressed-tar"),
        QStringLiteral("application/x-xz"),
        QStringLiteral("application/x-xz-compressed-tar"),
        QStringLiteral("application/zstd"),
        QStringLiteral("application/x-zstd-compressed-tar"),
        QStringLiteral("application/x-lzip"),
        QStringLiteral("application/x-lzip-compressed-tar"),
        QStringLiteral("application/x-lzma"),
        QStringLiteral("application/x-lzma-compressed-tar"),
        QStringLiteral("application/x-lz4"),
        QStringLiteral("application/x-lz4-compressed-tar"),
        QStringLiteral("application/x-compress"),
        QStringLiteral("application/x-tarz"),
        QStringLiteral("application/x-cpio"),
        QStringLiteral("application/x-arj"),
        QStringLiteral("application/x-lha"),
        QStringLiteral("application/x-lzh-compressed"),
        QStringLiteral("application/x-ace"),
        QStringLiteral("application/x-stuffit"),
        QStringLiteral("application/vnd.ms-cab-compressed"),
    };
    return types;
}

// Programs and installable packages of this and other systems. Some of them are
// text files underneath (desktop entries, Flatpak references); they count as
// programs only.
const QSet<QString>& programTypes()
{
    static const QSet<QString> types{
        QStringLiteral("application/x-executable"),
        QStringLiteral("application/x-pie-executable"),
        QStringLiteral("application/vnd.appimage"),
        QStringLiteral("application/x-iso9660-appimage"),
        QStringLiteral("application/vnd.debian.binary-package"),
        QStringLiteral("application/x-deb"),
        QStringLiteral("application/x-rpm"),
        QStringLiteral("application/vnd.flatpak"),
        QStringLiteral("application/vnd.flatpak.ref"),
        QStringLiteral("application/vnd.flatpak.repo"),
        QStringLiteral("application/vnd.snap"),
        QStringLiteral("application/x-desktop"),
        QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msdownload"),
        QStringLiteral("application/x-msi"),
        QStringLiteral("application/x-xar"),
        QStringLiteral("application/vnd.android.package-archive"),
        QStringLiteral("application/x-java-archive"),
    };
    return types;
}

const QSet<QString>& presentationTypes()
{
    static const QSet<QString> types{
        QStringLiteral("application/vnd.ms-powerpoint"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.slideshow"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.template"),
        QStringLiteral("application/vnd.ms-powerpoint.presentation.macroenabled.12"),
        QStringLiteral("application/vnd.oasis.opendocument.presentation"),
        QStringLiteral("application/vnd.oasis.opendocument.presentation-template"),
        QStringLiteral("application/vnd.apple.keynote"),
    };
    return types;
}

const QSet<QString>& spreadsheetTypes()
{
    static const QSet<QString> types{
        QStringLiteral("application/vnd.ms-excel"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.template"),
        QStringLiteral("application/vnd.ms-excel.sheet.macroenabled.12"),
        QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"),
        QStringLiteral("application/vnd.oasis.opendocument.spreadsheet-template"),
        QStringLiteral("application/vnd.apple.numbers"),
        QStringLiteral("application/x-gnumeric"),
        QStringLiteral("text/csv"),
        QStringLiteral("text/tab-separated-values"),
    };
    return types;
}

// Word processing documents read as text, although they are not stored as such.
const QSet<QString>& wordDocumentTypes()
{
    static const QSet<QString> types{
        QStringLiteral("application/msword"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.template"),
        QStringLiteral("application/vnd.ms-word.document.macroenabled.12"),
        QStringLiteral("application/vnd.oasis.opendocument.text"),
        QStringLiteral("application/vnd.oasis.opendocument.text-template"),
        QStringLiteral("application/vnd.apple.pages"),
        QStringLiteral("application/x-abiword"),
        QStringLiteral("application/epub+zip"),
    };
    return types;
}

// Languages whose MIME types do not descend from C but that are source code.
const QSet<QString>& sourceCodeTypes()
{
    static const QSet<QString> types{
        QStringLiteral("text/x-go"),        QStringLiteral("text/rust"),
        QStringLiteral("text/x-rust"),      QStringLiteral("text/x-kotlin"),
        QStringLiteral("text/x-swift"),     QStringLiteral("text/x-scala"),
        QStringLiteral("text/x-csharp"),    QStringLiteral("text/x-matlab"),
        QStringLiteral("text/x-objcsrc"),   QStringLiteral("text/x-fortran"),
        QStringLiteral("text/x-pascal"),    QStringLiteral("text/x-haskell"),
        QStringLiteral("text/css"),         QStringLiteral("text/x-scss"),
        QStringLiteral("text/x-sass"),      QStringLiteral("text/x-less"),
        QStringLiteral("application/sql"),  QStringLiteral("text/x-sql"),
        QStringLiteral("text/x-cmake"),     QStringLiteral("text/x-makefile"),
        QStringLiteral("text/x-dart"),      QStringLiteral("text/x-elixir"),
        QStringLiteral("text/x-erlang"),    QStringLiteral("text/x-ocaml"),
        QStringLiteral("text/x-typescript"), QStringLiteral("application/typescript"),
    };
    return types;
}

// Scripts that the MIME database does not already mark as executable text.
const QSet<QString>& scriptTypes()
{
    static const QSet<QString> types{
        QStringLiteral("application/x-shellscript"), QStringLiteral("text/x-python"),
        QStringLiteral("text/x-python3"),            QStringLiteral("application/javascript"),
        QStringLiteral("text/javascript"),           QStringLiteral("application/x-ruby"),
        QStringLiteral("application/x-perl"),        QStringLiteral("application/x-php"),
        QStringLiteral("text/x-tcl"),                QStringLiteral("text/x-lua"),
        QStringLiteral("application/x-csh"),         QStringLiteral("application/x-awk"),
        QStringLiteral("application/x-powershell"),  QStringLiteral("text/x-applescript"),
    };
    return types;
}

Conformances classify(const QMimeType& type)
{
    if (!type.isValid() || type.isDefault())
        return {};
    const QString name = type.name();
    if (programTypes().contains(name))
        return Conformance::Application;

    QStringList names = type.allAncestors();
    names.prepend(name);
    const auto any = [&names](auto&& test) { return std::any_of(names.cbegin(), names.cend(), test); };

    Conformances result;
    if (any([](const QString& n) { return n.startsWith(u"image/"); }) || name == u"application/illustrator")
        result |= Conformance::Image;
    if (any([](const QString& n) { return n.startsWith(u"video/"); }))
        result |= Conformance::Movie;
    if (any([](const QString& n) { return n.startsWith(u"audio/"); }))
        result |= Conformance::Audio;
    if (archiveTypes().contains(name))
        result |= Conformance::Archive;
    if (names.contains(u"application/pdf"))
        result |= Conformance::Pdf;
    if (presentationTypes().contains(name))
        result |= Conformance::Presentation;
    if (spreadsheetTypes().contains(name))
        result |= Conformance::Spreadsheet;

    const bool plain = names.contains(u"text/plain");
    if (plain)
        result |= Conformance::PlainText;
    if (plain || name.startsWith(u"text/") || wordDocumentTypes().contains(name))
        result |= Conformance::Text;

    const bool json = any([](const QString& n) { return n == u"application/json" || n.endsWith(u"+json"); });
    if (json)
        result |= Conformance::Json;
    if (any([](const QString& n) { return n == u"application/xml" || n == u"text/xml" || n.endsWith(u"+xml"); }))
        result |= Conformance::Xml;

    // Executable text is a script (shell, Python, Perl, Ruby, JavaScript); JSON
    // descends from JavaScript in the database but is data.
    const bool script = scriptTypes().contains(name)
        || (plain && !json && names.contains(u"application/x-executable"));
    if (script)
        result |= Conformance::Script;
    if (script || sourceCodeTypes().contains(name) || names.contains(u"text/x-csrc"))
        result |= Conformance::SourceCode;
    return result;
}

} // namespace

QString kind(const QString& fileName)
{
    return lookup(fileName).kind;
}

QString mimeName(const QString& fileName)
{
    return lookup(fileName).mime;
}

Conformances conformances(const QString& extension)
{
    const QString key = extension.toLower();
    if (key.isEmpty())
        return {};
    static QReadWriteLock lock;
    static QHash<QString, Conformances> cache;
    {
        QReadLocker reader(&lock);
        const auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return *it;
    }
    // Only the extension counts: a made-up base name keeps whole-name patterns
    // ("README*", "Makefile") out of the answer.
    const Conformances result =
        classify(database().mimeTypeForFile(QStringLiteral("x.") + key, QMimeDatabase::MatchExtension));
    QWriteLocker writer(&lock);
    cache.insert(key, result);
    return result;
}

QString categoryName(Category category)
{
    switch (category) {
    case Category::Bilder: return QStringLiteral("Bilder");
    case Category::Videos: return QStringLiteral("Videos");
    case Category::Musik: return QStringLiteral("Musik");
    case Category::Archive: return QStringLiteral("Archive");
    case Category::Dokumente: return QStringLiteral("Dokumente");
    case Category::Programme: return QStringLiteral("Programme");
    case Category::Sonstiges: return QStringLiteral("Sonstiges");
    }
    return QStringLiteral("Sonstiges");
}

std::optional<Category> categoryFromName(const QString& name)
{
    for (const Category category : allCategories) {
        if (categoryName(category) == name)
            return category;
    }
    return std::nullopt;
}

Category category(const QString& fileName, bool isFolder)
{
    if (isFolder)
        return Category::Sonstiges;
    const QString ext = Paths::extension(fileName).toLower();
    if (ext.isEmpty())
        return Category::Sonstiges;

    static const QSet<QString> archiveExtensions{QStringLiteral("zip"), QStringLiteral("rar"), QStringLiteral("7z"),
                                                 QStringLiteral("dmg"), QStringLiteral("gz"),  QStringLiteral("tar")};
    static const QSet<QString> documentExtensions{
        QStringLiteral("doc"),     QStringLiteral("docx"), QStringLiteral("pages"), QStringLiteral("numbers"),
        QStringLiteral("key"),     QStringLiteral("xlsx"), QStringLiteral("pptx"),  QStringLiteral("odt")};
    // Installer files of this system and others, also where the MIME database lacks them.
    static const QSet<QString> programExtensions{
        QStringLiteral("pkg"),      QStringLiteral("app"),        QStringLiteral("deb"),
        QStringLiteral("rpm"),      QStringLiteral("appimage"),   QStringLiteral("flatpak"),
        QStringLiteral("flatpakref"), QStringLiteral("snap"),     QStringLiteral("exe"),
        QStringLiteral("msi")};

    const Conformances type = conformances(ext);
    if (type.testFlag(Conformance::Image))
        return Category::Bilder;
    if (type.testFlag(Conformance::Movie))
        return Category::Videos;
    if (type.testFlag(Conformance::Audio))
        return Category::Musik;
    if (type.testFlag(Conformance::Archive) || archiveExtensions.contains(ext))
        return Category::Archive;
    if (type.testAnyFlags(Conformance::Pdf | Conformance::Presentation | Conformance::Spreadsheet | Conformance::Text)
        || documentExtensions.contains(ext))
        return Category::Dokumente;
    if (type.testFlag(Conformance::Application) || programExtensions.contains(ext))
        return Category::Programme;
    return Category::Sonstiges;
}

} // namespace FileTypes
