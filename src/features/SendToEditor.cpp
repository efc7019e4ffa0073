/*
 * Edits the send targets held by SendTo, one row widget per target in a list widget. Rows keep
 * only a target's id and read the target afresh from the store for each edit, so the data lives in
 * one place. After a change, targetsChanged leads to refresh(), which updates the rows in place or
 * has rebuildRows() make them again. A drag runs the other way: the list moves its rows first and
 * handleRowsMoved() passes the move on to the store.
 */
#include "features/SendToEditor.h"

#include "core/FolderChooser.h"
#include "core/KnownFolders.h"
#include "core/SendTo.h"
#include "platform/Background.h"
#include "platform/ElidedLabel.h"
#include "platform/Paths.h"
#include "platform/SymbolIcons.h"
#include "platform/TextStyles.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kIdRole = Qt::UserRole;

// One target's row: symbol menu, name, folder, copy or move, delete. Each control
// writes its change through to the store; update() shows the stored target without
// touching a control that already shows the same value.
class TargetRow final : public QWidget {
public:
    explicit TargetRow(const SendTarget& target, QWidget* parent)
        : QWidget(parent)
        , m_id(target.id)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->setSpacing(10);

        m_symbol = new QToolButton(this);
        m_symbol->setAutoRaise(true);
        m_symbol->setFixedWidth(40);
        m_symbol->setPopupMode(QToolButton::InstantPopup);
        m_symbol->setToolTip(QStringLiteral("Symbol"));
        auto* symbols = new QMenu(m_symbol);
        for (const QString& symbol : SendToEditor::symbols()) {
            QAction* action = symbols->addAction(SymbolIcons::icon(symbol), QString());
            action->setData(symbol);
            connect(action, &QAction::triggered, this, [this, symbol] { change([&](SendTarget& t) { t.symbol = symbol; }); });
        }
        m_symbol->setMenu(symbols);
        layout->addWidget(m_symbol);

        m_name = new QLineEdit(this);
        m_name->setPlaceholderText(QStringLiteral("Name"));
        m_name->setFixedWidth(140);
        // textEdited, unlike textChanged, stays silent on setText(), so showing a stored name does
        // not save it again.
        connect(m_name, &QLineEdit::textEdited, this,
                [this](const QString& text) { change([&](SendTarget& t) { t.name = text; }); });
        layout->addWidget(m_name);

        m_path = new ElidedLabel(QString(), Qt::ElideMiddle, this);
        TextStyles::apply(m_path, TextStyle::body, TextTone::secondary);
        layout->addWidget(m_path, 1);

        m_move = new QComboBox(this);
        m_move->addItems({QStringLiteral("Kopieren"), QStringLiteral("Verschieben")});
        m_move->setFixedWidth(130);
        // activated fires for the user's choice only, not for setCurrentIndex(), so update()
        // writes nothing back. Index 1 means moving, which ties this to the order of the two items
        // above.
        connect(m_move, &QComboBox::activated, this,
                [this](int index) { change([&](SendTarget& t) { t.move = index == 1; }); });
        layout->addWidget(m_move);

        auto* remove = new QToolButton(this);
        remove->setAutoRaise(true);
        remove->setIcon(SymbolIcons::icon(QStringLiteral("trash"), QColor(Qt::red)));
        remove->setToolTip(QStringLiteral("Entfernen"));
        connect(remove, &QToolButton::clicked, this, [id = m_id] { SendTo::shared().remove(id); });
        layout->addWidget(remove);

        update(target);
    }

    void update(const SendTarget& target)
    {
        m_symbol->setIcon(SymbolIcons::icon(target.symbol));
        // A name just typed comes back through the store; setting it again would put the cursor at
        // the end after each keystroke in the middle of the name.
        if (m_name->text() != target.name)
            m_name->setText(target.name);
        const QString shown = Paths::display(Paths::shortenedHome(target.path, KnownFolders::home()));
        if (m_path->text() != shown)
            m_path->setText(shown);
        m_path->setToolTip(Paths::display(target.path));
        m_move->setCurrentIndex(target.move ? 1 : 0);
    }

private:
    // Edits a copy of the stored target and hands it back whole, so its other fields keep their
    // stored values. An id no longer in the store changes nothing. The return follows update()
    // directly, as that call may alter the list being walked.
    template <typename Edit>
    void change(Edit edit)
    {
        for (SendTarget target : SendTo::shared().targets()) {
            if (target.id == m_id) {
                edit(target);
                SendTo::shared().update(target);
                return;
            }
        }
    }

    QUuid m_id;
    QToolButton* m_symbol = nullptr;
    QLineEdit* m_name = nullptr;
    ElidedLabel* m_path = nullptr;
    QComboBox* m_move = nullptr;
};

} // namespace

SendToEditor::SendToEditor(std::function<void()> onClose, QWidget* parent)
    : QDialog(parent)
    , m_onClose(std::move(onClose))
{
    // The views must exist before refresh() uses them, and the first refresh() fills the list
    // without waiting for a signal.
    setupViews();
    connect(&SendTo::shared(), &SendTo::targetsChanged, this, &SendToEditor::refresh);
    refresh();
}

