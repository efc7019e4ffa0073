/*
 * Builds the settings page of the receipt scanner: switches and text fields for its settings, and
 * a list with one row per rule that is edited in place and reordered by dragging. The scanner
 * holds the state. A control writes the user's change to it, and its change signals lead back to
 * syncSettings and syncRows, which put the scanner's values into the controls. That way back must
 * not count as user input, so text fields listen to textEdited and check boxes are filled with
 * their signals blocked. Rows know their rule by its id, and the editor finds them by the same id.
 */
#include "mail/MailRulesEditor.h"

#include "core/Edition.h"
#include "core/Volumes.h"
#include "mail/MailBoxPicker.h"
#include "mail/MailHitRow.h"
#include "mail/MailScanner.h"
#include "platform/LanguageModel.h"
#include "platform/SymbolIcons.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The type under which a dragged row carries its rule's id. The drag handlers accept nothing else,
// so files or text dragged over the editor are not taken for a rule.
const QString ruleMime = QStringLiteral("application/x-orvalis-mail-rule");

QString noModelText()
{
    return QStringLiteral("Kein KI-Modell auf diesem Rechner – Belege werden nach Absender und Betreff benannt.");
}

// A width of 0 leaves the label its natural width. Rows below one another pass the same fixed
// width so that their fields start at the same place.
QLabel* secondary(const QString& text, QWidget* parent, int width = 0)
{
    auto* label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    if (width > 0)
        label->setFixedWidth(width);
    return label;
}

