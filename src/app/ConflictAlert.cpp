#include "app/ConflictAlert.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace ConflictAlert {

std::optional<ConflictAnswer> ask(const ConflictQuestion& question, QWidget* parent)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setText(question.message());
    box.setInformativeText(question.informativeText());
    // The three answers share one role so the button box keeps them in this order.
    QPushButton* replace = box.addButton(QStringLiteral("Ersetzen"), QMessageBox::ActionRole);
    QPushButton* keepBoth = box.addButton(QStringLiteral("Beide behalten"), QMessageBox::ActionRole);
    QPushButton* skip = box.addButton(QStringLiteral("Überspringen"), QMessageBox::ActionRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    box.setDefaultButton(replace);
    box.setEscapeButton(cancel);
    const QString allTitle = question.applyToAllTitle();
    if (!allTitle.isEmpty())
        box.setCheckBox(new QCheckBox(allTitle, &box));

    box.exec();
    const bool applyToAll = box.checkBox() && box.checkBox()->isChecked();
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == replace)
        return ConflictAnswer{ConflictChoice::replace, applyToAll};
    if (clicked == keepBoth)
        return ConflictAnswer{ConflictChoice::keepBoth, applyToAll};
    if (clicked == skip)
        return ConflictAnswer{ConflictChoice::skip, applyToAll};
    return std::nullopt;
}

ConflictAsker asker(QWidget* parent)
{
    return [window = QPointer<QWidget>(parent)](const ConflictQuestion& question) {
        return ask(question, window ? window->window() : nullptr);
    };
}

} // namespace ConflictAlert