const QStringList& SendToEditor::symbols()
{
    static const QStringList names = {
        QStringLiteral("folder.fill"),    QStringLiteral("camera.fill"),   QStringLiteral("photo.fill"),
        QStringLiteral("heart.fill"),     QStringLiteral("star.fill"),     QStringLiteral("cart.fill"),
        QStringLiteral("briefcase.fill"), QStringLiteral("person.2.fill"), QStringLiteral("printer.fill"),
        QStringLiteral("film.fill"),      QStringLiteral("music.note"),    QStringLiteral("archivebox.fill"),
    };
    return names;
}

void SendToEditor::setupViews()
{
    setWindowTitle(QStringLiteral("Senden an – Ziele"));
    setFixedWidth(640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(TextStyles::heading(QStringLiteral("Senden an – Ziele"), TextStyle::title2, QFont::Bold, this));
    layout->addWidget(TextStyles::label(
        QStringLiteral("Diese Ordner erscheinen im Rechtsklick-Menü unter „Senden an“ und in der Fotos-Mediathek als "
                       "Schnellziel. „Verschieben“ entfernt die Bilder bei Fotos danach aus der Mediathek."),
        TextStyle::callout, this, TextTone::secondary, true));

    m_empty = TextStyles::label(QStringLiteral("Noch keine Ziele. Füge z. B. einen Ordner „Instagram“ hinzu."),
                                TextStyle::body, this, TextTone::secondary);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(80);
    layout->addWidget(m_empty);

    m_list = new QListWidget(this);
    m_list->setMinimumHeight(200);
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSpacing(1);
    connect(m_list->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int end, const QModelIndex&, int row) {
                handleRowsMoved(start, end, row);
            });
    layout->addWidget(m_list, 1);

    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Ziel hinzufügen …"), this);
    // Push buttons in a dialog are auto-default, so Enter would press this one while it has the
    // focus; this way Enter stays with "Fertig".
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &SendToEditor::addTarget);
    buttons->addWidget(add);
    buttons->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Fertig"), this);
    done->setDefault(true);
    // The dialog does not close itself here; that is left to the callback. Calling an empty
    // std::function would throw, hence the test.
    connect(done, &QPushButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    buttons->addWidget(done);
    layout->addLayout(buttons);
}

void SendToEditor::refresh()
{
    const QList<SendTarget>& targets = SendTo::shared().targets();
    m_empty->setVisible(targets.isEmpty());
    m_list->setVisible(!targets.isEmpty());
    // Rows are the same when count, order and ids agree and each item has its widget. If the list
    // shows A, B and the store holds B, A, the counts match at 2 but row 0 differs, so the rows
    // are made again.
    bool sameRows = m_list->count() == targets.size();
    for (int row = 0; sameRows && row < m_list->count(); ++row)
        sameRows = m_list->item(row)->data(kIdRole).toUuid() == targets.at(row).id && m_list->itemWidget(m_list->item(row));
    if (!sameRows)
        return rebuildRows();
    // Each item is known to have a widget here, and rebuildRows() puts in nothing but TargetRow,
    // which the static_cast relies on.
    for (int row = 0; row < m_list->count(); ++row)
        static_cast<TargetRow*>(m_list->itemWidget(m_list->item(row)))->update(targets.at(row));
}

void SendToEditor::rebuildRows()
{
    m_list->clear();
    for (const SendTarget& target : SendTo::shared().targets()) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(kIdRole, target.id);
        // Without ItemIsDropEnabled a dragged row lands between rows, not on one.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        auto* row = new TargetRow(target, m_list);
        // A list item does not take its height from its widget, so it is told the row's size.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
}

// The moved rows go ahead of row before, counted as the list stood before the move: dragging the
// first of three rows to the end gives start 0, end 0, before 3, so the store gets rows {0} and 3.
void SendToEditor::handleRowsMoved(int start, int end, int before)
{
    QList<int> rows;
    for (int row = start; row <= end; ++row)
        rows.append(row);
    // The list has moved its rows already; the store follows, and the rows are made
    // again afterwards in case a moved row lost its widget on the way.
    SendTo::shared().move(rows, before);
    QTimer::singleShot(0, this, &SendToEditor::refresh);
}

void SendToEditor::addTarget()
{
    // The handback is bound to the store and the handler uses nothing of the dialog, so adding
    // does not need the sheet to be open still. Without a chosen folder nothing is posted.
    auto back = Background::Handback::to(&SendTo::shared());
    FolderChooser::chooseFolder(QStringLiteral("Ziel für „Senden an“ wählen"), QStringLiteral("Als Ziel hinzufügen"))
        .then([back](const std::optional<QString>& folder) {
            if (folder)
                back->post([folder = *folder] { SendTo::shared().add(folder); });
        });
}
