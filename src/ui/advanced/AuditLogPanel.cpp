/*
 * Shows the command audit log as a filtered list with search, export and clear controls. Any
 * change to the query, the device switch or the recorded entries leads to refilter, which asks the
 * auditor for the matches, hands them to the list model and then updates the count, captions and
 * buttons from that model. The model's reset makes the view recompute its height, because the view
 * is sized to hold all shown rows. Row heights come from the delegate, whose measuring and
 * painting must use the same fonts, widths and line splitting.
 */
#include "AuditLogPanel.h"

#include "AppModel.h"
#include "CommandAuditor.h"
#include "CompanionFormat.h"
#include "HomeStyle.h"
#include "RowPainter.h"
#include "Localized.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

constexpr int textFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip;
constexpr int resultWidth = 28;
constexpr int columnGap = 10;
constexpr int rowPadding = 2;  // half the 4-point gap between rows
constexpr int lineGap = 2;

// Lays out a row of the audit list: the result column, the command (at most two
// lines) and the details line.
class AuditRowDelegate : public QStyledItemDelegate
{
public:
    // The view is both the delegate's parent, which deletes it, and the source of the width and
    // font used for measuring.
    explicit AuditRowDelegate(QListView *view) : QStyledItemDelegate(view), m_view(view) {}

    // The height comes from the wrapped command, so it depends on the viewport's current width.
    // With two command lines of 15 pixels and a details line of 13, it is 4 + 30 + 2 + 13 = 49.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        Q_UNUSED(option)
        const int width = textWidth(m_view->viewport()->width());
        const int lines = int(commandLines(index.data().toString(), width).size());
        const QFontMetrics command(commandFont());
        const QFontMetrics details(detailsFont());
        return {m_view->viewport()->width(),
                2 * rowPadding + lines * command.lineSpacing() + lineGap + details.lineSpacing()};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        RowPainter row(painter, option);
        const QRect area = option.rect;
        row.selection();

        const bool succeeded = index.data(AuditListModel::SucceededRole).toBool();
        QFont resultFont = HomeStyle::font(HomeStyle::Font::Caption, option.font);
        resultFont.setBold(true);
        const QFontMetrics commandMetrics(commandFont());
        // The result sits beside the first command line only, so it stays at the top when the
        // command wraps to two lines.
        const QRect resultRect(area.left(), area.top() + rowPadding, resultWidth, commandMetrics.lineSpacing());
        row.line(resultRect, index.data(AuditListModel::ResultRole).toString(), resultFont,
                 succeeded ? HomeStyle::green : HomeStyle::red, Qt::ElideNone);

        const int left = area.left() + resultWidth + columnGap;
        const int width = textWidth(area.width());
        int y = area.top() + rowPadding;
        painter->setFont(commandFont());
        painter->setPen(row.text());
        // The same splitting as in sizeHint decides how many lines are drawn; a difference between
        // the two would push the details line out of the row or leave a gap.
        for (const QString &line : commandLines(index.data().toString(), width)) {
            painter->drawText(QRect(left, y, width, commandMetrics.lineSpacing()), textFlags, line);
            y += commandMetrics.lineSpacing();
        }
        y += lineGap;
        const QFontMetrics detailsMetrics(detailsFont());
        row.line(QRect(left, y, width, detailsMetrics.lineSpacing()),
                 index.data(AuditListModel::DetailsRole).toString(), detailsFont(), row.secondary());

        // A divider under every row but the last one shown.
        if (index.row() + 1 < index.model()->rowCount())
            row.divider(area, 0.15);
    }

    // Measuring and painting both take their fonts from these two functions, not from the style
    // option, so the computed height fits the drawn text.
    static QFont commandFont() { return HomeStyle::monospaced(HomeStyle::Font::Caption); }
    QFont detailsFont() const { return HomeStyle::font(HomeStyle::Font::SmallCaption, m_view->font()); }

