#include "app/Dialogs.h"

#include "app/ConflictAlert.h"
#include "app/Sheets.h"
#include "features/BatchRenameSheet.h"
#include "features/PropertiesView.h"
#include "features/SendToEditor.h"
#include "places/FolderStyleSheet.h"
#include "platform/Paths.h"

#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace {

// The result of the rename prompt's "Umbenennen".
constexpr int kConfirmed = QDialog::Accepted;
// Room the window manager's title bar keeps beside the title for its buttons.
constexpr int kTitleBarButtons = 140;
// Window managers draw titles in a larger font than the program's own.
constexpr qreal kTitleFontScale = 1.25;

// A window manager cuts a title wider than its dialog: each dialog is at least as wide
// as its title needs. A message box sizes itself, so it gets a spacer of that width;
// an input dialog sizes itself to its field, so the field gets that width.
void fitTitle(QDialog* dialog)
{
    QFont font = dialog->font();
    font.setBold(true);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * kTitleFontScale);
    else
        font.setPixelSize(qRound(font.pixelSize() * kTitleFontScale));
    const int wanted = QFontMetrics(font).horizontalAdvance(dialog->windowTitle()) + kTitleBarButtons;
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
            grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                          grid->columnCount());
        return;
    }
    if (qobject_cast<QInputDialog*>(dialog)) {
        if (auto* field = dialog->findChild<QLineEdit*>())
            field->setMinimumWidth(std::max(field->minimumWidth(), wanted));
        return;
    }
    dialog->setMinimumWidth(std::max(dialog->minimumWidth(), wanted));
}

} // namespace

Dialogs::Dialogs(BrowserModel& model, QWidget* host, TidyBinding tidy, Conflicts conflicts)
    : QObject(host)
    , m_model(model)
    , m_host(host)
    , m_tidy(std::move(tidy))
    , m_conflicts(conflicts)
{
    connect(&m_model, &BrowserModel::conflictChanged, this, &Dialogs::update);
    for (auto signal : {&BrowserModel::styleTargetChanged, &BrowserModel::batchRenameChanged,
                        &BrowserModel::showSendToEditorChanged, &BrowserModel::propertiesTargetChanged,
                        &BrowserModel::renameTargetChanged, &BrowserModel::errorMessageChanged,
                        &BrowserModel::renameTextChanged})
        connect(&m_model, signal, this, &Dialogs::update);
    if (m_conflicts == Conflicts::ask) {
        m_answering = &m_model;
        m_model.setConflictsAnswered(true);
    }
    // What was asked while the pane was off screen comes up when it is shown.
    host->installEventFilter(this);
    update();
}

Dialogs::~Dialogs()
{
    if (m_dialog) {
        m_withdrawing = true;
        delete m_dialog.data();
    }
    // A question still open when these dialogs go is answered "Abbrechen", and so is
    // every later one.
    if (m_answering)
        m_answering->setConflictsAnswered(false);
}

void Dialogs::update()
{
    // Presentations change after the model has finished the change that asked for them.
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &Dialogs::evaluate, Qt::QueuedConnection);
}

bool Dialogs::isRequested(Presentation presentation) const
{
    switch (presentation) {
    case Presentation::none: return false;
    case Presentation::conflict: return m_conflicts == Conflicts::ask && m_model.conflict().has_value();
    case Presentation::folderStyle: return m_model.styleTarget().has_value();
    case Presentation::batchRename: return m_model.batchRename().has_value();
    case Presentation::sendToEditor: return m_model.showSendToEditor();
    case Presentation::properties: return m_model.propertiesTarget().has_value();
    case Presentation::rename: return m_model.renameTarget().has_value();
    case Presentation::notice: return m_model.errorMessage().has_value();
    case Presentation::tidy: {
        const std::optional<BrowserModel::TidyMode> mode = m_tidy.get ? m_tidy.get() : std::nullopt;
        return mode && m_tidyList && m_tidyList->first == *mode;
    }
    }
    return false;
}

