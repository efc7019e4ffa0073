#include "platform/Defaults.h"

#include "platform/Background.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>

namespace {

// JSON keeps bools, texts, lists and maps as they are. Integers are written as plain
// numbers; doubles, binary data and points in time are wrapped in a one-key object so
// that reading them back yields the same type ({"$double": 2.0}, {"$data": "<base64>"},
// {"$date": "2024-05-07T10:15:00.250Z"}).
const QString kDoubleTag = QStringLiteral("$double");
const QString kDataTag = QStringLiteral("$data");
const QString kDateTag = QStringLiteral("$date");

QJsonValue encode(const QVariant& value)
{
    // A null read from the file (inside a list or map) goes back as null, not as "".
    if (!value.isValid())
        return QJsonValue(QJsonValue::Null);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return QJsonObject{{kDoubleTag, value.toDouble()}};
    case QMetaType::QByteArray:
        return QJsonObject{{kDataTag, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QDateTime:
        return QJsonObject{{kDateTag, value.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const QString& text : value.toStringList())
            array.append(text);
        return array;
    }
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& element : value.toList())
            array.append(encode(element));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), encode(it.value()));
        return object;
    }
    default:
        return value.toString();
    }
}

QVariant decode(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (std::isfinite(number) && std::floor(number) == number && std::abs(number) < 9.0e15)
            return static_cast<qint64>(number);
        return number;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue& element : value.toArray())
            list.append(decode(element));
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.size() == 1 && object.contains(kDoubleTag))
            return object.value(kDoubleTag).toDouble();
        if (object.size() == 1 && object.contains(kDataTag))
            return QByteArray::fromBase64(object.value(kDataTag).toString().toLatin1());
        if (object.size() == 1 && object.contains(kDateTag)) {
            const QDateTime date = QDateTime::fromString(object.value(kDateTag).toString(), Qt::ISODateWithMs);
            if (date.isValid())
                return date.toUTC();
        }
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), decode(it.value()));
        return map;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

bool readJson(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty())
        return true;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // An unreadable file counts as empty settings: every reader falls back to its default.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return true;
    const QJsonObject object = document.object();
    // A key holding null counts as absent, and stays absent when the file is written.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isNull())
            map.insert(it.key(), decode(it.value()));
    }
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), encode(it.value()));
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

QSettings::Format jsonFormat()
{
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
    return format;
}

bool isInteger(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// The stored value when it has exactly the given type.
template <typename T>
std::optional<T> ofType(const QVariant& stored, QMetaType::Type type)
{
    if (stored.typeId() != type)
        return std::nullopt;
    return stored.value<T>();
}

} // namespace

Defaults& Defaults::shared()
{
    static Defaults* instance = [] {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/'
            + QCoreApplication::applicationName();
        auto* made = new Defaults(folder + QStringLiteral("/settings.json"));
        // Changes are written on a worker, and the store lives for good: what is still
        // pending when the program quits is written then.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, made, [made] { made->sync(); },
                             Qt::DirectConnection);
        return made;
    }();
    return *instance;
}

Defaults::Defaults(const QString& filePath, QObject* parent)
    : QObject(parent)
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    m_store = std::make_shared<Store>();
    m_store->settings = std::make_unique<QSettings>(filePath, jsonFormat());
    m_store->settings->setFallbacksEnabled(false);
    m_store->settings->installEventFilter(this);
}

Defaults::~Defaults()
{
    // What is still pending is written here; a write queued on the worker then finds
    // nothing left to do.
    std::unique_ptr<QSettings> gone;
    {
        std::lock_guard lock(m_store->mutex);
        m_store->settings->sync();
        gone = std::move(m_store->settings);
    }
}

bool Defaults::eventFilter(QObject* watched, QEvent* event)
{
    // The settings ask to be written at the next turn of the event loop, and writing
    // them makes the file durable (a lock file, a flush to the disk): tens of
    // milliseconds of waiting, which the window's thread leaves to a worker.
    if (watched == m_store->settings.get() && event->type() == QEvent::UpdateRequest) {
        static QThreadPool& writer = Background::ownPool(1);
        Background::start(
            [store = m_store] {
                std::lock_guard lock(store->mutex);
                if (store->settings)
                    store->settings->sync();
            },
            writer);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QString Defaults::filePath() const
{
    return m_store->settings->fileName();
}

bool Defaults::contains(const QString& key) const
{
    std::lock_guard lock(m_store->mutex);
    return m_store->settings->contains(key);
}

QVariant Defaults::value(const QString& key) const
{
    std::lock_guard lock(m_store->mutex);
    return m_store->settings->value(key);
}

void Defaults::setValue(const QString& key, const QVariant& value)
{
    {
        std::lock_guard lock(m_store->mutex);
        // A value stored again as it is (what loaders write back after reading) leaves
        // the file alone: writing it holds the store for a flush to the disk, and the
        // window's thread would wait on its next read. Of another type it is a change.
        const QVariant stored = m_store->settings->value(key);
        if (!stored.isValid() || stored.typeId() != value.typeId() || stored != value)
            m_store->settings->setValue(key, value);
    }
    Q_EMIT valueChanged(key);
}

void Defaults::remove(const QString& key)
{
    {
        std::lock_guard lock(m_store->mutex);
        m_store->settings->remove(key);
    }
    Q_EMIT valueChanged(key);
}

std::optional<bool> Defaults::boolValue(const QString& key) const
{
    return ofType<bool>(value(key), QMetaType::Bool);
}

std::optional<qint64> Defaults::integer(const QString& key) const
{
    const QVariant stored = value(key);
    if (!isInteger(stored))
        return std::nullopt;
    return stored.toLongLong();
}

std::optional<double> Defaults::number(const QString& key) const
{
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::Double || stored.typeId() == QMetaType::Float || isInteger(stored))
        return stored.toDouble();
    return std::nullopt;
}

std::optional<QString> Defaults::string(const QString& key) const
{
    return ofType<QString>(value(key), QMetaType::QString);
}

std::optional<QDateTime> Defaults::date(const QString& key) const
{
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QDateTime || !stored.toDateTime().isValid())
        return std::nullopt;
    return stored.toDateTime();
}

std::optional<QByteArray> Defaults::data(const QString& key) const
{
    return ofType<QByteArray>(value(key), QMetaType::QByteArray);
}

std::optional<QStringList> Defaults::stringList(const QString& key) const
{
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::QStringList)
        return stored.toStringList();
    if (stored.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList list;
    for (const QVariant& element : stored.toList()) {
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

std::optional<QVariantMap> Defaults::map(const QString& key) const
{
    return ofType<QVariantMap>(value(key), QMetaType::QVariantMap);
}

void Defaults::sync()
{
    std::lock_guard lock(m_store->mutex);
    m_store->settings->sync();
}