// The smaller size is taken from the label's own font, so a 10 point font gives 9 points and a
// larger font setting still counts.
QLabel* caption(const QString& text, QWidget* parent)
{
    QLabel* label = secondary(text, parent);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    label->setFont(small);
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The space between the controls of a row (the editor's column has none of its own).
constexpr int rowSpacing = 8;

// Sets the text only when it differs, so the cursor of a field being typed in stays;
// a field not being typed in shows the start of a text longer than itself.
void showText(QLineEdit* field, const QString& text)
{
    if (field->text() == text)
        return;
    field->setText(text);
    // setText leaves the cursor at the end, and the field scrolls to it; without this a long
    // folder path would show only its tail.
    if (!field->hasFocus())
        field->setCursorPosition(0);
}

} // namespace

// --- MailRuleRow ---

MailRuleRow::MailRuleRow(MailScanner& scanner, const QUuid& id, QWidget* parent)
    : QWidget(parent)
    , m_scanner(scanner)
    , m_id(id)
{
    setCursor(Qt::OpenHandCursor);
    setToolTip(QStringLiteral("Ziehen, um die Reihenfolge zu ändern"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(6);

    auto* head = new QHBoxLayout;
    m_enabled = new QCheckBox(this);
    m_enabled->setAccessibleName(QStringLiteral("Regel an"));
    // toggled also fires when code sets the box, not only on a click, which is why showRule blocks
    // this box's signals while it fills the row.
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { edit([on](MailRule& rule) { rule.enabled = on; }); });
    head->addWidget(m_enabled);
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("Name"));
    QFont headline = m_name->font();
    headline.setBold(true);
    m_name->setFont(headline);
    m_name->setFixedWidth(200);
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString& text) { edit([&text](MailRule& rule) { rule.name = text; }); });
    head->addWidget(m_name);
    m_kind = new QComboBox(this);
    m_kind->setFixedWidth(150);
    for (MailDocKind kind : allMailDocKinds)
        m_kind->addItem(toText(kind));
    // activated comes only from a choice by the user, so showRule may set the index without a
    // blocker. The index leads straight into allMailDocKinds because the entries were added in
    // that list's order.
    connect(m_kind, &QComboBox::activated, this,
            [this](int index) { edit([index](MailRule& rule) { rule.kind = allMailDocKinds.at(index); }); });
    head->addWidget(m_kind);
    m_automatic = new QCheckBox(QStringLiteral("automatisch ablegen"), this);
    connect(m_automatic, &QCheckBox::toggled, this,
            [this](bool on) { edit([on](MailRule& rule) { rule.automatic = on; }); });
    head->addWidget(m_automatic);
    head->addStretch();
    auto* trash = new QToolButton(this);
    trash->setAutoRaise(true);
    trash->setIcon(SymbolIcons::icon(QStringLiteral("trash"), QColor(0xc0, 0x1c, 0x28)));
    trash->setToolTip(QStringLiteral("Regel löschen"));
    connect(trash, &QToolButton::clicked, this, [this] {
        // Works on a copy of the list and hands it back whole. The row does not remove itself:
        // that is left to syncRows, once the scanner reports its changed rules.
        QList<MailRule> rules = m_scanner.rules();
        rules.removeIf([this](const MailRule& rule) { return rule.id == m_id; });
        m_scanner.setRules(rules);
    });
    head->addWidget(trash);
    column->addLayout(head);

    // Makes one labelled text line of the row and ties it to a single text of the rule through
    // write. The field is returned so that showRule can fill it later.
    const auto textLine = [this, column](const QString& label, const QString& placeholder,
                                         const std::function<void(MailRule&, const QString&)>& write) {
        auto* line = new QHBoxLayout;
        line->addWidget(secondary(label, this, 110));
        auto* field = new QLineEdit(this);
        field->setPlaceholderText(placeholder);
        // write is copied into the connection, because textLine's parameter is gone by the time
        // the user types. The inner function may refer to text directly, since edit calls it
        // before returning.
        connect(field, &QLineEdit::textEdited, this,
                [this, write](const QString& text) { edit([&](MailRule& rule) { write(rule, text); }); });
        line->addWidget(field, 1);
        column->addLayout(line);
        return field;
    };
    m_keywords = textLine(QStringLiteral("Betreff enthält"), QStringLiteral("z. B. Rechnung, Invoice"),
                          [](MailRule& rule, const QString& text) { rule.keywords = text; });
    m_senders = textLine(QStringLiteral("Absender enthält"), QStringLiteral("optional, z. B. paypal, amazon, stadtwerke"),
                         [](MailRule& rule, const QString& text) { rule.senders = text; });
    // An emptied field keeps an empty exclusion text, not none.
    m_exclude = textLine(QStringLiteral("Nicht wenn"), QStringLiteral("Betreff enthält z. B. abgelehnt, Erinnerung"),
                         [](MailRule& rule, const QString& text) { rule.exclude = text; });

    auto* areaLine = new QHBoxLayout;
    areaLine->addWidget(secondary(QStringLiteral("Bereich"), this, 110));
    // A rule without an area holds an explicit one after the first pick.
    auto* areaSwitch = makeAreaSwitch(this, 220, m_privat, m_business, [this](MailArea area) {
        edit([area](MailRule& rule) { rule.area = area; });
    });
    areaLine->addWidget(areaSwitch);
    m_hint = secondary({}, this);
    areaLine->addWidget(m_hint);
    areaLine->addStretch();
    column->addLayout(areaLine);
}

// Reads the rule afresh from the scanner, changes it and puts it back, so a control alters its own
// field and keeps what other controls or code have set since. When the rule is no longer in the
// list, nothing happens. The change runs before edit returns, so callers may capture their values
// by reference.
void MailRuleRow::edit(const std::function<void(MailRule&)>& change)
{
    // The loop variable is a copy, so the scanner's list changes only through replaceRule.
    // Returning right after that call matters: the list being walked may be another one by then.
    for (MailRule rule : m_scanner.rules())
        if (rule.id == m_id) {
            change(rule);
            m_scanner.replaceRule(rule);
            return;
        }
}