Dialogs::Presentation Dialogs::firstRequested() const
{
    for (Presentation presentation :
         {Presentation::conflict, Presentation::folderStyle, Presentation::batchRename, Presentation::sendToEditor,
          Presentation::properties, Presentation::rename, Presentation::notice, Presentation::tidy})
        if (isRequested(presentation))
            return presentation;
    return Presentation::none;
}

void Dialogs::readTidyList()
{
    const std::optional<BrowserModel::TidyMode> mode = m_tidy.get ? m_tidy.get() : std::nullopt;
    if (!mode) {
        m_tidyList.reset();
        return;
    }
    if ((m_tidyList && m_tidyList->first == *mode) || m_tidyReading)
        return;
    m_tidyList.reset();
    m_tidyReading = true;
    m_model.readTidyPreview(*mode, [self = QPointer<Dialogs>(this), mode = *mode](const QString& list) {
        if (!self)
            return;
        self->m_tidyReading = false;
        self->m_tidyList = std::pair(mode, list);
        self->update();
    });
}

void Dialogs::evaluate()
{
    m_scheduled = false;
    readTidyList();
    if (m_dialog) {
        if (isRequested(m_shown)) {
            refreshShown();
            return;
        }
        // The request was withdrawn (a sheet's own close action, the model): close it
        // without clearing anything.
        m_withdrawing = true;
        m_dialog->done(QDialog::Rejected);
        m_withdrawing = false;
    }
    // A pane off screen (the second one while a single pane is shown, a window not
    // shown yet) keeps its requests for when it is shown.
    if (!m_host || !m_host->isVisible())
        return;
    if (const Presentation next = firstRequested(); next != Presentation::none)
        open(next);
}

bool Dialogs::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::Show)
        update();
    return QObject::eventFilter(watched, event);
}

void Dialogs::refreshShown()
{
    if (m_shown == Presentation::notice) {
        // A newer message replaces the one shown.
        auto* box = static_cast<QMessageBox*>(m_dialog.data());
        box->setText(m_model.errorMessage().value_or(QString()));
    } else if (m_shown == Presentation::rename) {
        auto* input = static_cast<QInputDialog*>(m_dialog.data());
        if (input->textValue() != m_model.renameText())
            input->setTextValue(m_model.renameText());
    }
}

void Dialogs::open(Presentation presentation)
{
    QDialog* dialog = make(presentation);
    fitTitle(dialog);
    m_dialog = dialog;
    m_shown = presentation;
    connect(dialog, &QDialog::finished, this,
            [this, presentation, dialog](int result) {
                if (m_dialog != dialog)
                    return;
                m_dialog = nullptr;
                m_shown = Presentation::none;
                dialog->deleteLater();
                if (!m_withdrawing)
                    handleFinished(presentation, *dialog, result);
                update();
            });
    std::function<void()> opened;
    if (presentation == Presentation::rename) {
        const bool folder = m_model.renameTarget() && m_model.renameTarget()->isFolder;
        opened = [input = static_cast<QInputDialog*>(dialog), folder] { preselectBaseName(input, folder); };
    }
    Sheets::present(dialog, std::move(opened));
    Q_EMIT presented(presentation);
}

QDialog* Dialogs::make(Presentation presentation)
{
    BrowserModel* model = &m_model;
    switch (presentation) {
    case Presentation::folderStyle:
        // The sheets' own close actions clear the request (which closes the sheet) and
        // show the changed folder; a sheet the user dismisses only clears the request.
        return new FolderStyleSheet(*m_model.styleTarget(), [model] {
            model->setStyleTarget(std::nullopt);
            model->reload();
        }, m_host);
    case Presentation::batchRename:
        return new BatchRenameSheet(*m_model.batchRename(), [model] {
            model->setBatchRename(std::nullopt);
            model->reload();
        }, m_host);
    case Presentation::sendToEditor:
        return new SendToEditor([model] { model->setShowSendToEditor(false); }, m_host);
    case Presentation::properties: {
        const QStringList urls = *m_model.propertiesTarget();
        if (urls.isEmpty())
            return new QDialog(m_host); // nothing to describe: an empty sheet
        return new PropertiesView(urls, [model] { model->setPropertiesTarget(std::nullopt); }, m_host);
    }
    case Presentation::conflict: return makeConflict();
    case Presentation::rename: return makeRename();
    case Presentation::notice: return makeNotice();
    case Presentation::tidy: return makeTidy();
    case Presentation::none: break;
    }
    Q_UNREACHABLE();
    return nullptr;
}

