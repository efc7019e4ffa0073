#include "update/Updater.h"

#include "places/MountedVolumes.h"
#include "platform/Background.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "platform/UniqueFd.h"
#include "update/UpdateText.h"
#include "update/UpdateWeb.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QPromise>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <thread>

// The search for releases: the public edition's manifest on the update server, the
// in-house edition's update folders on the mounted volumes.

namespace {

// Far more than a manifest needs; anything larger is not one.
constexpr qint64 kMaxManifestBytes = 1 << 20;
// The largest whole number a JSON reader keeps exactly.
constexpr double kMaxExactInteger = 9007199254740992.0;

// Line feed, carriage return, vertical tab, form feed, next line and the Unicode line
// and paragraph separators each end a line of their own.
bool endsLine(QChar c)
{
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

QStringList physicalLines(const QString& text)
{
    QStringList lines;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (endsLine(text.at(i))) {
            lines.append(text.mid(begin, i - begin));
            begin = i + 1;
        }
    }
    lines.append(text.mid(begin));
    return lines;
}

QStringView trimmedBlanks(QStringView text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!text.isEmpty() && blank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text;
}

// A whole number a JSON reader keeps exactly.
std::optional<qint64> exactInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > kMaxExactInteger)
        return std::nullopt;
    return static_cast<qint64>(number);
}

// A SHA-256 digest written as text: 64 hexadecimal digits, in either case.
bool isSha256Text(const QString& text)
{
    return text.size() == 64 && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
               return c.unicode() < 0x80 && std::isxdigit(c.unicode());
           });
}

// The manifest read strictly: "build" a whole number a JSON reader keeps exactly,
// "version" and "url" texts, "sha256" 64 hexadecimal digits, "notes" a text, null or
// missing, "size" (the archive's bytes) a whole number above 0 or missing; the address
// must be written as an absolute https address.
std::optional<Updater::Release> releaseInManifest(const QByteArray& body)
{
    const std::optional<QJsonObject> manifest = UpdateText::jsonObject(body);
    if (!manifest)
        return std::nullopt;
    const QJsonValue build = manifest->value(QStringLiteral("build"));
    const QJsonValue version = manifest->value(QStringLiteral("version"));
    const QJsonValue notes = manifest->value(QStringLiteral("notes"));
    const QJsonValue url = manifest->value(QStringLiteral("url"));
    const QJsonValue sha256 = manifest->value(QStringLiteral("sha256"));
    if (!build.isDouble() || !version.isString() || !url.isString() || !sha256.isString())
        return std::nullopt;
    if (!(notes.isUndefined() || notes.isNull() || notes.isString()))
        return std::nullopt;
    const std::optional<qint64> number = exactInteger(build);
    if (!number || !isSha256Text(sha256.toString()))
        return std::nullopt;
    const QJsonValue sizeValue = manifest->value(QStringLiteral("size"));
    std::optional<qint64> size;
    if (!sizeValue.isUndefined()) {
        // An archive of no bytes is no update: every download would stop as too large.
        size = exactInteger(sizeValue);
        if (!size || *size <= 0)
            return std::nullopt;
    }
    const QString address = url.toString();
    const QUrl parsed(address, QUrl::StrictMode);
    if (!address.startsWith(QStringLiteral("https:")) || !parsed.isValid() || parsed.host().isEmpty())
        return std::nullopt;
    return Updater::Release{*number, version.toString(), notes.toString(), address, sha256.toString().toLower(),
                            size};
}

// The newest release on one volume: what a worker of the in-house check does.
std::optional<Updater::Release> newestOnVolume(const QString& volume)
{
    QList<std::optional<Updater::Release>> releases;
    for (const QString& folder : Updater::updateFolders({volume}))
        releases.append(Updater::readRelease(folder));
    return Updater::newest(releases);
}

} // namespace

