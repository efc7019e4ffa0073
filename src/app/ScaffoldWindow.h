#pragma once

#include <QMainWindow>

// A first, plain window: the home folder's entries in a table. It stands until the
// real browser window exists and is removed then.
class ScaffoldWindow final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScaffoldWindow)

public:
    explicit ScaffoldWindow(QWidget* parent = nullptr);
};
