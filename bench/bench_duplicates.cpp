// Finds the duplicates of a generated tree of 20,000 documents (pictures, PDFs, office
// files, music, videos, archives) of which 30 % are copies, in groups of mixed sizes,
// and times the cleanup agent's finder against `jdupes -r` and `rmlint` on the same
// tree. All three must report the same groups of equal files.
#include "BenchSupport.h"

#include "agent/DuplicateFinder.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QSet>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <random>

namespace {

const QStringList kExtensions = {QStringLiteral("pdf"),  QStringLiteral("jpg"),  QStringLiteral("png"),
                                 QStringLiteral("docx"), QStringLiteral("xlsx"), QStringLiteral("mp3"),
                                 QStringLiteral("mp4"),  QStringLiteral("zip"),  QStringLiteral("heic")};

constexpr int kFiles = 20000;
constexpr int kCopies = kFiles * 30 / 100;

class Writer {
public:
    explicit Writer(const QString& root) : m_root(root), m_random(20240507) {}

    std::mt19937_64& random() { return m_random; }

    // Copies are written from the same seed; flipAt spoils one byte of such a copy.
    void write(const QString& path, qint64 size, std::uint64_t seed, qint64 flipAt = -1)
    {
        QByteArray data = Bench::seededContent(seed, size);
        if (flipAt >= 0 && flipAt < size)
            data[flipAt] = char(data.at(flipAt) ^ 0xFF);
        QDir().mkpath(path.section(u'/', 0, -2));
        Bench::writeFile(Paths::encode(path), data);
    }

    QString nextPath()
    {
        const int n = m_count++;
        return QStringLiteral("%1/Ordner %2/Teil %3/Datei %4.%5")
            .arg(m_root)
            .arg(n % 20, 2, 10, QLatin1Char('0'))
            .arg(n / 20 % 7)
            .arg(n)
            .arg(kExtensions.at(n % kExtensions.size()));
    }

private:
    QString m_root;
    std::mt19937_64 m_random;
    int m_count = 0;
};

qint64 groupSize(std::mt19937_64& random)
{
    const int kind = int(random() % 100);
    if (kind < 55)
        return 1 + qint64(random() % 16384); // small: read whole in one go
    if (kind < 99)
        return 16385 + qint64(random() % (112 * 1024)); // medium: first its leading block
    return 1024 * 1024 + qint64(random() % (3 * 1024 * 1024)); // large
}

void generate(const QString& root)
{
    const QString done = root + QStringLiteral("/.fertig");
    if (QFile::exists(done))
        return;
    QDir(root).removeRecursively();
    std::printf("generating %d files in %s …\n", kFiles, qPrintable(root));
    std::fflush(stdout);
    Writer writer(root);
    auto& random = writer.random();
    std::uint64_t seed = 1;
    int written = 0;
    int copies = 0;
    // Groups of equal files: one original and one to four copies.
    while (copies < kCopies) {
        const qint64 size = groupSize(random);
        const std::uint64_t content = seed++;
        const int members = 2 + int(random() % 4);
        for (int m = 0; m < members && (m == 0 || copies < kCopies); ++m) {
            writer.write(writer.nextPath(), size, content);
            ++written;
            copies += m > 0 ? 1 : 0;
        }
    }
    // Unique files; every fifth pair shares a size with different content, differing
    // either in the first bytes or only near the end.
    while (written < kFiles) {
        const qint64 size = groupSize(random);
        writer.write(writer.nextPath(), size, seed++);
        ++written;
        if (written < kFiles && written % 5 == 0) {
            const std::uint64_t sameStart = seed - 1;
            writer.write(writer.nextPath(), size, sameStart, random() % 2 ? 0 : size - 1);
            ++written;
        }
    }
    QFile marker(done);
    marker.open(QIODevice::WriteOnly);
}

using Groups = QSet<QStringList>;

// User and system time used so far, in milliseconds.
double cpuMs(int who)
{
    struct rusage usage {};
    ::getrusage(who, &usage);
    const auto ms = [](const struct timeval& time) { return time.tv_sec * 1000.0 + time.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

QByteArray runForOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(-1))
        return {};
    return process.readAllStandardOutput();
}

// fdupes-style output: groups of paths separated by blank lines.
Groups blockGroups(const QByteArray& output)
{
    Groups groups;
    QStringList group;
    const auto flush = [&] {
        if (group.size() >= 2) {
            group.sort();
            groups.insert(group);
        }
        group.clear();
    };
    for (const QByteArray& line : output.split('\n')) {
        if (line.trimmed().isEmpty())
            flush();
        else
            group.append(QDir::cleanPath(Paths::decode(line)));
    }
    flush();
    return groups;
}

// Our pairs: each duplicate with the copy that stays, grouped by the copy that stays.
Groups pairGroups(const QByteArray& output, qsizetype* pairs)
{
    QHash<QString, QStringList> byKept;
    *pairs = 0;
    for (const QByteArray& line : output.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab < 0)
            continue;
        const QString kept = Paths::decode(line.mid(tab + 1));
        QStringList& group = byKept[kept];
        if (group.isEmpty())
            group.append(kept);
        group.append(Paths::decode(line.left(tab)));
        ++*pairs;
    }
    Groups groups;
    for (QStringList group : std::as_const(byKept)) {
        group.sort();
        groups.insert(group);
    }
    return groups;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString root = Bench::scratchFolder(QStringLiteral("duplicates-%1").arg(kFiles));
    generate(root);
    const QString ours = QStringLiteral(ORVALIS_DUPLICATES_CLI);
    const QString jdupes = QStringLiteral("jdupes");
    const QString rmlint = QStringLiteral("rmlint");
    const QStringList jdupesArguments = {QStringLiteral("-r"), QStringLiteral("-q"), root};
    const QStringList rmlintArguments = {QStringLiteral("-T"), QStringLiteral("df"), QStringLiteral("-o"),
                                         QStringLiteral("fdupes:stdout"), root};

