#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>

class QSettings;

// The user's settings: one JSON file in the configuration folder that keeps the type
// of every value (bool, integer, double, text, data, date, list, map), so that a caller can
// tell "absent or of the wrong type" from a stored value and fall back to its default.
// Keys are the names the features give them ("dualPane", "agentRules", …); structured
// values are JSON text stored as data under one key.
class Defaults final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Defaults)

public:
    // The process-wide store in <config>/<application name>/settings.json.
    static Defaults& shared();

    explicit Defaults(const QString& filePath, QObject* parent = nullptr);
    ~Defaults() override;

    QString filePath() const;

    bool contains(const QString& key) const;
    // The stored value, or an invalid QVariant when absent.
    QVariant value(const QString& key) const;
    // A value equal to the stored one, of the same type, is not written again.
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // Typed reads: nothing when the key is absent or holds another type.
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    // Integers are accepted too, as for any stored number.
    std::optional<double> number(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    // A point in time, stored to the millisecond and read back in UTC.
    std::optional<QDateTime> date(const QString& key) const;
    // Only a list whose every element is text.
    std::optional<QStringList> stringList(const QString& key) const;
    std::optional<QVariantMap> map(const QString& key) const;

    // Writes pending changes to disk now (also done by the event loop and at exit).
    void sync();

Q_SIGNALS:
    // Emitted on every write or removal, also when the value did not change.
    void valueChanged(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The settings and their lock, shared with the worker that writes them.
    struct Store {
        std::mutex mutex;
        std::unique_ptr<QSettings> settings;
    };
    std::shared_ptr<Store> m_store;
};
