#pragma once
// The defect-pixel assistant of one camera: dark and bright image files are averaged into
// mean images, pixels that stand out from their neighbourhood become the defect map, on
// cameras of correction revision 4 classified by the patterns of deffmatch.ini; the map
// is saved as text, imported, and sent to or read from the camera's selected map.
// The camera window uses the map operations also without showing the window.

#include "defectpixel/defectpixelparams.h"
#include "defectpixel/zrcdefectmap.h"
#include "zrcimagesets.h"

#include <QImage>
#include <QString>
#include <QVariant>
#include <QVector>
#include <QWidget>

#include <cstdint>

class QCloseEvent;
class QLineEdit;
class QListWidgetItem;
class QSettings;
class ZrCFeatureManager;

namespace Ui {
class ZrCDefectPixelCorrection;
}

class ZrCDefectPixelCorrection : public QWidget
{
    Q_OBJECT

public:
    // `deviceModule` reaches the registers (map words, clearing, and with `useRegisters`
    // the selected map, sizes and switch), `remoteDevice` the features; neither is owned.
    // A top-level window that is deleted when closed.
    ZrCDefectPixelCorrection(ZrCFeatureManager *deviceModule, ZrCFeatureManager *remoteDevice,
                             const QString &cameraName, bool useRegisters,
                             QWidget *parent = nullptr);
    ~ZrCDefectPixelCorrection() override;

    // --- Images (set 1 dark, 2 bright) ---

    bool loadImagefromFile(const QString &path, int set);
    const DefectPixelParams &params(int set) const { return set == 1 ? _dark : _bright; }
    QImage meanImage(int set) const;
    QSize imageSize() const { return _sets.imageSize(); }

    // --- The map ---

    // Frees the map and allocates it for the camera's maximum (0 when unreadable); the
    // upload and save buttons go off.
    void defpix_reset();
    bool create_defpix_map();
    bool create_defpix_map_color();
    const ZrCDefectMap &defectMap() const { return _map; }

    void setupDefMatchSettings(QSettings *settings);
    int match(const DefectGrid &grid) const { return ZrCDefectMap::match(_patterns, grid); }
    void conv_defpix_map_kx();

    // --- The camera ---

    bool getSelectedDefectPixelCorrectionMap(QVariant &map);
    bool SelectDefectPixelCorrectionMap(const QVariant &map);
    bool getPixelsCorrectionMapSize(QVariant &size);
    bool getMaximalPixelsCorrectionMapSize(QVariant &size);
    // Leaves *enabled as it was when the switch cannot be read.
    void getPixelsCorrectionControlEnabel(bool *enabled);
    bool setPixelsCorrectionControlEnabel(bool on);
    void setEndianess(bool swap) { _swap = swap; }
    bool isParamlocked();
    int revision() const { return _revision; }
    bool isColorCamera() const { return _colorCamera; }

    // Map file import and export (file dialogs), upload into the camera's selected map and
    // download from it.
    bool LoadMap();
    bool SaveMap();
    bool upload_defpix_map();
    bool download_defpix_map();

signals:
    // Upload progress: percent before each entry, then (true, 100) when done.
    void actionViewerUpdateProcessBar(bool done, int percent);

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_listDarkImagePath_itemPressed(QListWidgetItem *item);
    void on_listBrightImagePath_itemPressed(QListWidgetItem *item);
    void on_btnAddBrightImage_clicked();
    void on_btnDeleteBrightImage_clicked();
    void on_btnAddDarkImage_clicked();
    void on_btnDeleteDarkImage_clicked();
    void on_btnGenerateMap_clicked();
    void on_btnUploadMapToCam_clicked();
    void on_btnSaveMapToFile_clicked();
    void on_txtRelativeThreshold_editingFinished();
    void on_txtAbsoluteThreshold_editingFinished();

private:
    // A 32-bit value by feature or, on the register path, by register (byte order
    // corrected).
    bool _read(const char *feature, uint32_t address, QVariant &value);
    bool _write(const char *feature, uint32_t address, uint32_t value);
    bool _readRegister(uint32_t address, uint32_t *value);
    bool _writeRegister(uint32_t address, uint32_t value);
    // The camera's maximum map size; false (with a box titled `title`) when it cannot be
    // read or is no answer to trust.
    bool _maximum(const QString &title, uint32_t *maximum);
    bool _resetForCamera(const QString &title);
    // Marked pixels of the masks (either one may be null) into the map, in row order.
    void _collect(const uint8_t *dark, const uint8_t *bright);
    // Words of the selected map: size read, at most `limit`, block read.
    bool _readWords(uint32_t limit, QVector<uint32_t> *words);
    bool _writeWords(const QVector<uint32_t> &words);
    // Gives the map's entries the codes of their neighbourhood patterns (revision 4).
    void _classify(ZrCDefectMap &map);
    // After a cut map: the count and the maximum.
    void _reportCut(const QString &title);
    void _rememberFolder(const QString &file);
    // The wait cursor of a long operation; messages take it off first.
    void _beginWait();
    void _endWait();
    void _addSelectedFiles(int set);
    void _deleteSelectedFiles(int set);
    void _thresholdEdited(QLineEdit *edit, int *stored, int limit);

    Ui::ZrCDefectPixelCorrection *ui;
    ZrCFeatureManager *_deviceModule;
    ZrCFeatureManager *_remote;
    ZrCDefectMap _map;
    DefectPixelParams _dark;
    DefectPixelParams _bright;
    ZrCImageSets _sets;
    bool _swap = true;
    bool _useRegisters;
    int _revision = 3;
    bool _colorCamera = false;
    bool _noPatternsReported = false;
    bool _waiting = false;
    QVector<DefectPattern> _patterns;
};
