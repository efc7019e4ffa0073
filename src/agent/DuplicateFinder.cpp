#include "agent/DuplicateFinder.h"

#include "agent/AgentFiles.h"
#include "agent/PoolWork.h"

#include "core/KnownFolders.h"
#include "platform/FileDigest.h"
#include "platform/FileTree.h"
#include "platform/Graphemes.h"
#include "platform/Paths.h"
#include "platform/Shutdown.h"
#include "platform/FileRead.h"
#include "platform/FolderWalker.h"
#include "platform/UniqueFd.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <fcntl.h>

#include <algorithm>
#include <cstring>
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

// Files of one size are told apart by reading them side by side and comparing their
// bytes, up to this many at once; a larger set is hashed.
// Equal bytes are exactly what equal SHA-256 digests stand for, and comparing costs a
// fraction of hashing.
constexpr size_t kCompareAtOnce = 16;
constexpr qint64 kCompareChunk = 64 * 1024;

// The members of the set (indices into files) split into groups of equal content;
// a file that cannot be opened or read is left out, as one without a digest would be.
// A set too large to compare side by side is grouped by the digests hashed before.
std::vector<std::vector<qsizetype>> equalContent(const std::vector<Candidate>& files, const std::vector<qsizetype>& set,
                                                 const QHash<qsizetype, QByteArray>& digests)
{
    std::vector<std::vector<qsizetype>> groups;
    if (set.size() > kCompareAtOnce) {
        QHash<QByteArray, std::vector<qsizetype>> byDigest;
        for (qsizetype index : set) {
            if (const auto digest = digests.constFind(index); digest != digests.cend())
                byDigest[*digest].push_back(index);
        }
        for (auto& members : byDigest) {
            if (members.size() >= 2)
                groups.push_back(std::move(members));
        }
        return groups;
    }
    struct Member {
        qsizetype index;
        UniqueFd fd;
        qint64 got = 0;
    };
    thread_local std::vector<QByteArray> buffers;
    if (buffers.size() < kCompareAtOnce)
        buffers.resize(kCompareAtOnce);
    std::vector<Member> members;
    members.reserve(set.size());
    for (qsizetype index : set) {
        UniqueFd fd(FileRead::openRegular(files[size_t(index)].path));
        if (fd)
            members.push_back({index, std::move(fd)});
    }
    // Classes of members (positions in members) whose bytes agreed so far.
    std::vector<std::vector<size_t>> open(1);
    for (size_t m = 0; m < members.size(); ++m)
        open.front().push_back(m);
    // The leading block first: most files of one size differ there already.
    for (int round = 0; !open.empty(); ++round) {
        const qint64 want = round == 0 ? DuplicateFinder::kPrefixBytes : kCompareChunk;
        std::vector<std::vector<size_t>> next;
        for (const std::vector<size_t>& agreed : open) {
            if (agreed.size() < 2)
                continue;
            std::vector<size_t> read;
            for (size_t m : agreed) {
                QByteArray& buffer = buffers[m];
                if (buffer.size() < want)
                    buffer.resize(want);
                // Files that agree in their leading block are read on to the end.
                if (round == 1)
                    ::posix_fadvise(members[m].fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
                const Expected<qint64> got = FileRead::fill(members[m].fd.get(), buffer.data(), want);
                if (!got)
                    continue;
                members[m].got = *got;
                read.push_back(m);
            }
            // Split by the chunk just read: each member joins the first class whose
            // first member read the same bytes.
            std::vector<std::vector<size_t>> split;
            for (size_t m : read) {
                const auto same = std::find_if(split.begin(), split.end(), [&](const std::vector<size_t>& part) {
                    const size_t first = part.front();
                    return members[first].got == members[m].got
                        && std::memcmp(buffers[first].constData(), buffers[m].constData(), size_t(members[m].got)) == 0;
                });
                if (same != split.end())
                    same->push_back(m);
                else
                    split.push_back({m});
            }
            for (std::vector<size_t>& part : split) {
                if (part.size() < 2)
                    continue;
                // A short chunk is the end of the file.
                if (members[part.front()].got < want) {
                    std::vector<qsizetype> group;
                    for (size_t m : part)
                        group.push_back(members[m].index);
                    groups.push_back(std::move(group));
                } else {
                    next.push_back(std::move(part));
                }
            }
        }
        open = std::move(next);
    }
    return groups;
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
                const QString path = entry.path();
                if ((m_filters.skipFolder && m_filters.skipFolder(path)) || KnownFolders::isPhotoLibrary(path))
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
            candidate.birth = FileTree::nanoseconds(created);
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

        // Sizes shared by a few files go straight to the comparison, which reads their
        // leading blocks first. Where many share a size, a quick fingerprint of the
        // leading block of each comes first: files that differ there from every other
        // file of their size cannot be anyone's copy and are never read again.
        std::vector<std::vector<qsizetype>> sets;
        std::vector<qsizetype> firstPass;
        for (auto& group : sizeGroups) {
            if (group.size() <= kCompareAtOnce)
                sets.push_back(std::move(group));
            else
                firstPass.insert(firstPass.end(), group.begin(), group.end());
        }
        std::sort(firstPass.begin(), firstPass.end());
        runParallel(qsizetype(firstPass.size()), [&](qsizetype i) {
            Candidate& file = m_files[size_t(firstPass[size_t(i)])];
            file.fingerprint = FileDigest::leadingFingerprint(file.path, DuplicateFinder::kPrefixBytes);
        });
        for (const auto& group : sizeGroups) {
            if (group.empty())
                continue;
            QHash<quint64, std::vector<qsizetype>> byFingerprint;
            for (qsizetype index : group) {
                if (const auto& fingerprint = m_files[size_t(index)].fingerprint)
                    byFingerprint[*fingerprint].push_back(index);
            }
            for (auto& members : byFingerprint) {
                if (members.size() >= 2)
                    sets.push_back(std::move(members));
            }
        }
        std::sort(sets.begin(), sets.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });
        // The members of the sets too large to compare are hashed file by file, side by side.
        std::vector<qsizetype> hashed;
        for (const auto& set : sets) {
            if (set.size() > kCompareAtOnce)
                hashed.insert(hashed.end(), set.begin(), set.end());
        }
        std::vector<std::optional<QByteArray>> hashes(hashed.size());
        runParallel(qsizetype(hashed.size()), [&](qsizetype i) {
            hashes[size_t(i)] = FileDigest::sha256Raw(m_files[size_t(hashed[size_t(i)])].path);
        });
        QHash<qsizetype, QByteArray> digests;
        for (size_t i = 0; i < hashed.size(); ++i) {
            if (hashes[i])
                digests.insert(hashed[i], *hashes[i]);
        }
        std::vector<std::vector<std::vector<qsizetype>>> equal(sets.size());
        runParallel(qsizetype(sets.size()),
                    [&](qsizetype i) { equal[size_t(i)] = equalContent(m_files, sets[size_t(i)], digests); });

        // Groups of equal content, each sorted into keep order.
        std::vector<std::vector<qsizetype>> groups;
        for (auto& found : equal) {
            for (auto& members : found) {
                QHash<qsizetype, KeepKey> keys;
                for (qsizetype index : members) {
                    const Candidate& file = m_files[size_t(index)];
                    keys.insert(index, {file.birth, Graphemes::count(Paths::decode(file.path))});
                }
                // Walk order settles files equal in birth and path length: every set,
                // and every group found in one, keeps the members in that order.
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

QList<DuplicatePair> DuplicateFinder::findDocuments(const QStringList& folders, const KeptFolders& kept)
{
    return searchDocuments(folders, kept).pairs;
}

DuplicateFinder::Findings DuplicateFinder::searchDocuments(const QStringList& folders, const KeptFolders& kept)
{
    Filters filters;
    // A mail store's files are its mail program's, never one of a pair.
    filters.isAllowed = [kept](const QString& folder) {
        return AgentFiles::isAllowed(folder) && !kept.isMailStore(folder);
    };
    filters.isCandidateExtension = [](const QString& extension) {
        return !extension.isEmpty() && AgentFiles::isUserDocument(u"x." + extension);
    };
    filters.skipFolder = [kept](const QString& folder) {
        return AgentFiles::shouldSkipDir(folder) || kept.isMailStore(folder, KeptFolders::Look::met);
    };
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
