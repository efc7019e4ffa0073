#pragma once

#include <QFrame>
#include <QPointer>

class ElidedLabel;
class QLabel;
class QProgressBar;
class QPushButton;
class TransferJob;

// The floating card of one running copy or move: a symbol and the job's title with
// the percentage, the progress bar (indeterminate while the sources are measured),
// the name of the file being copied, the detail line and "Abbrechen", which asks the
// engine to stop. It follows the job's published values and changes nothing else.
class TransferPanel final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransferPanel)

public:
    // The card's width, narrower in a narrow pane so that it is never cut off, and its
    // distance to the pane's edges.
    static constexpr int kWidth = 500;
    static constexpr int kMinimumWidth = 240;
    static constexpr int kOutsidePadding = 16;
    static constexpr int kBottomPadding = 22;

    explicit TransferPanel(TransferJob* job, QWidget* parent = nullptr);
    ~TransferPanel() override;

    TransferJob* job() const;

    // What the rows show now.
    QString titleText() const;
    QString percentText() const;
    QString nameText() const;
    QString detailText() const;
    QPushButton* cancelButton() const { return m_cancel; }
    QProgressBar* progressBar() const { return m_bar; }

    // The drop shadow around the card; taken off while the card slides and fades.
    void setShadowed(bool shadowed);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setupViews();
    void handleJobChanged();

    QPointer<TransferJob> m_job;
    QLabel* m_symbol = nullptr;
    ElidedLabel* m_title = nullptr;
    QLabel* m_percent = nullptr;
    QProgressBar* m_bar = nullptr;
    ElidedLabel* m_name = nullptr;
    ElidedLabel* m_detail = nullptr;
    QPushButton* m_cancel = nullptr;
};
