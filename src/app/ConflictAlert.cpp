/*
 * Builds the message box for a conflict question and reads the user's answer back from it. make()
 * stores each choice as a property on its button. Once the box has been answered, answer() turns
 * the clicked button's property back into a ConflictChoice.
 */
#include "app/ConflictAlert.h"

#include "platform/MenuText.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

namespace ConflictAlert {

namespace {

// The three answers share one role so the button box keeps them in this order; the
// choice is kept on each button.
constexpr char kChoiceProperty[] = "conflictChoice";

QPushButton* addChoice(QMessageBox* box, const QString& text, ConflictChoice choice)
{
    QPushButton* button = box->addButton(text, QMessageBox::ActionRole);
    button->setProperty(kChoiceProperty, int(choice));
    return button;
}

} // namespace

QMessageBox* make(const ConflictQuestion& question, QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Warning);
    box->setText(question.message());
    box->setInformativeText(question.informativeText());
    QPushButton* replace = addChoice(box, QStringLiteral("Ersetzen"), ConflictChoice::replace);
    addChoice(box, QStringLiteral("Beide behalten"), ConflictChoice::keepBoth);
    addChoice(box, QStringLiteral("Überspringen"), ConflictChoice::skip);
    QPushButton* cancel = box->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    box->setDefaultButton(replace);
    // Escape and closing the box count as a click on this button.
    box->setEscapeButton(cancel);
    const QString allTitle = question.applyToAllTitle();
    // Without a title the box gets no check box, and answer() then reports applyToAll as false.
    if (!allTitle.isEmpty())
        box->setCheckBox(new QCheckBox(MenuText::literal(allTitle), box));
    return box;
}

std::optional<ConflictAnswer> answer(const QMessageBox& box)
{
    const QAbstractButton* clicked = box.clickedButton();
    const QVariant choice = clicked ? clicked->property(kChoiceProperty) : QVariant();
    // The cancel button carries no such property, so it gives nullopt, just like a box without a
    // clicked button.
    if (!choice.isValid())
        return std::nullopt;
    const bool applyToAll = box.checkBox() && box.checkBox()->isChecked();
    return ConflictAnswer{ConflictChoice(choice.toInt()), applyToAll};
}

} // namespace ConflictAlert