    // One run each reads the tree into the page cache and gives the results to compare.
    qsizetype pairs = 0;
    const Groups ourGroups = pairGroups(runForOutput(ours, {root}), &pairs);
    const Groups jdupesGroups = blockGroups(runForOutput(jdupes, jdupesArguments));
    const Groups rmlintGroups = blockGroups(runForOutput(rmlint, rmlintArguments));
    std::printf("duplicates found: %lld in %lld groups (jdupes %lld groups, rmlint %lld groups)\n",
                static_cast<long long>(pairs), static_cast<long long>(ourGroups.size()),
                static_cast<long long>(jdupesGroups.size()), static_cast<long long>(rmlintGroups.size()));
    Bench::checkFound(QStringLiteral("duplicates found by ours"), pairs);
    const bool sameAsJdupes = ourGroups == jdupesGroups;
    const bool sameAsRmlint = ourGroups == rmlintGroups;
    std::printf("same groups as jdupes: %s, as rmlint: %s\n", sameAsJdupes ? "yes" : "NO", sameAsRmlint ? "yes" : "NO");

    // Our finder is timed in process, as the agent calls it; the tools as processes.
    // Processor time is shown too: on a busy machine wall times say little about the
    // work done, and threads only help where processors are free.
    double oursCpu = 0;
    double jdupesCpu = 0;
    double rmlintCpu = 0;
    const KeptFolders kept = KeptFolders::now();
    const double oursMs = Bench::bestOf(3, [&] {
        const double before = cpuMs(RUSAGE_SELF);
        DuplicateFinder::findDocuments({root}, kept);
        oursCpu = cpuMs(RUSAGE_SELF) - before;
    });
    const double jdupesMs = Bench::bestOf(3, [&] {
        const double before = cpuMs(RUSAGE_CHILDREN);
        Bench::runTool(jdupes, jdupesArguments);
        jdupesCpu = cpuMs(RUSAGE_CHILDREN) - before;
    });
    const double rmlintMs = Bench::bestOf(3, [&] {
        const double before = cpuMs(RUSAGE_CHILDREN);
        Bench::runTool(rmlint, rmlintArguments);
        rmlintCpu = cpuMs(RUSAGE_CHILDREN) - before;
    });
    std::printf("processor time of the last run: ours %.0f ms, jdupes %.0f ms, rmlint %.0f ms\n", oursCpu, jdupesCpu,
                rmlintCpu);
    Bench::report(QStringLiteral("duplicates in %1 files").arg(kFiles), oursMs, QStringLiteral("jdupes -r"), jdupesMs);
    Bench::report(QStringLiteral("duplicates in %1 files").arg(kFiles), oursMs, QStringLiteral("rmlint"), rmlintMs);
    std::printf("goals: at most 0.33 of jdupes (%s), at most 0.70 of rmlint (%s)\n",
                oursMs <= jdupesMs / 3 ? "met" : "missed", oursMs <= rmlintMs * 0.7 ? "met" : "missed");
    return sameAsJdupes && sameAsRmlint ? Bench::exitStatus() : 1;
}
