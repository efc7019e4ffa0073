/*
 * Leads a new user through three stacked pages and passes the settings on as they are made. The
 * constructor builds the pages, then the navigation bar, then calls setStep(0), which touches
 * widgets of both and so has to come last. Mail settings go straight to the MailScanner, whose
 * change signals bring the widgets up to date again through syncMail() and the folder rows. The
 * home town goes to the PhotoSorter as a search that answers later through a callback.
 */
#include "onboarding/Onboarding.h"

#include "core/Edition.h"
#include "core/KnownFolders.h"
#include "mail/MailHitRow.h"
#include "mail/MailScanner.h"
#include "photosorter/PhotoSorter.h"
#include "platform/ElidedLabel.h"
#include "platform/LanguageModel.h"
#include "platform/Paths.h"
#include "platform/SubmitField.h"
#include "platform/SymbolIcons.h"
#include "platform/TextStyles.h"
#include "platform/TextTrim.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One fixed width for the labels of the mail group, so that the paths and the account field beside
// them start at the same x.
constexpr int labelWidth = 170;

QLabel* largeTitle(const QString& text, QWidget* parent)
{
    QLabel* label = TextStyles::heading(text, TextStyle::title, QFont::DemiBold, parent);
    label->setFont(TextStyles::scaled(label->font(), 1.15));
    return label;
}

QLabel* secondary(const QString& text, QWidget* parent)
{
    return TextStyles::label(text, TextStyle::body, parent, TextTone::secondary, true);
}

QLabel* rowLabel(const QString& text, QWidget* parent)
{
    QLabel* label = TextStyles::label(text, TextStyle::body, parent, TextTone::secondary);
    label->setFixedWidth(labelWidth);
    return label;
}

// Returns the page and, through layout, the column the caller fills; layout must point to a
// variable. The parent given here is provisional, as QStackedWidget takes the page over when
// setupPages() adds it.
QWidget* page(QWidget* parent, int spacing, QVBoxLayout** layout)
{
    auto* widget = new QWidget(parent);
    *layout = new QVBoxLayout(widget);
    (*layout)->setContentsMargins(28, 28, 28, 28);
    (*layout)->setSpacing(spacing);
    return widget;
}

// The column already belongs to the group when its margins are read, so they are the style's own
// and 4 is added on each side: a style margin of 9 becomes 13.
QVBoxLayout* groupColumn(QGroupBox* group, int spacing)
{
    auto* column = new QVBoxLayout(group);
    column->setSpacing(spacing);
    column->setContentsMargins(column->contentsMargins() + QMargins(4, 4, 4, 4));
    return column;
}

// Shows text in the field unless it already does, so typing keeps its cursor.
void showText(QLineEdit* field, const QString& text)
{
    // setText() would move the cursor to the end even for equal text. syncMail() comes through
    // here after each edit of the accounts, so the comparison matters with every key typed.
    if (field->text() != text)
        field->setText(text);
}

} // namespace

Onboarding::Onboarding(std::function<void()> done, QWidget* parent)
    : Onboarding(MailScanner::shared(), PhotoSorter::shared(), std::move(done), parent)
{
}

// Both services are kept as references and not owned, so they must outlive the dialog.
// setupNavigation() adds its bar to the layout that setupPages() creates, which fixes the order of
// the two calls.
Onboarding::Onboarding(MailScanner& mail, PhotoSorter& photos, std::function<void()> done, QWidget* parent)
    : QDialog(parent)
    , m_mail(mail)
    , m_photos(photos)
    , m_done(std::move(done))
{
    setWindowTitle(QStringLiteral("Willkommen"));
    setFixedSize(560, 470);
    setupPages();
    setupNavigation();
    setStep(0);
}

QString Onboarding::homeHint()
{
    return QStringLiteral("Fotos mehr als 60 km entfernt gelten als Reise.");
}

// Asked once, while welcomePage() is built: a model that becomes available later does not change
// the text of an open dialog.
QString Onboarding::privacyText()
{
    // Without a language model on this machine there is no AI to promise; what stays
    // true is that nothing leaves it.
    if (LanguageModel::current()->isAvailable())
        return QStringLiteral("Die KI läuft auf deinem Rechner. Nichts wird hochgeladen.");
    return QStringLiteral("Alles läuft auf deinem Rechner. Nichts wird hochgeladen.");
}

