/*
 * Wraps one I/O line for the configuration table. The constructor builds and fills an inverter
 * box, a source list and a status light, then forwards their user changes as its own signals. The
 * owner writes each change to the camera and answers with acceptLineSource, revertLineSource or
 * revertLineInvert. The two reverts reset the widget with its signals blocked, so an answer never
 * loops back as a new change.
 */
#include "io/zrcioconfigitem.h"

#include "io/zrcioconfigtablewidget.h"

#include "zrccombobox.h"

#include <QCheckBox>
#include <QSignalBlocker>

ZrCIOConfigItem::ZrCIOConfigItem(const QString &lineName, bool invert,
                                 const QList<QString> &sources, const QString &currentSource,
                                 const QString &lineMode, bool status, qint64 value,
                                 QObject *parent)
    : QObject(parent), value(value), lineMode(lineMode), lineName(lineName), sources(sources),
      invertBox(new ZrCCenteredCheckBoxWidget), sourceCombo(new ZrCComboBox(nullptr)),
      statusWidget(new ZrCIOConfigStatusWidget)
{
    statusWidget->setStatus(status);
    invertBox->checkBox()->setChecked(invert);
    // With no sources the list stays empty and disabled, so its current index, and therefore the
    // accepted index, is -1.
    if (sources.isEmpty()) {
        sourceCombo->setEnabled(false);
    } else {
        sourceCombo->addItems(sources);
        // A current source missing from the list leaves the first entry selected, which addItems
        // made current; for example, sources {A, B} with current C accept index 0.
        const int current = sources.indexOf(currentSource);
        if (current >= 0)
            sourceCombo->setCurrentIndex(current);
    }
    _acceptedSource = sourceCombo->currentIndex();

    // Connected only after filling, so setting the initial state emits nothing.
    connect(invertBox, &ZrCCenteredCheckBoxWidget::toggled, this,
            &ZrCIOConfigItem::lineInvertCheckBoxToggled);
    connect(sourceCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ZrCIOConfigItem::lineSourceComboBoxCurrentIndexChanged);
}

ZrCIOConfigItem::~ZrCIOConfigItem()
{
    invertBox->deleteLater();
    sourceCombo->deleteLater();
    statusWidget->deleteLater();
}

bool ZrCIOConfigItem::getLineInvert() const { return invertBox->checkBox()->isChecked(); }

QString ZrCIOConfigItem::getSelectedLineSource() const { return sourceCombo->currentText(); }

void ZrCIOConfigItem::setLineStatus(bool on) { statusWidget->setStatus(on); }

void ZrCIOConfigItem::revertLineInvert(bool invert)
{
    const QSignalBlocker blocker(invertBox->checkBox());
    invertBox->checkBox()->setChecked(invert);
}

void ZrCIOConfigItem::revertLineSource()
{
    const QSignalBlocker blocker(sourceCombo);
    sourceCombo->setCurrentIndex(_acceptedSource);
}

void ZrCIOConfigItem::acceptLineSource() { _acceptedSource = sourceCombo->currentIndex(); }
