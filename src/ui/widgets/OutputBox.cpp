/*
 * Mirrors the model's output in a group box that stays visible even when there is nothing to show,
 * unlike the folding panel. Both the model's signal and a language change end in refresh(), which
 * rewrites the whole text.
 */
#include "OutputBox.h"

#include "AppModel.h"
#include "Localized.h"
#include "OutputText.h"

#include <QFontDatabase>
#include <QVBoxLayout>

OutputBox::OutputBox(AppModel *model, QWidget *parent) : QGroupBox(parent), m_model(model), m_text(new OutputText)
{
    setObjectName(QStringLiteral("outputBox"));
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setMinimumHeight(120);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_text);
    connect(model, &AppModel::outputChanged, this, &OutputBox::refresh);
    // followLanguage() also runs the lambda at once, which gives the box its first title and
    // content.
    followLanguage(this, [this] {
        setTitle(L(QStringLiteral("Output")));
        refresh();
    });
}

void OutputBox::refresh()
{
    const QString &output = m_model->output();
    // The placeholder is translated, so it has to be set again after a language change.
    if (output.isEmpty())
        m_text->setText(L(QStringLiteral("Operation results will appear here")));
    else
        m_text->setText(LExact(output), m_model->outputNote().shown());
}