// Reads the label and not m_homeStatus, because an empty status is shown as the hint and the
// result should be what the user sees.
QString Onboarding::homeStatusText() const
{
    return m_homeStatusLabel->text();
}

void Onboarding::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window
    // returns. Loading the stored name then would overwrite what the user is typing. Setting the
    // text also runs the textChanged handler, so "Übernehmen" is enabled just when there is a
    // name.
    if (!event->spontaneous())
        m_home->setText(m_photos.homeName());
}

// ---- Frame -------------------------------------------------------------------------

void Onboarding::setupPages()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pages = new QStackedWidget(this);
    // The order of these calls gives each page its index, which setStep() uses directly: 0, 1 and
    // 2. A page added or moved here also needs the limits in setStep() and handleMain() and the
    // number of dots changed.
    m_pages->addWidget(welcomePage());
    m_pages->addWidget(setupPage());
    m_pages->addWidget(readyPage());
    // The stretch of 1 gives the pages all the height that the divider and the navigation bar
    // leave.
    layout->addWidget(m_pages, 1);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
}

void Onboarding::setupNavigation()
{
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(16, 16, 16, 16);
    bar->setSpacing(6);
    // One dot for each page, in page order; setStep() colours the dot whose index equals the step.
    for (int i = 0; i < 3; ++i) {
        auto* dot = new QLabel(this);
        dot->setFixedSize(7, 7);
        m_dots.append(dot);
        bar->addWidget(dot);
    }
    bar->addStretch(1);
    m_back = new QPushButton(QStringLiteral("Zurück"), this);
    // Push buttons in a QDialog are auto-default unless told otherwise, and one with the focus
    // takes over the Return key. Turning this off keeps Return with the main button.
    m_back->setAutoDefault(false);
    connect(m_back, &QPushButton::clicked, this, [this] { setStep(m_step - 1); });
    bar->addWidget(m_back);
    m_main = new QPushButton(this);
    m_main->setDefault(true);
    connect(m_main, &QPushButton::clicked, this, &Onboarding::handleMain);
    bar->addWidget(m_main);
    // The cast relies on setupPages() having installed a QVBoxLayout on the dialog; with no layout
    // there yet, this would call through a null pointer.
    static_cast<QVBoxLayout*>(layout())->addLayout(bar);
}

// A row of a symbol in a 26 points wide frame and a text that wraps as far as it needs.
QWidget* Onboarding::feature(const QString& symbol, const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("symbol"));
    // The pixmap does not tell which symbol it was made from, so the name is kept as a property on
    // the label.
    icon->setProperty("symbol", symbol);
    // The symbol is as high as a line of the title3 font, so it grows with the font instead of
    // having a fixed pixel size.
    const int size = QFontMetrics(TextStyles::font(TextStyle::title3, font())).height();
    icon->setPixmap(SymbolIcons::icon(symbol, palette().color(QPalette::Highlight)).pixmap(size, size));
    // With the fixed width and the spacing of 12 the text starts at 38 in each row, however wide
    // the symbol is.
    icon->setFixedWidth(26);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* label = new QLabel(text, row);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}

// ---- Pages -------------------------------------------------------------------------

