#include "platform/StyleIcons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <memory>
#include <optional>

namespace {

class DeferringStyle;

// One standard icon of the style, asked for by the style only when it is first needed.
// Each call goes to that icon as the caller would have had it; with the icon's own scale
// handling in between, sizes are passed on as the engine itself was asked for them.
class DeferredIconEngine final : public QIconEngine {
public:
    DeferredIconEngine(const DeferringStyle* style, QStyle::StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // On a scaled screen QIcon::actualSize() would scale the size once more; the
        // pixmap of exactly that size has the engine's own answer.
        if (!(qApp->devicePixelRatio() > 1.0))
            return icon().actualSize(size, mode, state);
        return icon().pixmap(size, 1.0, mode, state).size();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        if (!(scale > 1.0))
            return pixmap(size, mode, state);
        // QIcon::pixmap() scales the size back up by the same factor.
        return icon().pixmap(QSize(qRound(size.width() / scale), qRound(size.height() / scale)), scale, mode, state);
    }

    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        icon().addPixmap(pixmap, mode, state);
    }

    void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        icon().addFile(fileName, size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }

    QString iconName() override { return icon().name(); }

    bool isNull() override { return icon().isNull(); }

    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    DeferredIconEngine(const DeferredIconEngine&) = default;

    QIcon& icon();

    // Kept to be asked, never changed.
    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    QPointer<QWidget> m_widget;
    // A copy of the option as given, its object kept only while it lives.
    std::shared_ptr<const QStyleOption> m_option;
    QPointer<QObject> m_styleObject;
    std::optional<QIcon> m_icon;
};

class DeferringStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override
    {
        // An option of a kind not copied here is not kept: such an icon is made now.
        if (option && !copied(option))
            return QProxyStyle::standardIcon(which, option, widget);
        return QIcon(new DeferredIconEngine(this, which, option, widget));
    }

    // The option copied whole: the plain one (a direction, a palette, as the tool bars
    // give) and a frame's (the line edits' clear button); null for any other kind.
    static std::shared_ptr<QStyleOption> copied(const QStyleOption* option)
    {
        if (option->type == QStyleOption::SO_Default && option->version == QStyleOption::Version)
            return std::make_shared<QStyleOption>(*option);
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
            frame && frame->type == QStyleOptionFrame::Type && frame->version == QStyleOptionFrame::Version)
            return std::make_shared<QStyleOptionFrame>(*frame);
        return nullptr;
    }

    // The icon as the wrapped style makes it.
    QIcon madeIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const
    {
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

DeferredIconEngine::DeferredIconEngine(const DeferringStyle* style, QStyle::StandardPixmap which,
                                       const QStyleOption* option, const QWidget* widget)
    : m_style(const_cast<DeferringStyle*>(style))
    , m_which(which)
    , m_widget(const_cast<QWidget*>(widget))
{
    if (option) {
        std::shared_ptr<QStyleOption> copy = DeferringStyle::copied(option);
        m_styleObject = copy->styleObject;
        copy->styleObject = nullptr;
        m_option = std::move(copy);
    }
}

QIcon& DeferredIconEngine::icon()
{
    if (!m_icon) {
        // The object is put back for the call only while it still lives.
        const std::shared_ptr<QStyleOption> option = m_option ? DeferringStyle::copied(m_option.get()) : nullptr;
        if (option)
            option->styleObject = m_styleObject;
        const QStyleOption* given = option.get();
        if (const auto* style = dynamic_cast<const DeferringStyle*>(m_style.data()))
            m_icon = style->madeIcon(m_which, given, m_widget);
        else
            // The style has gone since: the application's style of now makes it.
            m_icon = QApplication::style()->standardIcon(m_which, given, m_widget);
    }
    return *m_icon;
}

} // namespace

namespace StyleIcons {

void install()
{
    if (dynamic_cast<DeferringStyle*>(QApplication::style()))
        return;
    QStyle* same = QStyleFactory::create(QApplication::style()->name());
    if (!same)
        return;
    QApplication::setStyle(new DeferringStyle(same));
}

} // namespace StyleIcons
