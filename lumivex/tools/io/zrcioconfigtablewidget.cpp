/*
 * Builds the cell widgets and the table of the I/O configuration window. The check box and status
 * widgets each wrap one child in a margin-free, centred layout so it sits in the middle of a table
 * cell. The table fixes five columns, with the line name and source columns sharing the spare
 * width.
 */
#include "io/zrcioconfigtablewidget.h"

#include "zrctooltablestyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>

ZrCCenteredCheckBoxWidget::ZrCCenteredCheckBoxWidget(QWidget *parent)
    : QWidget(parent), _checkBox(new QCheckBox(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(_checkBox);
    // Relays the inner box's toggles as the wrapper's own signal.
    connect(_checkBox, &QCheckBox::toggled, this, &ZrCCenteredCheckBoxWidget::toggled);
}

ZrCIOConfigStatusWidget::ZrCIOConfigStatusWidget(QWidget *parent)
    : QWidget(parent), _label(new QLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(_label);
    _label->setScaledContents(true);
    // Called directly because _status starts false, and setStatus(false) would return early
    // without ever drawing the red light.
    _showLight();
}

void ZrCIOConfigStatusWidget::setStatus(bool on)
{
    // Skips reloading and rescaling the pixmap on each poll when the state is unchanged.
    if (on == _status)
        return;
    _status = on;
    _showLight();
}

void ZrCIOConfigStatusWidget::_showLight()
{
    const QPixmap light(_status ? QStringLiteral(":/res/icon/green_light.png")
                                : QStringLiteral(":/res/icon/red_light.png"));
    _label->setPixmap(light.scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

ZrCIOConfigTableWidget::ZrCIOConfigTableWidget(QWidget *parent)
    : QTableWidget(0, ColumnCount, parent)
{
    // Labels follow the Column enum order, so ModeColumn is index 0 and StatusColumn is index 4.
    setHorizontalHeaderLabels({QStringLiteral("Mode"), QStringLiteral("Line"),
                               QStringLiteral("Inv"), QStringLiteral("Source"),
                               QStringLiteral("Status")});
    QHeaderView *header = horizontalHeader();
    header->setStyleSheet(ZrCToolTableHeaderStyle());
    header->setHighlightSections(false);
    header->setSectionResizeMode(ModeColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(LineColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(InvColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(SourceColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(StatusColumn, QHeaderView::Fixed);
    setColumnWidth(ModeColumn, 60);
    setColumnWidth(InvColumn, 40);
    setColumnWidth(StatusColumn, 60);
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setShowGrid(true);
    // Cells are never edited in place; the inverter and source are changed only through their cell
    // widgets.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}