// Fills the controls from the rule without writing anything back. syncRows calls this while it
// walks the scanner's list, so a control that answered with an edit here would change that list in
// the middle of the loop.
void MailRuleRow::showRule(const MailRule& rule)
{
    const QSignalBlocker quietEnabled(m_enabled);
    const QSignalBlocker quietAutomatic(m_automatic);
    m_enabled->setChecked(rule.enabled);
    showText(m_name, rule.name);
    // The combo box holds the kinds in the order of allMailDocKinds, so the position in that list
    // is also the entry's index.
    m_kind->setCurrentIndex(static_cast<int>(allMailDocKinds.indexOf(rule.kind)));
    m_automatic->setChecked(rule.automatic);
    showText(m_keywords, rule.keywords);
    showText(m_senders, rule.senders);
    // A missing exclusion looks the same as an empty one here; the difference stays in the rule
    // until the user types.
    showText(m_exclude, rule.exclude.value_or(QString()));
    // A rule without an area is shown as private, but the rule itself keeps having none.
    const MailArea area = rule.area.value_or(MailArea::privat);
    m_privat->setChecked(area == MailArea::privat);
    m_business->setChecked(area == MailArea::geschaeftlich);
    // The hint follows the rule's kind alone; neither the area nor the rule's target text enters
    // it.
    QString hint = QStringLiteral("→ ");
    hint += rule.kind == MailDocKind::rechnung ? QStringLiteral("Rechnungen") : QStringLiteral("Zahlungsbelege");
    hint += QStringLiteral(" › Jahr");
    m_hint->setText(hint);
}

