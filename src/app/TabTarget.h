#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// The value one browser window or tab carries: its identity and the folder it was
// opened on. Every value made for a new window has a fresh id, so two tabs on the
// same folder are different values. Navigation inside the window never writes the
// value back.
struct TabTarget {
    QUuid id = QUuid::createUuid();
    QString path;

    TabTarget() = default;
    explicit TabTarget(const QString& path, const QUuid& id = QUuid::createUuid())
        : id(id)
        , path(path)
    {
    }

    // {"id": "<uuid>", "path": "<path>"}, id first.
    QJsonObject toJson() const;
    // Both keys are required: "id" as the text of a UUID, "path" as a text; other
    // keys are ignored.
    static std::optional<TabTarget> fromJson(const QJsonObject& object);

    friend bool operator==(const TabTarget&, const TabTarget&) = default;
};

size_t qHash(const TabTarget& target, size_t seed = 0);
