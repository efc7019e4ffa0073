#include "onboarding/Onboarding.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel* titleLabel(const QString& text, qreal scale, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QLabel* secondary(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A row of a symbol in a 26 points wide frame and a text that wraps as far as it needs.
QWidget* feature(const QString& iconName, const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* icon = new QLabel(row);
    icon->setPixmap(QIcon::fromTheme(iconName).pixmap(20, 20));
    icon->setFixedWidth(26);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* label = new QLabel(text, row);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}

QWidget* page(QWidget* parent, int spacing, QVBoxLayout** layout)
{
    auto* widget = new QWidget(parent);
    *layout = new QVBoxLayout(widget);
    (*layout)->setContentsMargins(28, 28, 28, 28);
    (*layout)->setSpacing(spacing);
    return widget;
}

} // namespace

Onboarding::Onboarding(std::function<void()> done, QWidget* parent)
    : QDialog(parent)
    , m_done(std::move(done))
{
    setWindowTitle(QStringLiteral("Willkommen"));
    setFixedSize(560, 470);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(welcomePage());
    m_pages->addWidget(setupPage());
    m_pages->addWidget(readyPage());
    layout->addWidget(m_pages, 1);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(16, 16, 16, 16);
    bar->setSpacing(6);
    for (int i = 0; i < 3; ++i) {
        auto* dot = new QLabel(this);
        dot->setFixedSize(7, 7);
        m_dots.append(dot);
        bar->addWidget(dot);
    }
    bar->addStretch(1);
    m_back = new QPushButton(QStringLiteral("Zurück"), this);
    m_back->setAutoDefault(false);
    connect(m_back, &QPushButton::clicked, this, [this] { setStep(m_step - 1); });
    bar->addWidget(m_back);
    m_main = new QPushButton(this);
    m_main->setDefault(true);
    connect(m_main, &QPushButton::clicked, this, &Onboarding::handleMain);
    bar->addWidget(m_main);
    layout->addLayout(bar);

    setStep(0);
}

QWidget* Onboarding::welcomePage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* widget = page(this, 18, &layout);
    auto* header = new QHBoxLayout();
    auto* icon = new QLabel(widget);
    QIcon appIcon = QApplication::windowIcon();
    if (appIcon.isNull())
        appIcon = QIcon::fromTheme(QStringLiteral("system-file-manager"));
    icon->setPixmap(appIcon.pixmap(64, 64));
    icon->setFixedSize(64, 64);
    header->addWidget(icon);
    auto* titles = new QVBoxLayout();
    titles->addWidget(titleLabel(QStringLiteral("Willkommen bei Kelvora"), 1.8, widget));
    titles->addWidget(secondary(QStringLiteral("Dateien verwalten wie gewohnt – und aufräumen lassen."), widget));
    header->addLayout(titles, 1);
    layout->addLayout(header);
    layout->addWidget(feature(QStringLiteral("folder"),
                              QStringLiteral("Ordner, Tabs und zwei Fenster nebeneinander – wie du es von Windows kennst."),
                              widget));
    layout->addWidget(feature(QStringLiteral("edit-clear-all"),
                              QStringLiteral("Der Agent schlägt vor, was wohin gehört, findet Doppelte und räumt "
                                             "Downloads auf."),
                              widget));
    layout->addWidget(feature(QStringLiteral("folder-pictures"),
                              QStringLiteral("Fotos sortieren: Urlaube, Alben, Rezepte und Screenshots."), widget));
    layout->addWidget(feature(QStringLiteral("mail-message"),
                              QStringLiteral("Rechnungen und Zahlungsbelege aus deinen E-Mails ablegen."), widget));
    layout->addWidget(feature(QStringLiteral("security-high"),
                              QStringLiteral("Die KI läuft auf deinem Rechner. Nichts wird hochgeladen."), widget));
    layout->addStretch(1);
    return widget;
}

QWidget* Onboarding::setupPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* widget = page(this, 16, &layout);
    layout->addWidget(titleLabel(QStringLiteral("Kurz einrichten"), 1.4, widget));
    layout->addWidget(secondary(QStringLiteral("Alles ist freiwillig und lässt sich später im Agenten ändern."), widget));
    layout->addStretch(1);
    return widget;
}

QWidget* Onboarding::readyPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* widget = page(this, 16, &layout);
    layout->addWidget(titleLabel(QStringLiteral("Fertig!"), 1.8, widget));
    auto* tips = new QVBoxLayout();
    tips->setSpacing(10);
    tips->addWidget(feature(QStringLiteral("dialog-password"),
                            QStringLiteral("Netzlaufwerke fragen beim ersten Verbinden nach Zugangsdaten. Kelvora "
                                           "braucht sie nur für die jeweilige Funktion."),
                            widget));
    tips->addWidget(feature(QStringLiteral("edit-clear-all"),
                            QStringLiteral("Den Agenten öffnest du oben rechts mit „Agent“. Dort steht unter „?“ eine "
                                           "Anleitung."),
                            widget));
    tips->addWidget(feature(QStringLiteral("edit-undo"),
                            QStringLiteral("Alles, was der Agent verschiebt, lässt sich im Verlauf rückgängig machen."),
                            widget));
    layout->addLayout(tips);
    layout->addStretch(1);
    return widget;
}

void Onboarding::setStep(int step)
{
    m_step = std::clamp(step, 0, 2);
    m_pages->setCurrentIndex(m_step);
    m_back->setVisible(m_step > 0);
    m_main->setText(m_step < 2 ? QStringLiteral("Weiter") : QStringLiteral("Los geht’s"));
    const QColor accent = palette().color(QPalette::Highlight);
    QColor other = palette().color(QPalette::PlaceholderText);
    other.setAlphaF(0.3f);
    for (int i = 0; i < m_dots.size(); ++i)
        m_dots.at(i)->setStyleSheet(QStringLiteral("border-radius: 3px; background: %1;")
                                        .arg((i == m_step ? accent : other).name(QColor::HexArgb)));
}

void Onboarding::handleMain()
{
    if (m_step < 2) {
        setStep(m_step + 1);
        return;
    }
    if (m_done)
        m_done();
}