QStringList Updater::updateFolders(const QStringList& volumes)
{
    QStringList candidates;
    for (const QString& given : volumes) {
        const QString volume = Paths::standardized(given);
        if (volume == QStringLiteral("/"))
            continue;
        candidates.append(Paths::appending(volume, folderName()));
        // The root is read by descriptor, so an entry's kind is that of the entry
        // itself: a link to a folder elsewhere is not searched.
        const UniqueFd root(::open(Paths::encode(volume).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const Expected<QByteArrayList> names = root ? FileTree::names(root.get()) : Expected<QByteArrayList>(Error{});
        if (!names)
            continue;
        for (const QByteArray& name : *names) {
            struct stat facts {};
            if (name.startsWith('.') || ::fstatat(root.get(), name.constData(), &facts, AT_SYMLINK_NOFOLLOW) != 0
                || !S_ISDIR(facts.st_mode))
                continue;
            candidates.append(Paths::appending(Paths::appending(volume, Paths::decode(name)), folderName()));
        }
    }
    QStringList folders;
    for (const QString& candidate : std::as_const(candidates)) {
        if (FileTree::exists(Paths::appending(candidate, QStringLiteral("version.txt"))))
            folders.append(candidate);
    }
    return folders;
}

std::optional<Updater::Release> Updater::readRelease(const QString& folder)
{
    const std::optional<QString> text = TextFile::readUtf8(
        Paths::encode(Paths::appending(folder, QStringLiteral("version.txt"))), UpdateText::kMaxBytes);
    if (!text)
        return std::nullopt;
    const QStringList lines = physicalLines(*text);
    const std::optional<qint64> build = parseBuild(trimmedBlanks(lines.constFirst()));
    const QString zip = Paths::appending(folder, QStringLiteral("Orvalis.zip"));
    if (!build || !FileTree::exists(zip))
        return std::nullopt;
    // A file of one line names no version of its own: the build stands for it.
    const QString version = lines.size() == 1 ? QString::number(*build) : lines.at(1);
    const QString notes = lines.size() > 2 ? lines.mid(2).join(u'\n').trimmed() : QString();
    return Release{*build, version, notes, zip, std::nullopt};
}

std::optional<Updater::Release> Updater::newest(const QList<std::optional<Release>>& releases)
{
    std::optional<Release> newest;
    for (const std::optional<Release>& release : releases) {
        if (release && (!newest || release->build > newest->build))
            newest = release;
    }
    return newest;
}

QFuture<std::optional<Updater::Release>> Updater::fetchWeb()
{
    auto promise = std::make_shared<QPromise<std::optional<Release>>>();
    promise->start();
    const auto answer = [promise](const std::optional<Release>& release) {
        promise->addResult(release);
        promise->finish();
    };
    withWeb([this, answer](UpdateWeb* web) {
        if (!web)
            return answer(std::nullopt);
        web->fetch(m_setup.feed, userAgent(), kMaxManifestBytes, [answer](const std::optional<QByteArray>& body) {
            answer(body ? releaseInManifest(*body) : std::nullopt);
        });
    });
    return promise->future();
}

QFuture<std::optional<Updater::Release>> Updater::searchFolders()
{
    auto promise = std::make_shared<QPromise<std::optional<Release>>>();
    promise->start();
    QFuture<std::optional<Release>> future = promise->future();

    // The answers, touched on the main thread only; a volume that has not answered when
    // the search ends counts as one without a release, and so does the list of volumes.
    struct Search {
        QList<std::optional<std::optional<Release>>> answers;
        qsizetype pending = 0;
        bool ended = false;
    };
    auto search = std::make_shared<Search>();
    const auto end = [search, promise] {
        if (search->ended)
            return;
        search->ended = true;
        QList<std::optional<Release>> found;
        for (const auto& answer : std::as_const(search->answers)) {
            if (answer)
                found.append(*answer);
        }
        promise->addResult(newest(found));
        promise->finish();
    };
    // A network share that stops answering blocks every call that touches it, for as
    // long as it likes, and listing the volumes lists the shares in gvfs's folder. The
    // list and each volume are read on a thread of their own that nobody waits for:
    // not on a pool, which is waited for when the program quits.
    const std::shared_ptr<Background::Handback> back = Background::Handback::to(this);
    const auto searchVolumes = [back, search, end](const QStringList& volumes) {
        if (search->ended)
            return;
        search->answers.resize(volumes.size());
        search->pending = volumes.size();
        if (volumes.isEmpty())
            return end();
        for (qsizetype index = 0; index < volumes.size(); ++index) {
            std::thread([back, search, end, index, volume = volumes.at(index)] {
                std::optional<Release> release = newestOnVolume(volume);
                back->post([search, end, index, release = std::move(release)] {
                    search->answers[index].emplace(release);
                    if (--search->pending == 0)
                        end();
                });
            }).detach();
        }
    };
    std::function<QStringList()> volumes = m_setup.volumes;
    if (!volumes)
        volumes = &MountedVolumes::list;
    std::thread([back, searchVolumes, volumes = std::move(volumes)] {
        QStringList listed = volumes();
        back->post([searchVolumes, listed = std::move(listed)] { searchVolumes(listed); });
    }).detach();
    QTimer::singleShot(m_setup.volumeLimit, this, end);
    return future;
}
