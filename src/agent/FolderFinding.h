#pragma once

#include <QString>

// One subfolder that the folder analysis proposes to remove: empty, an old backup,
// archive or temporary folder, or a copy of a folder met earlier. A value with a
// German reason and whether the proposal made from it starts ticked.
class FolderFinding {
public:
    FolderFinding(QString url, QString reason, bool preselected)
        : m_url(std::move(url))
        , m_reason(std::move(reason))
        , m_preselected(preselected)
    {
    }

    const QString& url() const { return m_url; }
    const QString& reason() const { return m_reason; }
    bool preselected() const { return m_preselected; }

private:
    QString m_url;
    QString m_reason;
    bool m_preselected;
};