QWidget* Onboarding::welcomePage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* widget = page(this, 18, &layout);
    auto* header = new QHBoxLayout();
    header->setSpacing(14);
    auto* icon = new QLabel(widget);
    QIcon appIcon = QApplication::windowIcon();
    // An application without a window icon would leave a blank square here. The theme is selected
    // first because QIcon::fromTheme() looks the name up in the theme current at that moment.
    if (appIcon.isNull()) {
        SymbolIcons::selectTheme();
        appIcon = QIcon::fromTheme(QStringLiteral("system-file-manager"));
    }
    icon->setPixmap(appIcon.pixmap(64, 64));
    icon->setFixedSize(64, 64);
    header->addWidget(icon);
    auto* titles = new QVBoxLayout();
    titles->addWidget(largeTitle(QStringLiteral("Willkommen bei ") + Edition::appName(), widget));
    titles->addWidget(secondary(QStringLiteral("Dateien verwalten wie gewohnt – und aufräumen lassen."), widget));
    header->addLayout(titles, 1);
    layout->addLayout(header);
    auto* features = new QVBoxLayout();
    features->setSpacing(12);
    features->addWidget(
        feature(QStringLiteral("folder"),
                QStringLiteral("Ordner, Tabs und zwei Fenster nebeneinander – wie du es von Windows kennst."), widget));
    features->addWidget(feature(
        QStringLiteral("sparkles"),
        QStringLiteral("Der Agent schlägt vor, was wohin gehört, findet Doppelte und räumt Downloads auf."), widget));
    features->addWidget(feature(QStringLiteral("photo.on.rectangle"),
                                QStringLiteral("Fotos sortieren: Urlaube, Alben, Rezepte und Screenshots."), widget));
    features->addWidget(feature(QStringLiteral("doc.text.magnifyingglass"),
                                QStringLiteral("Rechnungen und Zahlungsbelege aus deinen E-Mails ablegen."), widget));
    features->addWidget(feature(QStringLiteral("lock.shield"), privacyText(), widget));
    layout->addLayout(features);
    layout->addStretch(1);
    return widget;
}

// Building this page also creates the fields that showEvent(), saveHome() and syncMail() use, so
// it must exist before the dialog is shown, not just when the user reaches step 1.
QWidget* Onboarding::setupPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* widget = page(this, 16, &layout);
    layout->addWidget(TextStyles::heading(QStringLiteral("Kurz einrichten"), TextStyle::title, QFont::DemiBold, widget));
    layout->addWidget(secondary(QStringLiteral("Alles ist freiwillig und lässt sich später im Agenten ändern."), widget));
    layout->addWidget(homeGroup(widget));
    layout->addWidget(mailGroup(widget));
    layout->addStretch(1);
    return widget;
}

QWidget* Onboarding::readyPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* widget = page(this, 16, &layout);
    layout->addWidget(largeTitle(QStringLiteral("Fertig!"), widget));
    auto* tips = new QVBoxLayout();
    tips->setSpacing(10);
    tips->addWidget(feature(QStringLiteral("hand.raised"),
                            QStringLiteral("Netzlaufwerke fragen beim ersten Verbinden nach Zugangsdaten. ")
                                + Edition::appName() + QStringLiteral(" braucht sie nur für die jeweilige Funktion."),
                            widget));
    tips->addWidget(feature(QStringLiteral("sparkles"),
                            // The toolbar's items stand together at its right end, their
                            // captions under the symbols: the agent's button, the first of
                            // them, comes near the middle of the window, not at its right.
                            QStringLiteral("Den Agenten öffnest du oben in der Werkzeugleiste mit „Agent“. Dort steht "
                                           "unter „?“ eine Anleitung."),
                            widget));
    tips->addWidget(feature(QStringLiteral("arrow.uturn.backward"),
                            QStringLiteral("Alles, was der Agent verschiebt, lässt sich im Verlauf rückgängig machen."),
                            widget));
    layout->addLayout(tips);
    layout->addStretch(1);
    return widget;
}

// ---- Setup groups ------------------------------------------------------------------

QWidget* Onboarding::homeGroup(QWidget* parent)
{
    auto* group = new QGroupBox(QStringLiteral("Wohnort – für Urlaubsfotos"), parent);
    QVBoxLayout* column = groupColumn(group, 6);
    auto* row = new QHBoxLayout();
    // Return runs the search and does not also press the sheet's main button.
    m_home = new SubmitField(group);
    m_home->setObjectName(QStringLiteral("home"));
    m_home->setPlaceholderText(QStringLiteral("z. B. München"));
    row->addWidget(m_home, 1);
    m_apply = new QPushButton(QStringLiteral("Übernehmen"), group);
    // Not auto-default, for the same reason as the back button: Return in the dialog stays with
    // the main button.
    m_apply->setAutoDefault(false);
    row->addWidget(m_apply);
    column->addLayout(row);
    m_homeStatusLabel = TextStyles::label(homeHint(), TextStyle::caption, group, TextTone::secondary);
    m_homeStatusLabel->setObjectName(QStringLiteral("homeStatus"));
    column->addWidget(m_homeStatusLabel);

    // Return in the field and a click on the button take the same path, so the name is trimmed and
    // checked in one place, saveHome().
    connect(m_home, &QLineEdit::returnPressed, this, &Onboarding::saveHome);
    connect(m_apply, &QPushButton::clicked, this, &Onboarding::saveHome);
    connect(m_home, &QLineEdit::textChanged, this, [this](const QString& text) { m_apply->setEnabled(!text.isEmpty()); });
    // The field starts empty and textChanged reports changes alone, so the first state has to be
    // set by hand.
    m_apply->setEnabled(false);
    return group;
}

