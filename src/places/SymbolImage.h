#pragma once

#include <QString>
#include <QWidget>

#include <optional>

// The mark of a folder or a pin: a symbol drawn with the tint rules of SymbolTint, or
// an emoji value drawn as its text. It takes its size from its font, as a character
// of that font would; an unknown symbol leaves it empty.
class SymbolImage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SymbolImage)

public:
    explicit SymbolImage(const QString& name, const std::optional<QString>& tint = std::nullopt,
                         QWidget* parent = nullptr);

    const QString& name() const { return m_name; }
    void setName(const QString& name);

    const std::optional<QString>& tint() const { return m_tint; }
    void setTint(const std::optional<QString>& tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_name;
    std::optional<QString> m_tint;
};
