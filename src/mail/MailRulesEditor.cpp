#include "mail/MailRulesEditor.h"

#include "platform/EmptyStateView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

MailRulesEditor::MailRulesEditor(std::function<void()> close, bool inSheet, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new EmptyStateView(QStringLiteral("slider.horizontal.3"), QStringLiteral("Regeln und Ablage"),
                                         QStringLiteral("Die Regeln für Belege aus Mails sind in dieser Version noch "
                                                        "nicht enthalten."),
                                         this),
                      1);
    if (inSheet)
        return;
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Fertig – zurück zu den Belegen"), this);
    connect(done, &QPushButton::clicked, this, [close = std::move(close)] {
        if (close)
            close();
    });
    row->addWidget(done);
    layout->addLayout(row);
}
