#pragma once
// The cluster shading assistant of one camera: image files of an evenly lit scene are
// averaged into a mean image; each 16 x 16 cell of it (on a grid that cameras of shading
// revision 5 shift) gets the gain that lifts it to the brightest cell. The gains are
// saved to and read from a ".txt" file and written into the camera's shading memory.
// The camera window uses the map operations also without showing the window.

#include "shading/shadingmaps.h"
#include "shading/zrcshadingassistant.h"

#include <QImage>
#include <QString>

#include <cstdint>

class QCloseEvent;
class QListWidgetItem;

namespace Ui {
class ZrCShadingCorrection;
}

class ZrCShadingCorrection : public ZrCShadingAssistant
{
    Q_OBJECT

public:
    // `deviceModule` reads the grid offsets and writes the map words, `remoteDevice`
    // reaches the features; neither is owned. `swap`: registers and words are big-endian.
    // A top-level window that is deleted when closed.
    ZrCShadingCorrection(ZrCFeatureManager *deviceModule, ZrCFeatureManager *remoteDevice,
                         const QString &cameraName, bool swap, QWidget *parent = nullptr);
    ~ZrCShadingCorrection() override;

    bool loadImagefromFile(const QString &path);
    const ShadingParams &params() const { return _params; }
    QImage meanImage() const;

    int revision() const { return _revision; }
    uint32_t offsetX() const { return _offsetX; }
    uint32_t offsetY() const { return _offsetY; }

    bool create_shading_map();
    const ShadingMaps::CellMap &map() const { return _map; }

    bool LoadMap(bool *cancelled = nullptr) override;
    bool SaveMap(bool *cancelled = nullptr) override;
    bool upload_shading_map() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_btnAddImage_clicked();
    void on_btnDeleteImage_clicked();
    void on_listImagePath_itemPressed(QListWidgetItem *item);
    void on_btnGenerateMap_clicked();
    void on_btnUploadMapToCam_clicked();
    void on_btnSaveMapToFile_clicked();

private:
    // A grid-offset register; 0 when it cannot be read.
    uint32_t _readOffset(uint32_t address);
    void _disableMapButtons();

    Ui::ZrCShadingCorrection *ui;
    ShadingParams _params;
    ShadingMaps::CellMap _map;
    int _revision = -1; // -1: unknown
    uint32_t _offsetX = 0;
    uint32_t _offsetY = 0;
};