QWidget* Onboarding::mailGroup(QWidget* parent)
{
    auto* group = new QGroupBox(QStringLiteral("Rechnungen und Belege aus Mail"), parent);
    QVBoxLayout* column = groupColumn(group, 8);
    m_mailEnabled = new QCheckBox(QStringLiteral("Mails nach Belegen durchsuchen"), group);
    column->addWidget(m_mailEnabled);

    // Everything that depends on the switch sits in this one widget, so syncMail() can enable or
    // disable both folder rows and the account line with a single call.
    m_mailRows = new QWidget(group);
    auto* rows = new QVBoxLayout(m_mailRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    rows->addWidget(folderRow(QStringLiteral("Privat"), &MailScanner::privatePath, &MailScanner::setPrivatePath,
                              &MailScanner::privatePathChanged, m_mailRows));
    rows->addWidget(folderRow(QStringLiteral("Geschäftlich"), &MailScanner::businessPath,
                              &MailScanner::setBusinessPath, &MailScanner::businessPathChanged, m_mailRows));
    auto* accounts = new QHBoxLayout();
    accounts->addWidget(rowLabel(QStringLiteral("Geschäftliches Mail-Konto"), m_mailRows));
    m_accounts = new QLineEdit(m_mailRows);
    m_accounts->setObjectName(QStringLiteral("businessAccounts"));
    m_accounts->setPlaceholderText(QStringLiteral("optional, z. B. Firma"));
    accounts->addWidget(m_accounts, 1);
    rows->addLayout(accounts);
    column->addWidget(m_mailRows);

    // The box writes to the scanner and is not trusted as the state itself: enabledChanged leads
    // to syncMail(), which sets the box and the rows from what the scanner then reports.
    connect(m_mailEnabled, &QCheckBox::toggled, this, [this](bool on) { m_mail.setEnabled(on); });
    // textEdited fires for the user's typing and not for setText(). With textChanged, the text
    // that syncMail() puts in the field would be written back to the scanner.
    connect(m_accounts, &QLineEdit::textEdited, this, [this](const QString& text) { m_mail.setBusinessAccounts(text); });
    connect(&m_mail, &MailScanner::enabledChanged, this, &Onboarding::syncMail);
    connect(&m_mail, &MailScanner::businessAccountsChanged, this, &Onboarding::syncMail);
    // Loads the first state. It must follow the creation of the switch, the rows and the account
    // field, since syncMail() uses all three.
    syncMail();
    return group;
}

// A folder of the receipt scanner: the label, the path with the home folder written as
// "~" and cut in the middle where it does not fit, and the chooser button.
QWidget* Onboarding::folderRow(const QString& label, const QString& (MailScanner::*read)() const,
                               void (MailScanner::*write)(const QString&), void (MailScanner::*changed)(),
                               QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(label);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(rowLabel(label, row));
    auto* path = new ElidedLabel(QString(), Qt::ElideMiddle, row);
    line->addWidget(path, 1);
    auto* choose = new QPushButton(QStringLiteral("Wählen …"), row);
    choose->setAutoDefault(false);
    line->addWidget(choose);

    // read, write and changed are member pointers, so one function serves both folders: the row
    // "Privat" reads with privatePath, writes with setPrivatePath and listens to
    // privatePathChanged.
    const auto show = [this, read, path] {
        path->setText(Paths::abbreviatingHome((m_mail.*read)(), KnownFolders::home()));
    };
    // The path label is the context of the connection, which therefore ends with the label; the
    // scanner lives on and may still emit the signal.
    connect(&m_mail, changed, path, show);
    // The scanner outlives the sheet: a choice answered after the sheet closed still
    // sets its folder.
    connect(choose, &QPushButton::clicked, this, [this, label, write] {
        MailScanner* mail = &m_mail;
        // The label becomes part of the title, "Ordner für Privat-Belege" for the row "Privat".
        // The callback holds just the scanner and the setter, nothing of this dialog. The row is
        // not updated here: the new path arrives through the changed signal.
        askFolder(QStringLiteral("Ordner für ") + label + QStringLiteral("-Belege"), QStringLiteral("Wählen"), mail,
                  [mail, write](const QString& folder) { (mail->*write)(folder); });
    });
    // The signal tells of later changes, so the path stored now is shown once by hand.
    show();
    return row;
}

void Onboarding::syncMail()
{
    // setChecked() would emit toggled, whose handler calls setEnabled() on the scanner, in the
    // middle of showing the scanner's own state. The blocker holds until the end of the method and
    // silences the switch alone.
    const QSignalBlocker quiet(m_mailEnabled);
    m_mailEnabled->setChecked(m_mail.enabled());
    m_mailRows->setEnabled(m_mail.enabled());
    showText(m_accounts, m_mail.businessAccounts());
}

// ---- Actions -----------------------------------------------------------------------

void Onboarding::setStep(int step)
{
    // The clamp lets callers pass a neighbouring step unchecked: -1 becomes 0 and 3 becomes 2. The
    // step is stored first, as all lines below derive from it.
    m_step = std::clamp(step, 0, 2);
    m_pages->setCurrentIndex(m_step);
    m_back->setVisible(m_step > 0);
    m_main->setText(m_step < 2 ? QStringLiteral("Weiter") : QStringLiteral("Los geht’s"));
    const QColor accent = palette().color(QPalette::Highlight);
    QColor other = TextStyles::secondary(palette());
    // The dots of the other pages use the secondary text colour at 30 percent opacity. The name is
    // written as HexArgb because the plain form has no alpha and would make them opaque.
    other.setAlphaF(0.3f);
    for (int i = 0; i < m_dots.size(); ++i)
        m_dots.at(i)->setStyleSheet(QStringLiteral("border-radius: 3px; background: %1;")
                                        .arg((i == m_step ? accent : other).name(QColor::HexArgb)));
}

// Pressed from the start, the main button goes from 0 to 1, from 1 to 2, and on the third press
// calls m_done. Closing the dialog is left to that callback; an empty one is skipped, since
// calling an empty std::function throws.
void Onboarding::handleMain()
{
    if (m_step < 2) {
        setStep(m_step + 1);
        return;
    }
    if (m_done)
        m_done();
}

void Onboarding::saveHome()
{
    // The button is enabled for any text that is not empty, so the trimmed name is checked again
    // here, and without one no search starts and the status line stays.
    const QString name = TextTrim::horizontally(m_home->text());
    if (name.isEmpty())
        return;
    // Set before the search starts, so that an answer replaces this text however soon it comes.
    setHomeStatus(QStringLiteral("Suche „") + name + QStringLiteral("“ …"));
    // Searches are never cancelled: one that answers after the sheet has closed still
    // stores its place (the sorter does that) and leaves the gone sheet alone.
    QPointer<Onboarding> sheet(this);
    // Copied to a local so that the callback does not capture this, which may be gone by then.
    // QPointer turns null when the dialog is destroyed, and the check comes before any use of it.
    PhotoSorter* photos = &m_photos;
    m_photos.setHome(name, [sheet, photos](bool found) {
        if (!sheet)
            return;
        // On success the line shows the name the sorter now holds, which need not be spelled as
        // the user typed it.
        sheet->setHomeStatus(found ? QStringLiteral("Wohnort: ") + photos->homeName() + QStringLiteral(" ✓")
                                   : QStringLiteral("Ort nicht gefunden – bitte anders schreiben."));
    });
}

void Onboarding::setHomeStatus(const QString& status)
{
    // An empty status brings the hint back, so the line below the field is not left blank.
    m_homeStatus = status;
    m_homeStatusLabel->setText(m_homeStatus.isEmpty() ? homeHint() : m_homeStatus);
}
