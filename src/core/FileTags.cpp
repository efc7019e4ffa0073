#include "core/FileTags.h"

#include "core/KnownFolders.h"
#include "core/Volumes.h"
#include "platform/FolderWalker.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"
#include "platform/TagAttribute.h"

#include <QGuiApplication>
#include <QHash>
#include <QPalette>

#include <algorithm>
#include <vector>

namespace {

// Tag names are compared in one Unicode normal form: "Grün" written by one desktop
// with a composed "ü" and by another as "u" and a combining diaeresis is one tag.
QString comparable(const QString& name)
{
    return name.normalized(QString::NormalizationForm_C);
}

bool holds(const QStringList& names, const QString& wanted)
{
    const QString form = comparable(wanted);
    return std::any_of(names.cbegin(), names.cend(), [&form](const QString& name) { return comparable(name) == form; });
}

} // namespace

const QList<FileTags::Tag>& FileTags::all()
{
    static const QList<Tag> tags = {
        {QStringLiteral("Rot"), QColor(0xe0, 0x1b, 0x24)},    {QStringLiteral("Orange"), QColor(0xff, 0x78, 0x00)},
        {QStringLiteral("Gelb"), QColor(0xf6, 0xd3, 0x2d)},   {QStringLiteral("Grün"), QColor(0x33, 0xd1, 0x7a)},
        {QStringLiteral("Blau"), QColor(0x35, 0x84, 0xe4)},   {QStringLiteral("Lila"), QColor(0x91, 0x41, 0xac)},
        {QStringLiteral("Grau"), QColor(0x77, 0x76, 0x7b)},
    };
    return tags;
}

QColor FileTags::color(const QString& name)
{
    // Items tagged on an English desktop carry the English names of the standard tags.
    static const QHash<QString, QString> english = {
        {QStringLiteral("Red"), QStringLiteral("Rot")},     {QStringLiteral("Orange"), QStringLiteral("Orange")},
        {QStringLiteral("Yellow"), QStringLiteral("Gelb")}, {QStringLiteral("Green"), QStringLiteral("Grün")},
        {QStringLiteral("Blue"), QStringLiteral("Blau")},   {QStringLiteral("Purple"), QStringLiteral("Lila")},
        {QStringLiteral("Gray"), QStringLiteral("Grau")},
    };
    const QString german = comparable(english.value(name, name));
    for (const Tag& tag : all()) {
        if (tag.name == german)
            return tag.color;
    }
    // The secondary text colour follows the appearance where there is one.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::palette().color(QPalette::PlaceholderText);
    return QColor(0x8e, 0x8e, 0x93);
}

QStringList FileTags::tags(const QString& url)
{
    return TagAttribute::read(url).valueOr({});
}

bool FileTags::carries(const QString& tag, const QStringList& urls)
{
    if (urls.isEmpty())
        return false;
    for (const QString& url : urls) {
        if (!holds(tags(url), tag))
            return false;
    }
    return true;
}

Expected<void> FileTags::checkName(const QString& tag)
{
    if (tag.contains(u','))
        return Error::message(QStringLiteral("Eine Markierung darf kein Komma enthalten: „%1“").arg(tag));
    return {};
}

Expected<void> FileTags::toggle(const QString& tag, const QStringList& urls)
{
    if (Expected<void> storable = checkName(tag); !storable)
        return storable;
    const bool remove = carries(tag, urls);
    const QByteArray wanted = tag.toUtf8();
    const QString form = comparable(tag);
    // A stored name that is no UTF-8 is never the tag asked for.
    const auto isWanted = [&form](const QByteArray& stored) {
        const QByteArray trimmed = stored.trimmed();
        const QString name = QString::fromUtf8(trimmed);
        return name.toUtf8() == trimmed && comparable(name) == form;
    };
    for (const QString& url : urls) {
        // Writing a list built without the item's present tags would replace them; the
        // other tags are written back with the very bytes they had, also where these
        // are no UTF-8.
        Expected<QByteArrayList> present = TagAttribute::readStored(url);
        if (!present)
            continue;
        const bool has = std::any_of(present->cbegin(), present->cend(), isWanted);
        if (remove && has)
            present->removeIf(isWanted);
        else if (!remove && !has)
            present->append(wanted);
        else
            continue;
        (void)TagAttribute::writeStored(url, *present);
    }
    return {};
}

void FileTags::removeAll(const QStringList& urls)
{
    for (const QString& url : urls)
        (void)TagAttribute::write(url, {});
}

QStringList FileTags::find(const QString& tag)
{
    return find(tag, Paths::home());
}

QStringList FileTags::find(const QString& tag, const QString& root)
{
    QStringList found;
    if (tag.isEmpty() || !checkName(tag))
        return found;
    Shutdown::followApplication();
    const QString start = Paths::standardized(root);
    const bool rootIsLocal = Volumes::isLocal(start);
    FolderWalker::Options options;
    options.skipHidden = true;
    options.threads = FolderWalker::suggestedThreads();
    // One list per thread of the walk; joined and sorted by path at the end.
    std::vector<QStringList> hits(options.threads);
    FolderWalker::walk(start, options, [&](const FolderWalker::Entry& entry) {
        if (Shutdown::requested())
            return FolderWalker::Step::stop;
        if (entry.kind() == FolderWalker::Kind::link)
            return FolderWalker::Step::next;
        if (entry.isFolder() && rootIsLocal && !Volumes::isLocal(entry.path()))
            return FolderWalker::Step::skipContents; // a share mounted inside the home folder
        if (entry.isFolder() && KnownFolders::isPhotoLibrary(entry.path()))
            return FolderWalker::Step::skipContents; // the photo library's originals
        if (holds(entry.tags(), tag))
            hits[entry.worker()].append(entry.path());
        return FolderWalker::Step::next;
    });
    for (QStringList& list : hits)
        found.append(std::move(list));
    found.sort();
    return found;
}
