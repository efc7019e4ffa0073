#include "agent/DuplicateFinder.h"

#include "agent/AgentFiles.h"
#include "agent/PoolWork.h"

#include "core/KnownFolders.h"
#include "platform/FileDigest.h"
#include "platform/Graphemes.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"
#include "platform/FolderWalker.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Candidate {
    QByteArray path;
    std::int64_t size = 0;
    FolderWalker::FileId id;
    std::optional<std::int64_t> birth;
    std::optional<quint64> fingerprint;
    std::optional<QByteArray> digest;
};

struct KeepKey {
    std::optional<std::int64_t> birth;
    qsizetype pathLength;
};

bool keyBefore(const KeepKey& a, const KeepKey& b)
{
    if (a.birth.has_value() != b.birth.has_value())
        return a.birth.has_value();
    if (a.birth && *a.birth != *b.birth)
        return *a.birth < *b.birth;
    return a.pathLength < b.pathLength;
}

// Runs work(i) for every i below count on a few threads; small batches stay on the
// calling thread, where handing out shares would cost more than it saves.
void runParallel(qsizetype count, const std::function<void(qsizetype)>& work)
{
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const qsizetype threads = std::min<qsizetype>({qsizetype(hardware), qsizetype(8), (count + 3) / 4});
    PoolWork::forEach(count, int(threads - 1), work);
}

class Search {
public:
    explicit Search(const DuplicateFinder::Filters& filters) : m_filters(filters) {}