private:
    // What remains beside the result column and its gap, but at least 40 pixels: a 300-pixel row
    // leaves 262, while a 60-pixel row would leave 22 and gets 40.
    static int textWidth(int rowWidth) { return std::max(40, rowWidth - resultWidth - columnGap); }

    // The command wrapped to the width, at most two lines, the second elided.
    static QStringList commandLines(QString command, int width)
    {
        // QTextLayout breaks lines at the line separator character, not at a line feed. The
        // replacement is one character for one, so the line positions found below still index into
        // this string.
        command.replace(QLatin1Char('\n'), QChar::LineSeparator);
        const QFont font = commandFont();
        QTextLayout layout(command, font);
        QTextOption wrap;
        // Long paths or arguments without spaces may break mid-word when no word boundary fits the
        // width.
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(wrap);
        QStringList lines;
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // One line is already stored, so this is the second and last. It takes all remaining
            // text, not just what the layout put on it, so that the ellipsis shows when more
            // follows; later line breaks become spaces.
            if (lines.size() == 1) {
                // The rest of the text goes on the second line, shortened to fit.
                const QString rest = command.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
                lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
                break;
            }
            // A line that ends at a forced break includes the separator in its length, so it is
            // removed before drawing.
            lines << command.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
        }
        layout.endLayout();
        // Gives the callers at least one line, so a row keeps room for its command.
        if (lines.isEmpty())
            lines << QString();
        return lines;
    }

    QListView *m_view;
};

// A list that is as tall as its rows (the page scrolls, not the list) and copies
// the selected command.
class AuditListView : public QListView
{
public:
    AuditListView()
    {
        HomeStyle::makePageList(this);
        // Rows differ in height with one or two command lines, so the view must not measure one
        // and reuse it for the rest.
        setUniformItemSizes(false);
    }

    // Adds up the delegate's height for every shown row. The model's row limit keeps this loop
    // short, and without a model the height is 0.
    QSize sizeHint() const override
    {
        int height = 0;
        if (model()) {
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            for (int row = 0; row < model()->rowCount(); ++row)
                height += itemDelegate()->sizeHint(option, model()->index(row, 0)).height();
        }
        return {QListView::sizeHint().width(), height};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QListView::resizeEvent(event);
        // A new width can change how commands wrap and so the total height; the layout has to ask
        // for the size hint again.
        updateGeometry();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Copies the full command of the current row, including text the delegate elided. Without
        // a current row the key goes to the base class.
        if (event->matches(QKeySequence::Copy) && currentIndex().isValid()) {
            QApplication::clipboard()->setText(currentIndex().data().toString());
            return;
        }
        QListView::keyPressEvent(event);
    }
};

}

void AuditListModel::setMatching(QList<AuditEntry> entries)
{
    // The whole list is swapped inside a reset, which drops the view's selection and current row.
    // The modelReset signal also triggers the view's new height.
    beginResetModel();
    m_matching = std::move(entries);
    endResetModel();
}

QString AuditListModel::details(const AuditEntry &entry)
{
    QString text = CompanionFormat::timestamp(entry.date) + QStringLiteral(" · ") + entry.category
        + QStringLiteral(" · ") + CompanionFormat::seconds(entry.duration);
    // The device is appended only when known, so a row without one does not end in a dangling
    // separator.
    if (!entry.device.isEmpty())
        text += QStringLiteral(" · ") + entry.device;
    return text;
}

int AuditListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    if (parent.isValid())
        return 0;
    // With 57 matches this returns 20, while matchingCount still reports 57 for the count label
    // and the caption about further entries.
    return int(std::min(m_matching.size(), shownLimit));
}

QVariant AuditListModel::data(const QModelIndex &index, int role) const
{
    // The check uses the limited row count, so a match beyond the shown limit is not reachable
    // through data even though it is stored.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const AuditEntry &item = m_matching.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return item.command;
    case ResultRole:
        return item.exitCode == 0 ? QStringLiteral("OK") : QString::number(item.exitCode);
    case SucceededRole:
        return item.exitCode == 0;
    case DetailsRole:
        return details(item);
    default:
        return {};
    }
}