void MailRuleRow::mousePressEvent(QMouseEvent* event)
{
    // Remembers where the left button went down, the point from which mouseMoveEvent measures the
    // way to a drag.
    if (event->button() == Qt::LeftButton)
        m_pressed = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void MailRuleRow::mouseMoveEvent(QMouseEvent* event)
{
    // A drag begins only after the pointer has covered the platform's drag distance, so an
    // unsteady click does not start one. With a distance of 10, a move of 6 to the right and 5
    // down adds up to 11 and is enough.
    if (!(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressed).manhattanLength() < QApplication::startDragDistance())
        return;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    // The id travels, not the row's position: if the list changes during the drag, the drop still
    // finds the right rule.
    data->setData(ruleMime, m_id.toByteArray());
    drag->setMimeData(data);
    drag->setPixmap(grab().scaledToWidth(360, Qt::SmoothTransformation));
    // exec returns when the drag has been dropped or cancelled. Its result is not needed, because
    // the reordering is done in the editor's dropEvent and the row has nothing to remove.
    drag->exec(Qt::MoveAction);
}

// --- MailRulesEditor ---

MailRulesEditor::MailRulesEditor(std::function<void()> close, bool inSheet, QWidget* parent)
    : MailRulesEditor(MailScanner::shared(), std::move(close), inSheet, parent)
{
}

// Lays out the page from top to bottom, connects the controls to the scanner and fills them at the
// end. The scanner is held by reference and must outlive the editor.
MailRulesEditor::MailRulesEditor(MailScanner& scanner, std::function<void()> close, bool inSheet, QWidget* parent)
    : QWidget(parent)
    , m_scanner(scanner)
    , m_close(std::move(close))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* switches = new QHBoxLayout;
    switches->setContentsMargins(16, 10, 16, 0);
    switches->setSpacing(18);
    m_enabled = new QCheckBox(QStringLiteral("Belege-Suche an"), this);
    m_enabled->setToolTip(QStringLiteral("Aus: ") + Edition::appName()
                          + QStringLiteral(" prüft keine Mails – weder per Knopf noch täglich"));
    // The switches go straight to the scanner's setters. As toggled also fires for changes made by
    // code, syncSettings has to set them with signals blocked.
    connect(m_enabled, &QCheckBox::toggled, &m_scanner, &MailScanner::setEnabled);
    m_daily = new QCheckBox(QStringLiteral("Täglich prüfen"), this);
    connect(m_daily, &QCheckBox::toggled, &m_scanner, &MailScanner::setAutoDaily);
    m_ai = new QCheckBox(QStringLiteral("KI benennt Belege (Firma, Betrag)"), this);
    connect(m_ai, &QCheckBox::toggled, &m_scanner, &MailScanner::setAiNaming);
    switches->addWidget(m_enabled);
    switches->addWidget(m_daily);
    switches->addWidget(m_ai);
    // Without an on-device model the switch would promise what does not happen.
    m_aiNote = caption(noModelText(), this);
    m_aiNote->setWordWrap(true);
    switches->addWidget(m_aiNote);
    switches->addStretch();
    column->addLayout(switches);

    auto* filing = new QVBoxLayout;
    filing->setContentsMargins(16, 16, 16, 16);
    filing->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("Ablage"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    filing->addWidget(heading);
    // The member pointers tell folderRow which setting to read, which to write and which signal
    // announces a change, so both folders share one piece of code.
    filing->addWidget(folderRow(QStringLiteral("Privat"), &MailScanner::privatePath, &MailScanner::setPrivatePath,
                                &MailScanner::privatePathChanged));
    filing->addWidget(folderRow(QStringLiteral("Geschäftlich"), &MailScanner::businessPath,
                                &MailScanner::setBusinessPath, &MailScanner::businessPathChanged));
    auto* business = new QHBoxLayout;
    business->addWidget(secondary(QStringLiteral("Geschäftlich, wenn"), this, 130));
    m_accounts = new QLineEdit(this);
    m_accounts->setPlaceholderText(QStringLiteral("Konto, z. B. Firma"));
    m_accounts->setFixedWidth(200);
    connect(m_accounts, &QLineEdit::textEdited, &m_scanner, &MailScanner::setBusinessAccounts);
    business->addWidget(m_accounts);
    business->addWidget(secondary(QStringLiteral("oder Absender"), this));
    m_senders = new QLineEdit(this);
    m_senders->setPlaceholderText(QStringLiteral("z. B. Meta, INWX, Anthropic"));
    connect(m_senders, &QLineEdit::textEdited, &m_scanner, &MailScanner::setBusinessSenders);
    business->addWidget(m_senders, 1);
    filing->addLayout(business);
    filing->addWidget(
        caption(QStringLiteral("Pro Beleg kannst du vor dem Ablegen noch zwischen Privat und Geschäftlich umschalten."), this));
    column->addLayout(filing);
    column->addWidget(divider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_ruleBox = new QWidget(scroll);
    m_ruleList = new QVBoxLayout(m_ruleBox);
    m_ruleList->setContentsMargins(8, 0, 8, 0);
    m_ruleList->setSpacing(0);
    // The stretch stays the last item and keeps a short list at the top. syncRows inserts rows in
    // front of it, and rows skips it.
    m_ruleList->addStretch();
    scroll->setWidget(m_ruleBox);
    column->addWidget(scroll, 1);
    // The editor takes the drops, not the rule box, so their positions arrive in the editor's
    // coordinates and dropPlace has to convert them.
    setAcceptDrops(true);
    column->addWidget(divider(this));

    auto* archive = new QHBoxLayout;
    archive->setContentsMargins(16, 8, 16, 0);
    archive->setSpacing(rowSpacing);
    m_move = new QCheckBox(QStringLiteral("Nach dem Ablegen Mail verschieben nach"), this);
    connect(m_move, &QCheckBox::toggled, &m_scanner, &MailScanner::setMoveAfterSave);
    archive->addWidget(m_move);
    m_archive = new QLineEdit(this);
    m_archive->setPlaceholderText(QStringLiteral("Ordnername"));
    m_archive->setFixedWidth(200);
    connect(m_archive, &QLineEdit::textEdited, &m_scanner, &MailScanner::setArchiveMailbox);
    archive->addWidget(m_archive);
    // The note wraps rather than widening the sheet past its 980 pixels.
    QLabel* archiveNote =
        caption(QStringLiteral("(wird im jeweiligen Mail-Konto angelegt – abgelegte Mails werden so nicht mehr geprüft)"),
                this);
    archiveNote->setWordWrap(true);
    archive->addWidget(archiveNote, 1);
    column->addLayout(archive);

    auto* extra = new QHBoxLayout;
    extra->setContentsMargins(16, 8, 16, 0);
    extra->setSpacing(rowSpacing);
    extra->addWidget(secondary(QStringLiteral("Beleg-Ordner in Mail"), this));
    m_extra = new QLineEdit(this);
    m_extra->setPlaceholderText(QStringLiteral("z. B. 01_Rechnungen, 00_Buchungen"));
    m_extra->setToolTip(
        QStringLiteral("In diesen Mail-Ordnern gilt jede Mail mit PDF/Bild als Beleg – zusätzlich zum Posteingang"));
    connect(m_extra, &QLineEdit::textEdited, &m_scanner, &MailScanner::setExtraFolders);
    extra->addWidget(m_extra, 1);
    column->addLayout(extra);

    auto* pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(16, 8, 16, 0);
    m_picker = new MailBoxPicker(m_scanner, this);
    pickerRow->addWidget(m_picker);
    column->addLayout(pickerRow);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(10, 10, 10, 10);
    actions->setSpacing(rowSpacing);
    auto* add = new QPushButton(SymbolIcons::icon(QStringLiteral("plus")), QStringLiteral("Neue Regel"), this);
    // In a dialog, push buttons are auto-default, and Enter in a text field could press one of
    // them. The buttons next to it switch this off for the same reason.
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &MailRulesEditor::addRule);
    actions->addWidget(add);
    auto* restore = new QPushButton(QStringLiteral("Standard-Regeln wiederherstellen"), this);
    restore->setAutoDefault(false);
    // Replaces the whole list, so rules the user made are gone afterwards along with changes to
    // the standard ones.
    connect(restore, &QPushButton::clicked, this, [this] { m_scanner.setRules(MailScanner::defaultRules()); });
    actions->addWidget(restore);
    auto* forget = new QPushButton(QStringLiteral("Bereits abgelegte vergessen"), this);
    forget->setAutoDefault(false);
    forget->setToolTip(QStringLiteral("Mails, die schon abgelegt wurden, werden beim nächsten Prüfen wieder angezeigt"));
    connect(forget, &QPushButton::clicked, this, [this] { m_scanner.forgetDone(); });
    actions->addWidget(forget);
    // Outside a sheet the page gets its own way back, and only this button calls m_close. An empty
    // close function is allowed; the click then does nothing.
    if (!inSheet) {
        auto* done = new QPushButton(QStringLiteral("Fertig – zurück zu den Belegen"), this);
        done->setDefault(true);
        connect(done, &QPushButton::clicked, this, [this] {
            if (m_close)
                m_close();
        });
        actions->addWidget(done);
    }
    actions->addStretch();
    actions->addWidget(caption(QStringLiteral("Regeln von oben nach unten – die erste passende gewinnt."), this));
    column->addLayout(actions);

    // These signals share one type, which lets them stand in one list. A change to one of them
    // refreshes the whole group of settings, which costs little because showText leaves equal
    // texts alone.
    for (auto changed : {&MailScanner::enabledChanged, &MailScanner::autoDailyChanged, &MailScanner::aiNamingChanged,
                         &MailScanner::businessAccountsChanged, &MailScanner::businessSendersChanged,
                         &MailScanner::moveAfterSaveChanged, &MailScanner::archiveMailboxChanged,
                         &MailScanner::extraFoldersChanged})
        connect(&m_scanner, changed, this, &MailRulesEditor::syncSettings);
    connect(&m_scanner, &MailScanner::rulesChanged, this, &MailRulesEditor::syncRows);
    // The signals report only later changes, so the first filling has to be asked for here, after
    // the controls and the rule list exist.
    syncSettings();
    syncRows();
}

QString MailRulesEditor::folderSymbol(const QString& path)
{
    return Volumes::isLocal(path) ? QStringLiteral("folder") : QStringLiteral("server.rack");
}

// Makes one line with a label, a symbol, a path field and a button to choose a folder. Typing and
// choosing both end in the same setter, and the field and symbol are refreshed by the change
// signal.
QWidget* MailRulesEditor::folderRow(const QString& label, const QString& (MailScanner::*read)() const,
                                    void (MailScanner::*write)(const QString&), void (MailScanner::*changed)())
{
    auto* row = new QWidget(this);
    row->setObjectName(label);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(secondary(label, row, 130));
    auto* icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("symbol"));
    line->addWidget(icon);
    auto* field = new QLineEdit(row);
    field->setPlaceholderText(QStringLiteral("Ordner"));
    line->addWidget(field, 1);
    auto* choose = new QPushButton(QStringLiteral("Wählen …"), row);
    choose->setAutoDefault(false);
    line->addWidget(choose);

    // Reads the path anew on each call, so it serves both the first filling and later changes.
    // While the user types, the field already holds the same text and keeps its cursor; only the
    // symbol may change.
    const auto show = [this, read, field, icon] {
        const QString path = (m_scanner.*read)();
        showText(field, path);
        const QString symbol = folderSymbol(path);
        // The symbol's name is kept on the label as well, since the pixmap does not tell which
        // symbol it shows.
        icon->setProperty("symbol", symbol);
        icon->setPixmap(SymbolIcons::icon(symbol, palette().color(QPalette::PlaceholderText)).pixmap(16, 16));
    };
    connect(field, &QLineEdit::textEdited, this, [this, write](const QString& text) { (m_scanner.*write)(text); });
    connect(&m_scanner, changed, row, show);
    // The function given to askFolder holds the scanner and the setter but not the editor, so
    // storing the chosen folder does not depend on this widget.
    connect(choose, &QPushButton::clicked, this, [this, label, write] {
        askFolder(QStringLiteral("Ordner für ") + label + QStringLiteral("-Belege"), QStringLiteral("Wählen"), &m_scanner,
                  [scanner = &m_scanner, write](const QString& folder) { (scanner->*write)(folder); });
    });
    show();
    return row;
}

