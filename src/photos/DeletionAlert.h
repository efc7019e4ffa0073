#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QMessageBox;
class QWidget;

// The library's question before copied or chosen pictures go to the Trash, asked in a
// window-modal alert over a screen ("In den Papierkorb" or "Abbrechen"). The model
// publishes its question and waits; the screen calls follow() whenever the question
// changes. Each question is answered once: by the button, no when the alert is closed
// any other way, and no when the screen goes while the alert is open.
class DeletionAlert final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeletionAlert)

public:
    using Question = std::function<std::optional<QString>()>;
    using Answer = std::function<void(bool accepted)>;

    DeletionAlert(QWidget* screen, Question question, Answer answer);
    ~DeletionAlert() override;

    // Shows the alert for a new question and closes it when the question went or
    // changed; an alert closed that way answers nothing.
    void follow();
    QMessageBox* alert() const;

private:
    QWidget* m_screen;
    Question m_question;
    Answer m_answer;
    QPointer<QMessageBox> m_alert;
    QString m_asked;
};
