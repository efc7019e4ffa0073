#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class Defaults;

// One "Senden an" destination: a named folder that items are copied or moved into,
// shown with a symbol. id and path never change once the target exists.
struct SendTarget {
    QUuid id = QUuid::createUuid();
    QString name;
    QString path;
    bool move = false;
    QString symbol = QStringLiteral("folder.fill");

    // The destination folder.
    const QString& url() const { return path; }

    // All five keys; the id as upper-case UUID text.
    QJsonObject toJson() const;
    // Nothing unless all five keys are there with their JSON types and a valid id.
    static std::optional<SendTarget> fromJson(const QJsonObject& object);

    friend bool operator==(const SendTarget&, const SendTarget&) = default;
};

// The user's "Senden an" destinations, in menu order, stored as JSON under
// "sendToTargets". Loaded once; a readable stored list is written back at once in the
// writer's form, an unreadable or missing one gives an empty list and stays stored
// until the first change replaces it. Every change, also of one field of one target,
// saves the whole list. There are no built-in targets. Main thread only.
class SendTo final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SendTo)
    Q_PROPERTY(QList<SendTarget> targets READ targets WRITE setTargets NOTIFY targetsChanged)

public:
    static constexpr QStringView key = u"sendToTargets";

    // The store of the program, made and loaded on first use.
    static SendTo& shared();

    // A store of its own (tests), loaded from `defaults`.
    explicit SendTo(Defaults& defaults, QObject* parent = nullptr);

    const QList<SendTarget>& targets() const { return m_targets; }
    // Stores and saves the list and announces it, also when unchanged.
    void setTargets(const QList<SendTarget>& targets);

    // Appends a copying target for the folder, named after it, with "folder.fill".
    // Adding a folder twice gives two targets.
    void add(const QString& url);
    // Replaces the target with the same id (an edit of its name, symbol or move flag).
    void update(const SendTarget& target);
    // Removes every target with this id.
    void remove(const QUuid& id);
    // Takes the targets at `rows` out and puts them, in their order, before the target
    // that stood at `before` (the list's length: at the end).
    void move(const QList<int>& rows, int before);

    // The list in the writer's form: keys in the order id, name, path, move, symbol.
    static QByteArray encode(const QList<SendTarget>& targets);
    static std::optional<QList<SendTarget>> decode(const QByteArray& data);

Q_SIGNALS:
    void targetsChanged();

private:
    void load();

    Defaults& m_defaults;
    QList<SendTarget> m_targets;
};