void MailRulesEditor::syncSettings()
{
    // Sets a box without its toggled signal, which would otherwise send the shown value back to
    // the scanner as if the user had clicked.
    const auto check = [](QCheckBox* box, bool on) {
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    };
    check(m_enabled, m_scanner.enabled());
    check(m_daily, m_scanner.autoDaily());
    // With the search off, the daily switch is greyed out but still shows its stored value, which
    // counts again when the search is turned on.
    m_daily->setEnabled(m_scanner.enabled());
    const bool model = LanguageModel::current() && LanguageModel::current()->isAvailable();
    // Without an available model the box is shown unticked, though the scanner's setting stays as
    // it was: the signal is blocked, so the choice returns once a model is there.
    check(m_ai, model && m_scanner.aiNaming());
    m_ai->setEnabled(model);
    m_ai->setToolTip(model ? QString() : noModelText());
    m_aiNote->setVisible(!model);
    check(m_move, m_scanner.moveAfterSave());
    m_archive->setEnabled(m_scanner.moveAfterSave());
    showText(m_accounts, m_scanner.businessAccounts());
    showText(m_senders, m_scanner.businessSenders());
    showText(m_archive, m_scanner.archiveMailbox());
    showText(m_extra, m_scanner.extraFolders());
}

// Brings the rows in line with the scanner's rules: rows of removed rules go first, then missing
// ones are made and the rest are refreshed and moved. Existing widgets are kept, so a field being
// typed in does not lose its focus to a rebuilt row. Ids must be unique, because m_rows holds one
// row per id.
void MailRulesEditor::syncRows()
{
    const QList<MailRule>& rules = m_scanner.rules();
    QSet<QUuid> listed;
    for (const MailRule& rule : rules)
        listed.insert(rule.id);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        m_ruleList->removeWidget(it.value());
        // Taking a widget out of the layout does not hide it; it would stay painted at its old
        // place until it is deleted. The deletion is deferred because this call may come from the
        // trash button of the very row that goes.
        it.value()->hide();
        it.value()->deleteLater();
        it = m_rows.erase(it);
    }
    for (qsizetype index = 0; index < rules.size(); ++index) {
        const MailRule& rule = rules.at(index);
        MailRuleRow* row = m_rows.value(rule.id);
        if (!row) {
            row = new MailRuleRow(m_scanner, rule.id, m_ruleBox);
            m_rows.insert(rule.id, row);
        }
        row->showRule(rule);
        // A new row has the index -1 and so is always inserted. When A, B, C becomes C, A, B, only
        // C is moved to 0; A and B then already stand at 1 and 2.
        if (m_ruleList->indexOf(row) != index) {
            m_ruleList->removeWidget(row);
            m_ruleList->insertWidget(static_cast<int>(index), row);
        }
    }
}

