#pragma once

#include <QString>

#include <cstddef>

// Where a proposed group goes when it is carried out: nowhere yet, into a folder
// (local or on a server), or into a new album of the Photos library. A plain value;
// two folder targets are equal when their paths are.
class GroupTarget {
public:
    enum class Kind { none, folder, album };

    GroupTarget() = default;
    static GroupTarget none() { return {}; }
    static GroupTarget folder(QString path) { return GroupTarget(Kind::folder, std::move(path)); }
    static GroupTarget album() { return GroupTarget(Kind::album, {}); }

    Kind kind() const { return m_kind; }
    bool isFolder() const { return m_kind == Kind::folder; }
    // The folder (an absolute path) of a folder target; empty for the others.
    const QString& path() const { return m_path; }

    friend bool operator==(const GroupTarget&, const GroupTarget&) = default;

private:
    GroupTarget(Kind kind, QString path) : m_kind(kind), m_path(std::move(path)) {}

    Kind m_kind = Kind::none;
    QString m_path;
};

size_t qHash(const GroupTarget& target, size_t seed = 0);
