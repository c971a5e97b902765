#pragma once
// The look-up-table editor of one camera: reads the table that "LUTSelector" selects
// through "LUTIndex" and "LUTValue", lets the user edit it as a curve, import and
// export it as a LUT file, and writes it back on Apply; "LUTEnable" is written at once.

#include <QWidget>

namespace Ui {
class ZrCLUTWidget;
}

class ZrCFeatureManager;
class ZrCLUTModel;
class ZrCLUTView;

class ZrCLUTWidget : public QWidget
{
    Q_OBJECT

public:
    // A top-level window of `parent`, deleted when closed.
    ZrCLUTWidget(ZrCFeatureManager *featureManager, const QString &cameraName,
                 QWidget *parent = nullptr);
    ~ZrCLUTWidget() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // The table being edited; null while the camera's table could not be read.
    ZrCLUTModel *lutModel() const { return _model; }
    ZrCLUTView *lutView() const;

private slots:
    void _onChkEnableClicked(bool bChecked);
    void _onLUTSelectorChanged(int index);
    void on_btnSaveLUTSettings_clicked();
    void on_spinGamma_valueChanged(double gamma);
    void on_rbKnee_toggled(bool checked);
    void on_rbManual_toggled(bool checked);
    void on_btnImport_clicked();
    void on_btnExport_clicked();
    void on_btnInvert_clicked();
    void on_btnReset_clicked();

private:
    void _readEnable();
    // Reads the selected table into a new model; without one when any step or entry
    // fails, so that a partial table can never be applied.
    void _readTable();
    void _setModel(ZrCLUTModel *model);
    void _ensureManualMode();

    Ui::ZrCLUTWidget *ui;
    ZrCFeatureManager *featureManager;
    ZrCLUTModel *_model = nullptr;
    // Where row r was read: "LUTIndex" = minimum + r x increment.
    qint64 _indexMinimum = 0;
    qint64 _indexIncrement = 1;
    int _selectorIndex = -1;
};