    // Walks one given folder on several threads. Each thread collects into its own
    // bucket; the candidates are then taken in walk order, so neither the result nor
    // where the limit cuts depends on which thread met which file. True when the folder
    // held more candidates than the limit.
    bool walk(const QString& folder)
    {
        if (m_filters.isAllowed && !m_filters.isAllowed(folder))
            return false;
        constexpr size_t kLimit = DuplicateFinder::kCandidatesPerFolder;
        FolderWalker::Options options;
        options.threads = FolderWalker::suggestedThreads();
        std::vector<Bucket> buckets(size_t(options.threads));
        FolderWalker::walk(folder, options, [&](const FolderWalker::Entry& entry) {
            // Quitting never waits for a search of a big tree.
            if (Shutdown::requested())
                return FolderWalker::Step::stop;
            Bucket& bucket = buckets[size_t(entry.worker())];
            if (entry.isFolder()) {
                if ((m_filters.skipFolder && m_filters.skipFolder(entry.name()))
                    || KnownFolders::isPhotoLibrary(entry.path()))
                    return FolderWalker::Step::skipContents;
                return FolderWalker::Step::next;
            }
            // A link is no candidate: only the file it points to can be.
            if (!entry.isFile() || !acceptsExtension(bucket, entry.nativeName()))
                return FolderWalker::Step::next;
            const FolderWalker::Entry::Facts* facts = entry.facts();
            if (!facts || !entry.isFile() || facts->size < 1)
                return FolderWalker::Step::next;
            Candidate candidate;
            candidate.path = entry.nativePath();
            candidate.size = facts->size;
            candidate.id = facts->id;
            const struct statx_timestamp created = facts->created();
            candidate.birth = created.tv_sec * 1'000'000'000 + created.tv_nsec;
            bucket.files.push_back(std::move(candidate));
            // The first kLimit in walk order overall are among the first kLimit of each
            // bucket, so a bucket never needs to keep more.
            if (bucket.files.size() >= 2 * kLimit)
                bucket.cut = keepFirst(bucket.files, kLimit) || bucket.cut;
            return FolderWalker::Step::next;
        });
        std::vector<Candidate> found;
        bool wasCut = false;
        for (Bucket& bucket : buckets) {
            wasCut = wasCut || bucket.cut;
            std::move(bucket.files.begin(), bucket.files.end(), std::back_inserter(found));
        }
        wasCut = keepFirst(found, kLimit) || wasCut;
        std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.path < b.path; });
        for (Candidate& candidate : found) {
            m_bySize[candidate.size].push_back(qsizetype(m_files.size()));
            m_files.push_back(std::move(candidate));
        }
        return wasCut;
    }

    QList<DuplicatePair> pairs()
    {
        // Sizes shared by at least two distinct files; one file seen through several
        // paths (overlapping folders, hard links, bind mounts) counts once.
        std::vector<std::vector<qsizetype>> sizeGroups;
        for (auto& [size, members] : m_bySize) {
            if (members.size() < 2)
                continue;
            std::sort(members.begin(), members.end());
            QSet<FolderWalker::FileId> seen;
            std::vector<qsizetype> distinct;
            for (qsizetype index : members) {
                const FolderWalker::FileId& id = m_files[size_t(index)].id;
                if (seen.contains(id))
                    continue;
                seen.insert(id);
                distinct.push_back(index);
            }
            if (distinct.size() >= 2)
                sizeGroups.push_back(std::move(distinct));
        }

        // First pass: a quick fingerprint of the leading block of every file that
        // shares its size. Files that differ there from every other file of their size
        // cannot be anyone's copy and are never read again.
        std::vector<qsizetype> firstPass;
        for (const auto& group : sizeGroups)
            firstPass.insert(firstPass.end(), group.begin(), group.end());
        std::sort(firstPass.begin(), firstPass.end());
        runParallel(qsizetype(firstPass.size()), [&](qsizetype i) {
            Candidate& file = m_files[size_t(firstPass[size_t(i)])];
            file.fingerprint = FileDigest::leadingFingerprint(file.path, DuplicateFinder::kPrefixBytes);
        });

        // Second pass: the SHA-256 of the whole content of the files whose size and
        // fingerprint agree with another file's.
        std::vector<qsizetype> secondPass;
        for (const auto& group : sizeGroups) {
            QHash<quint64, int> counts;
            for (qsizetype index : group) {
                if (const auto& fingerprint = m_files[size_t(index)].fingerprint)
                    ++counts[*fingerprint];
            }
            for (qsizetype index : group) {
                const auto& fingerprint = m_files[size_t(index)].fingerprint;
                if (fingerprint && counts.value(*fingerprint) >= 2)
                    secondPass.push_back(index);
            }
        }
        std::sort(secondPass.begin(), secondPass.end());
        runParallel(qsizetype(secondPass.size()), [&](qsizetype i) {
            Candidate& file = m_files[size_t(secondPass[size_t(i)])];
            file.digest = FileDigest::sha256Raw(file.path);
        });

        // Groups of equal digests, each sorted into keep order.
        std::vector<std::vector<qsizetype>> groups;
        for (const auto& group : sizeGroups) {
            QHash<QByteArray, std::vector<qsizetype>> byDigest;
            for (qsizetype index : group) {
                if (const auto& digest = m_files[size_t(index)].digest)
                    byDigest[*digest].push_back(index);
            }
            for (auto& members : byDigest) {
                if (members.size() < 2)
                    continue;
                QHash<qsizetype, KeepKey> keys;
                for (qsizetype index : members) {
                    const Candidate& file = m_files[size_t(index)];
                    keys.insert(index, {file.birth, Graphemes::count(Paths::decode(file.path))});
                }
                // Walk order settles files equal in birth and path length.
                std::stable_sort(members.begin(), members.end(), [&](qsizetype a, qsizetype b) {
                    return keyBefore(keys[a], keys[b]);
                });
                groups.push_back(std::move(members));
            }
        }
        std::sort(groups.begin(), groups.end(),
                  [](const auto& a, const auto& b) { return a.front() < b.front(); });

        QList<DuplicatePair> result;
        for (const auto& group : groups) {
            const QString kept = Paths::decode(m_files[size_t(group.front())].path);
            for (size_t i = 1; i < group.size(); ++i)
                result.append({Paths::decode(m_files[size_t(group[i])].path), kept});
        }
        return result;
    }

