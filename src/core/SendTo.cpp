/*
 * Keeps the list of destination folders in memory and mirrors it to the settings as a JSON array.
 * The constructor loads the stored list; add, update, remove and move each edit a copy of it and
 * hand that to setTargets, which replaces the list, saves it and signals the change. encode spells
 * out the same five keys as toJson, so a new field has to be added to both and to fromJson.
 */
#include "core/SendTo.h"

#include "platform/Defaults.h"
#include "platform/JsonFields.h"
#include "platform/Paths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>


namespace {

// A JSON string literal, quotes included.
QByteArray jsonString(const QString& text)
{
    // The text goes through a one-element array because QJsonDocument takes only an array or
    // object at its top level; cutting off the two brackets turns ["a"] into "a", escapes intact.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

QJsonObject SendTarget::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), JsonFields::uuidText(id)},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("move"), move},
                       {QStringLiteral("symbol"), symbol}};
}

std::optional<SendTarget> SendTarget::fromJson(const QJsonObject& object)
{
    const std::optional<QUuid> id = JsonFields::uuid(object.value(QStringLiteral("id")));
    const std::optional<QString> name = JsonFields::string(object.value(QStringLiteral("name")));
    const std::optional<QString> path = JsonFields::string(object.value(QStringLiteral("path")));
    const std::optional<bool> move = JsonFields::boolean(object.value(QStringLiteral("move")));
    const std::optional<QString> symbol = JsonFields::string(object.value(QStringLiteral("symbol")));
    if (!id || !name || !path || !move || !symbol)
        return std::nullopt;
    return SendTarget{*id, *name, *path, *move, *symbol};
}

SendTo& SendTo::shared()
{
    // Never deleted, so it outlives the static objects destroyed at exit.
    static SendTo* instance = new SendTo(Defaults::shared());
    return *instance;
}

SendTo::SendTo(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    load();
}

void SendTo::load()
{
    const std::optional<QByteArray> data = m_defaults.data(key.toString());
    if (!data)
        return;
    if (std::optional<QList<SendTarget>> targets = decode(*data))
        setTargets(*targets); // rewrites the stored value in the writer's form
}

QByteArray SendTo::encode(const QList<SendTarget>& targets)
{
    // QJsonObject sorts its keys; the writer's form keeps the record's order.
    QByteArray text = "[";
    for (const SendTarget& target : targets) {
        // A size of 1 means only the opening bracket is there, so no comma precedes the first
        // target; an empty list gives [].
        if (text.size() > 1)
            text += ',';
        text += "{\"id\":" + jsonString(JsonFields::uuidText(target.id)) + ",\"name\":" + jsonString(target.name)
                + ",\"path\":" + jsonString(target.path) + ",\"move\":" + (target.move ? "true" : "false")
                + ",\"symbol\":" + jsonString(target.symbol) + '}';
    }
    return text + ']';
}

std::optional<QList<SendTarget>> SendTo::decode(const QByteArray& data)
{
    return JsonFields::decodeList<SendTarget>(data);
}

void SendTo::setTargets(const QList<SendTarget>& targets)
{
    // The list is replaced and saved before the signal, so a slot already reads the new state.
    m_targets = targets;
    m_defaults.setValue(key.toString(), encode(m_targets));
    Q_EMIT targetsChanged();
}

void SendTo::add(const QString& url)
{
    const QString path = Paths::standardized(url);
    SendTarget target;
    // The root folder is named by its path.
    target.name = path == u"/" ? path : Paths::fileName(path);
    target.path = path;
    QList<SendTarget> targets = m_targets;
    targets.append(target);
    setTargets(targets);
}

void SendTo::update(const SendTarget& target)
{
    QList<SendTarget> targets = m_targets;
    // An unknown id changes nothing, yet the list is still saved and announced.
    for (SendTarget& existing : targets) {
        if (existing.id == target.id)
            existing = target;
    }
    setTargets(targets);
}

void SendTo::remove(const QUuid& id)
{
    QList<SendTarget> targets = m_targets;
    targets.removeIf([&](const SendTarget& target) { return target.id == id; });
    setTargets(targets);
}

void SendTo::move(const QList<int>& rows, int before)
{
    // A list's move: the rows leave in their order and go in before the target that
    // stood at `before`, counted among the targets that stay.
    const QSet<int> taken(rows.cbegin(), rows.cend());
    QList<SendTarget> moved;
    QList<SendTarget> targets;
    // Stays -1 when no row equals `before`, as with the list's length; the moved targets then go
    // to the end.
    qsizetype insertAt = -1;
    for (int row = 0; row < m_targets.size(); ++row) {
        // Checked before the row is sorted out, so `before` may itself be a moved row. With A B C
        // D, rows 0 and 2 and `before` 3, only B has stayed by then: insertAt is 1 and the result
        // is B A C D.
        if (row == before)
            insertAt = targets.size();
        if (taken.contains(row))
            moved.append(m_targets.at(row));
        else
            targets.append(m_targets.at(row));
    }
    if (insertAt < 0)
        insertAt = targets.size();
    for (qsizetype i = 0; i < moved.size(); ++i)
        targets.insert(insertAt + i, moved.at(i));
    setTargets(targets);
}
