/*
 * Shows the model's output under a toggle button and hides itself while there is none. Model
 * changes and language changes both lead to refresh(), which compares the previous and current
 * emptiness to decide on folding and visibility. If output arrives before the panel has a parent,
 * changeEvent() does the showing later.
 */
#include "OperationOutput.h"

#include "AppModel.h"
#include "Localized.h"
#include "OutputText.h"

#include <QEvent>
#include <QFontDatabase>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

OperationOutput::OperationOutput(AppModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_toggle(new QToolButton), m_text(new OutputText)
{
    setObjectName(QStringLiteral("operationOutput"));
    m_toggle->setObjectName(QStringLiteral("operationOutputToggle"));
    m_toggle->setCheckable(true);
    m_toggle->setAutoRaise(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_text->setObjectName(QStringLiteral("operationOutputText"));
    // Device output is shown as it came, never interpreted as markup.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont caption = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_text->setFont(caption);
    m_text->setMinimumHeight(120);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_toggle, 0, Qt::AlignLeft);
    layout->addWidget(m_text);

    // setExpanded() checks the button, which can emit toggled and enter setExpanded() again. The
    // second call finds the button already in that state, so no further signal follows.
    connect(m_toggle, &QToolButton::toggled, this, &OperationOutput::setExpanded);
    connect(model, &AppModel::outputChanged, this, &OperationOutput::refresh);
    followLanguage(this, [this] {
        m_toggle->setText(L(QStringLiteral("Output")));
        refresh();
    });
    // The button starts unchecked and emits nothing here, so this direct call is what sets the
    // first arrow and hides the text.
    setExpanded(false);
}

void OperationOutput::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_toggle->setChecked(expanded);
    m_toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_text->setVisible(expanded);
}

void OperationOutput::refresh()
{
    const QString &output = m_model->output();
    // Stores the new state and yields the old one in one step. Only a change from empty to filled
    // folds the section; output that grows, or a language change, leaves it as the user set it.
    const bool wasEmpty = std::exchange(m_empty, output.isEmpty());
    if (m_empty) {
        // Clearing the view drops the old text, which would otherwise stay in the hidden document.
        m_text->setText({});
        hide();
        return;
    }
    if (wasEmpty)
        setExpanded(false);
    m_text->setText(LExact(output), m_model->outputNote().shown());
    // Without a parent, show() would open the panel as a window of its own; it is
    // shown with its parent once it has one.
    if (parentWidget())
        show();
}

void OperationOutput::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // setParent() hides a widget, so a panel with output has to be shown again after each move to
    // a new parent.
    if (event->type() == QEvent::ParentChange && parentWidget() && !m_empty)
        show();
}