private:
    // True when path a comes before path b in a depth-first walk through names sorted
    // bytewise: a folder's contents come right after the folder, before "a-b" follows "a".
    static bool walkOrderLess(const QByteArray& a, const QByteArray& b)
    {
        const auto key = [](char c) { return c == '/' ? 0 : int(static_cast<unsigned char>(c)) + 1; };
        const qsizetype common = std::min(a.size(), b.size());
        for (qsizetype i = 0; i < common; ++i) {
            if (a.at(i) != b.at(i))
                return key(a.at(i)) < key(b.at(i));
        }
        return a.size() < b.size();
    }

    // Keeps the first count files in walk order; true when others were dropped.
    static bool keepFirst(std::vector<Candidate>& files, size_t count)
    {
        if (files.size() <= count)
            return false;
        const auto less = [](const Candidate& x, const Candidate& y) { return walkOrderLess(x.path, y.path); };
        std::nth_element(files.begin(), files.begin() + std::ptrdiff_t(count), files.end(), less);
        files.resize(count);
        return true;
    }

    // What one thread of a walk collects, and the extensions it has judged.
    struct Bucket {
        std::vector<Candidate> files;
        // Candidates beyond the limit were dropped.
        bool cut = false;
        QHash<QByteArray, bool> extensions;
    };

    // Candidates are judged by extension; each thread asks about each one once.
    bool acceptsExtension(Bucket& bucket, const QByteArray& name) const
    {
        const qsizetype dot = name.lastIndexOf('.');
        const QByteArray extension = dot > 0 ? name.mid(dot + 1) : QByteArray();
        const auto known = bucket.extensions.constFind(extension);
        if (known != bucket.extensions.constEnd())
            return *known;
        const bool accepted =
            !m_filters.isCandidateExtension || m_filters.isCandidateExtension(Paths::decode(extension).toLower());
        bucket.extensions.insert(extension, accepted);
        return accepted;
    }

    const DuplicateFinder::Filters& m_filters;
    std::vector<Candidate> m_files;
    std::unordered_map<std::int64_t, std::vector<qsizetype>> m_bySize;
};

} // namespace

bool DuplicateFinder::keptBefore(const KeepFacts& a, const KeepFacts& b)
{
    return keyBefore({a.birth, Graphemes::count(a.path)}, {b.birth, Graphemes::count(b.path)});
}

QList<DuplicatePair> DuplicateFinder::find(const QStringList& folders, const Filters& filters)
{
    return search(folders, filters).pairs;
}

DuplicateFinder::Findings DuplicateFinder::search(const QStringList& folders, const Filters& filters)
{
    Search search(filters);
    Findings findings;
    for (const QString& folder : folders) {
        if (search.walk(folder))
            findings.cutFolders.append(folder);
    }
    findings.pairs = search.pairs();
    return findings;
}

QString DuplicateFinder::cutMessage(const QString& folder)
{
    const QString name = Paths::fileName(folder).isEmpty() ? folder : Paths::fileName(folder);
    return u"In „"_s + Paths::display(name) + u"“ nur die ersten "_s
        + QLocale(QLocale::German).toString(kCandidatesPerFolder) + u" Dateien verglichen"_s;
}

QList<DuplicatePair> DuplicateFinder::findDocuments(const QStringList& folders)
{
    return searchDocuments(folders).pairs;
}

DuplicateFinder::Findings DuplicateFinder::searchDocuments(const QStringList& folders)
{
    Filters filters;
    filters.isAllowed = AgentFiles::isAllowed;
    filters.isCandidateExtension = [](const QString& extension) {
        return !extension.isEmpty() && AgentFiles::isUserDocument(u"x." + extension);
    };
    filters.skipFolder = AgentFiles::shouldSkipDir;
    return search(folders, filters);
}

AgentProposal DuplicateFinder::proposal(const DuplicatePair& pair, bool automatic)
{
    const QString reason = u"Doppelt – gleicher Inhalt wie „" + Paths::display(Paths::fileName(pair.kept)) + u"“ in "
        + Paths::display(Paths::fileName(Paths::parent(pair.kept)));
    AgentProposal made(AgentProposal::Kind::trash, pair.duplicate, std::nullopt, reason, automatic);
    made.sourceWasFile = true;
    made.sameContentAs = pair.kept;
    return made;
}