// Collects the rows in the order of the layout, which is the order on screen. The stretch at the
// end has no widget and falls out at the cast.
QList<MailRuleRow*> MailRulesEditor::rows() const
{
    QList<MailRuleRow*> shown;
    for (int index = 0; index < m_ruleList->count(); ++index)
        if (auto* row = qobject_cast<MailRuleRow*>(m_ruleList->itemAt(index)->widget()))
            shown.append(row);
    return shown;
}

// Appends a rule that is enabled, of the kind rechnung, not automatic and without an area, with a
// fresh id from its default member value. It has no keywords or senders yet, so those are for the
// user to enter.
void MailRulesEditor::addRule()
{
    MailRule rule;
    rule.name = QStringLiteral("Neue Regel");
    rule.target = MailScanner::base() + QStringLiteral("/Rechnungen/{Jahr}");
    QList<MailRule> rules = m_scanner.rules();
    rules.append(rule);
    m_scanner.setRules(rules);
}

// Moves the rules at the given positions together, keeping their order among themselves. The
// destination counts in the list as it was before the move and may equal its size, which means the
// end.
void MailRulesEditor::moveRules(const QList<int>& offsets, int destination)
{
    const QList<MailRule>& rules = m_scanner.rules();
    QList<MailRule> moved;
    QList<MailRule> rest;
    int before = 0;
    for (int index = 0; index < rules.size(); ++index) {
        if (offsets.contains(index)) {
            moved.append(rules.at(index));
            // Rules taken from before the destination shift it to the left. Moving position 0 to
            // destination 3 in A, B, C, D leaves B, C, D, so A goes in at 3 - 1 = 2 and the result
            // is B, C, A, D.
            if (index < destination)
                ++before;
        } else {
            rest.append(rules.at(index));
        }
    }
    if (moved.isEmpty())
        return;
    const int at = std::clamp(destination - before, 0, static_cast<int>(rest.size()));
    for (qsizetype index = 0; index < moved.size(); ++index)
        rest.insert(at + index, moved.at(index));
    m_scanner.setRules(rest);
}

