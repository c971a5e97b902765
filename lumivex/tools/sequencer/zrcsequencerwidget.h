#pragma once
// The sequencer editor of one camera: reads the camera's sequencer sets into a table and
// its control settings (loop, trigger, exposure mode, line sources) into a group of
// controls, lets the user edit, add and remove sets, and writes everything back on Apply,
// exchanges sets with sequencer files and starts the sequencer by software.

#include "sequencer/zrcsequencermodel.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QComboBox;
class ZrCFeatureManager;

namespace Ui {
class ZrCSequencerWidget;
}

class ZrCSequencerWidget : public QWidget
{
    Q_OBJECT

public:
    // Reads the camera through `featureManager` (the remote device's; not owned).
    ZrCSequencerWidget(ZrCFeatureManager *featureManager, const QString &cameraName,
                       QWidget *parent = nullptr);
    ~ZrCSequencerWidget() override;

private slots:
    void _onToolBtnAddClicked(bool checked);
    void _onToolBtnRemoveClicked(bool checked);
    void _onImportSettingsClicked(bool checked);
    void _onExportSettingsClicked(bool checked);
    void on_btnApplySettings_clicked();
    void on_btnRestoreDefault_clicked();
    void on_btnStartSequencer_clicked();

private:
    void _init();
    void _initSequencerControl();
    void _restoreDefaultControl();
    QList<ZrCSequencerItem *> _createItemList();
    // Writes the sets, the controls and the line sources, going on after a refusal; the
    // features the camera refused to write (each once) go to `refused`. False when the
    // table has no model.
    bool _applySettings(QStringList &refused);

    static QList<ZrCSequencerModelHeaderData> _columns();
    // SeqCount's maximum, 16 when it cannot be read.
    int _readSetLimit();
    void _setModel(ZrCSequencerModel *model);
    // The combo box that holds the sources of the line of that name, or null.
    QComboBox *_lineComboBox(const QString &lineName) const;
    // One write; a refusal of a feature the camera has goes to `refused`.
    bool _write(void *feature, const char *name, const QVariant &value, QStringList &refused);
    bool _write(const char *name, const QVariant &value, QStringList &refused);

    Ui::ZrCSequencerWidget *ui;
    ZrCFeatureManager *_featureManager;
    void *_seqSelector = nullptr;
    // The selector's minimum: set r of the table is the camera's set minimum + r.
    qint64 _seqSelectorMin = 0;
};
