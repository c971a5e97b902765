#pragma once
// The non-uniformity assistant of one camera: dark and bright image files are averaged
// into mean images; from them an offset and a gain per pixel are generated, saved to and
// read from a ".bin" file and written into the camera's shading memory, one word a pixel.
// The camera window uses the map operations also without showing the window.

#include "shading/shadingmaps.h"
#include "shading/zrcshadingassistant.h"

#include <QImage>
#include <QString>

class QCloseEvent;
class QListWidgetItem;

namespace Ui {
class ZrCNUShadingCorrection;
}

class ZrCNUShadingCorrection : public ZrCShadingAssistant
{
    Q_OBJECT

public:
    // `deviceModule` writes the map words, `remoteDevice` reaches the features; neither is
    // owned. `swap`: the words go out with their bytes exchanged (big-endian cameras).
    // A top-level window that is deleted when closed.
    ZrCNUShadingCorrection(ZrCFeatureManager *deviceModule, ZrCFeatureManager *remoteDevice,
                           const QString &cameraName, bool swap, QWidget *parent = nullptr);
    ~ZrCNUShadingCorrection() override;

    // Images: set 1 dark, 2 bright.
    bool loadImagefromFile(const QString &path, int set);
    const NUShadingParams &params(int set) const { return set == 1 ? _dark : _bright; }
    QImage meanImage(int set) const;

    // The map from both sets' means with the targets of the two fields.
    bool create_shading_map();
    const ShadingMaps::NUMap &map() const { return _map; }

    bool LoadMap(bool *cancelled = nullptr) override;
    bool SaveMap(bool *cancelled = nullptr) override;
    bool upload_shading_map() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_btnAddDarkImage_clicked();
    void on_btnDeleteDarkImage_clicked();
    void on_btnAddBrightImage_clicked();
    void on_btnDeleteBrightImage_clicked();
    void on_listDarkImagePath_itemPressed(QListWidgetItem *item);
    void on_listBrightImagePath_itemPressed(QListWidgetItem *item);
    void on_btnGenerateMap_clicked();
    void on_btnUploadMapToCam_clicked();
    void on_btnSaveMapToFile_clicked();
    void on_Reset_clicked();
    void on_TargetOffsetEdit_editingFinished();
    void on_TargetGainEdit_editingFinished();

private:
    void _addSelectedFiles(int set);

    Ui::ZrCNUShadingCorrection *ui;
    NUShadingParams _dark;
    NUShadingParams _bright;
    ShadingMaps::NUMap _map;
};