// Turns a point in the editor into a position between rows, from 0 to the number of rows. The
// middle of a row decides: above it the drop goes before that row, below it after. The conversion
// to the rule box also takes in how far the list is scrolled.
int MailRulesEditor::dropPlace(const QPoint& at) const
{
    const QList<MailRuleRow*> shown = rows();
    const QPoint inBox = m_ruleBox->mapFrom(this, at);
    for (int index = 0; index < shown.size(); ++index)
        if (inBox.y() < shown.at(index)->geometry().center().y())
            return index;
    return static_cast<int>(shown.size());
}

void MailRulesEditor::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(ruleMime))
        event->acceptProposedAction();
}

void MailRulesEditor::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(ruleMime))
        event->acceptProposedAction();
}

// Looks the dragged id up in the present list; an id that is not there, such as that of a rule
// deleted meanwhile, changes nothing. The loop ends right after the move, since the positions it
// walks are out of date then.
void MailRulesEditor::dropEvent(QDropEvent* event)
{
    const QUuid id = QUuid::fromString(QString::fromLatin1(event->mimeData()->data(ruleMime)));
    const QList<MailRule>& rules = m_scanner.rules();
    for (int index = 0; index < rules.size(); ++index)
        if (rules.at(index).id == id) {
            moveRules({index}, dropPlace(event->position().toPoint()));
            event->acceptProposedAction();
            return;
        }
}