QDialog* Dialogs::makeRename()
{
    auto* input = new QInputDialog(m_host);
    input->setWindowTitle(QStringLiteral("Umbenennen"));
    input->setLabelText(QStringLiteral("Name"));
    input->setTextValue(m_model.renameText());
    input->setOkButtonText(QStringLiteral("Umbenennen"));
    input->setCancelButtonText(QStringLiteral("Abbrechen"));
    BrowserModel* model = &m_model;
    connect(input, &QInputDialog::textValueChanged, this, [model](const QString& text) {
        if (model->renameText() != text)
            model->setRenameText(text);
    });
    return input;
}

void Dialogs::preselectBaseName(QInputDialog* input, bool folder)
{
    // The name without its extension is selected, ready to be typed over; a folder's
    // whole name. The dialog selects everything as it opens, so this comes after.
    QPointer<QLineEdit> field = input->findChild<QLineEdit*>();
    QMetaObject::invokeMethod(
        input,
        [field, folder] {
            if (!field)
                return;
            const QString name = field->text();
            const QString base = folder ? name : Paths::baseName(name);
            field->setSelection(0, static_cast<int>(base.size()));
        },
        Qt::QueuedConnection);
}

QDialog* Dialogs::makeNotice()
{
    // Every message of a pane reports something that failed.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Hinweis"),
                                m_model.errorMessage().value_or(QString()), QMessageBox::Ok, m_host);
    box->button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box->setEscapeButton(QMessageBox::Ok);
    return box;
}

QDialog* Dialogs::makeConflict()
{
    return ConflictAlert::make(*m_model.conflict(), m_host);
}

QString Dialogs::tidyMessage(const BrowserModel& model, const QString& list)
{
    return QStringLiteral("Alle Dateien in „") + model.title()
           + QStringLiteral("“ werden in diese Unterordner verschoben:\n\n") + list;
}

QDialog* Dialogs::makeTidy()
{
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Ordner aufräumen?"),
                                QStringLiteral("Ordner aufräumen?"), QMessageBox::NoButton, m_host);
    box->setInformativeText(m_tidyList ? tidyMessage(m_model, m_tidyList->second) : QString());
    QPushButton* confirm = box->addButton(QStringLiteral("Jetzt aufräumen"), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    box->setDefaultButton(confirm);
    box->setEscapeButton(cancel);
    return box;
}

void Dialogs::handleFinished(Presentation presentation, const QDialog& dialog, int result)
{
    switch (presentation) {
    case Presentation::conflict: {
        const std::optional<ConflictAnswer> answer = ConflictAlert::answer(static_cast<const QMessageBox&>(dialog));
        m_model.answerConflict(answer ? std::optional(answer->choice) : std::nullopt, answer && answer->applyToAll);
        break;
    }
    case Presentation::folderStyle: m_model.setStyleTarget(std::nullopt); break;
    case Presentation::batchRename: m_model.setBatchRename(std::nullopt); break;
    case Presentation::sendToEditor: m_model.setShowSendToEditor(false); break;
    case Presentation::properties: m_model.setPropertiesTarget(std::nullopt); break;
    case Presentation::rename:
        // "Umbenennen" closes the prompt itself before it checks the name.
        if (result == kConfirmed)
            m_model.commitRename();
        else
            m_model.cancelRename();
        break;
    case Presentation::notice: m_model.setErrorMessage(std::nullopt); break;
    case Presentation::tidy: {
        // The confirmation tidies with the mode it was asked for, then forgets the mode.
        const auto& box = static_cast<const QMessageBox&>(dialog);
        const bool confirmed = box.clickedButton() && box.buttonRole(box.clickedButton()) == QMessageBox::AcceptRole;
        const std::optional<BrowserModel::TidyMode> mode = m_tidy.get();
        if (confirmed && mode)
            m_model.tidy(*mode);
        m_tidy.set(std::nullopt);
        m_tidyList.reset();
        break;
    }
    case Presentation::none: break;
    }
}