// The child widgets start without a parent; adding them to the layouts installed on this panel
// makes the panel their owner. The list model gets the panel as parent directly.
AuditLogPanel::AuditLogPanel(AppModel *model, CommandAuditor *auditor, QWidget *parent)
    : QGroupBox(parent),
      m_model(model),
      m_auditor(auditor),
      m_query(new QLineEdit),
      m_selectedOnly(new QCheckBox),
      m_export(new QPushButton),
      m_clear(new QPushButton),
      m_count(new QLabel),
      m_empty(HomeStyle::hint()),
      m_view(new AuditListView),
      m_more(HomeStyle::hint()),
      m_list(new AuditListModel(this))
{
    setObjectName(QStringLiteral("AuditLogPanel"));
    m_query->setObjectName(QStringLiteral("query"));
    m_query->setClearButtonEnabled(true);
    m_selectedOnly->setObjectName(QStringLiteral("selectedDeviceOnly"));
    m_export->setObjectName(QStringLiteral("exportCSV"));
    m_clear->setObjectName(QStringLiteral("clearAuditLog"));
    connect(m_query, &QLineEdit::textChanged, this, &AuditLogPanel::refilter);
    connect(m_selectedOnly, &QCheckBox::toggled, this, &AuditLogPanel::refilter);
    connect(m_export, &QPushButton::clicked, m_model, &AppModel::exportAuditLog);
    connect(m_clear, &QPushButton::clicked, m_auditor, &CommandAuditor::clear);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(10);
    controls->addWidget(m_query, 1);
    controls->addWidget(m_selectedOnly);
    controls->addWidget(m_export);
    controls->addWidget(m_clear);

    m_count->setObjectName(QStringLiteral("count"));
    m_count->setTextFormat(Qt::PlainText);
    m_count->setFont(HomeStyle::font(HomeStyle::Font::Caption, font()));
    HomeStyle::makeSecondary(m_count);
    m_empty->setObjectName(QStringLiteral("emptyLog"));
    m_empty->setFont(HomeStyle::font(HomeStyle::Font::Caption, font()));
    m_more->setObjectName(QStringLiteral("moreEntries"));
    m_more->setFont(HomeStyle::font(HomeStyle::Font::SmallCaption, font()));

    m_view->setObjectName(QStringLiteral("auditList"));
    // setItemDelegate does not take ownership, so the view is passed as parent too.
    m_view->setItemDelegate(new AuditRowDelegate(m_view));
    m_view->setModel(m_list);
    connect(m_list, &QAbstractItemModel::modelReset, m_view, &QWidget::updateGeometry);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(10);
    column->addLayout(controls);
    column->addWidget(m_count);
    column->addWidget(m_empty);
    column->addWidget(m_view);
    column->addWidget(m_more);

    connect(m_auditor, &CommandAuditor::entriesChanged, this, &AuditLogPanel::refilter);
    // A changed device selection affects the matches only while the switch is on, so the list is
    // otherwise left alone.
    connect(m_model, &AppModel::selectedChanged, this, [this] {
        if (m_selectedOnly->isChecked())
            refilter();
    });
    followLanguage(this, [this] { retranslate(); });
}

QString AuditLogPanel::countText() const
{
    return m_count->text();
}

// isHidden reports the caption's own flag, so the answer holds even while the panel or its window
// is not on screen, where isVisible would be false.
bool AuditLogPanel::showsEmptyCaption() const
{
    return !m_empty->isHidden();
}

bool AuditLogPanel::showsMoreCaption() const
{
    return !m_more->isHidden();
}

void AuditLogPanel::retranslate()
{
    setTitle(HomeStyle::noMnemonic(L(QStringLiteral("Command Audit Log"))));
    m_query->setPlaceholderText(L(QStringLiteral("Search commands or categories")));
    m_selectedOnly->setText(HomeStyle::noMnemonic(L(QStringLiteral("Selected device only"))));
    m_export->setText(HomeStyle::noMnemonic(L(QStringLiteral("Export CSV…"))));
    m_clear->setText(HomeStyle::noMnemonic(L(QStringLiteral("Clear Audit Log"))));
    m_empty->setText(L(
        QStringLiteral("Commands run through this app are recorded here with time, device, duration and exit code.")));
    m_more->setText(L(QStringLiteral("Showing the 20 most recent matching entries. Export the CSV for the full log.")));
    // The count label contains translated words and is written by refilter, so it must run again
    // after a language change.
    refilter();
}

void AuditLogPanel::refilter()
{
    const QString device = m_selectedOnly->isChecked() ? m_model->selected().value_or(QString()) : QString();
    // The model must be filled first: the count, the list's visibility and the caption below are
    // read from it.
    m_list->setMatching(m_auditor->filtered(m_query->text(), device));

    // The total ignores the filter, so export and clear stay enabled when a search finds nothing.
    // With 3 matches among 57 entries the label begins "3 / 57".
    const qsizetype total = m_auditor->entries().size();
    const bool empty = total == 0;
    m_export->setEnabled(!empty);
    m_clear->setEnabled(!empty);
    m_count->setText(QString::number(m_list->matchingCount()) + QStringLiteral(" / ") + QString::number(total)
                     + QLatin1Char(' ') + L(QStringLiteral("recorded commands")));
    // The caption belongs to an empty log only. A search without matches hides the list but leaves
    // this caption hidden, and the count then starts with 0.
    m_empty->setHidden(!empty);
    m_view->setHidden(empty || m_list->rowCount() == 0);
    // Exactly 20 matches all fit, so the caption appears from 21 on.
    m_more->setHidden(m_list->matchingCount() <= AuditListModel::shownLimit);
}
