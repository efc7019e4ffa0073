#pragma once

#include "app/OrvalisPanel.h"
#include "app/PickerView.h"
#include "core/BrowserModel.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QPushButton>
#include <QTest>

namespace TestSupport {

// Makes the program's chooser window the one that answers FolderChooser, and opens
// the next chooser at folder.
inline void useChooserWindowAt(const QString& folder)
{
    OrvalisPanel::installAsFolderChooser();
    Defaults::shared().setValue(QStringLiteral("pickerLastFolder"), folder);
}

// The chooser opened last, once it is open.
inline PickerView* openChooser()
{
    if (!QTest::qWaitFor([] { return !OrvalisPanel::openWindows().isEmpty(); }, TestSupport::kPatience))
        return nullptr;
    return OrvalisPanel::openWindows().constLast()->findChild<PickerView*>();
}

// Answers the open chooser as a user does: selects the file at path in its listing and
// presses its choose button, or presses "Abbrechen" for nothing. False when the
// chooser or the file did not show up.
inline bool answerChooser(const std::optional<QString>& path)
{
    PickerView* picker = openChooser();
    if (!picker)
        return false;
    if (!path) {
        picker->cancelButton()->click();
        return true;
    }
    BrowserModel& model = picker->model();
    if (model.current() != Paths::parent(*path))
        model.navigate(Paths::parent(*path));
    const bool listed = QTest::qWaitFor([&] {
        const QList<FileItem> items = model.displayedItems();
        return std::any_of(items.cbegin(), items.cend(), [&](const FileItem& item) { return item.url() == *path; });
    }, TestSupport::kPatience);
    if (!listed)
        return false;
    model.setSelection({*path});
    picker->chooseButton()->click();
    return true;
}

} // namespace TestSupport
