#pragma once
// What both shading assistants share: the camera's shading switch, map selection and
// streaming state for the camera window, the checks before an upload (not while the
// camera streams, no map larger than the sensor) and the chunked write of the map words
// that ends by switching the correction on, the wait cursor, the progress signal.

#include "zrcimagesets.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <cstdint>

class QPushButton;
class ZrCFeatureManager;

class ZrCShadingAssistant : public QWidget
{
    Q_OBJECT

public:
    // For the camera window, through the remote device's features.
    bool getShadingCorrectionControlEnabel(bool *enabled);
    bool getSelectedShadingCorrectionMap(QVariant &map);
    bool isParamlocked();
    bool setSelectedShadingCorrectionMap(const QVariant &map);
    bool setShadingCorrectionControlEnabel(bool on);

    // Map import (then the caller uploads) and export through file dialogs; a cancelled
    // dialog gives false with *cancelled set and shows nothing.
    virtual bool LoadMap(bool *cancelled = nullptr) = 0;
    virtual bool SaveMap(bool *cancelled = nullptr) = 0;
    virtual bool upload_shading_map() = 0;

    QSize imageSize() const { return _sets.imageSize(); }

signals:
    // Upload progress: percent before each write, then (true, 100) when done.
    void actionViewerUpdateProcessBar(bool done, int percent);

protected:
    // `incompatibleText` follows an image's path when its size differs from the set's.
    ZrCShadingAssistant(ZrCFeatureManager *deviceModule, ZrCFeatureManager *remoteDevice, bool swap,
                        const QString &incompatibleText, QWidget *parent);

    // The sensor's size: SensorWidth x SensorHeight, else WidthMax x HeightMax; false when
    // neither pair can be read.
    bool _sensorSize(uint64_t *width, uint64_t *height);
    // False, after the "Upload Map" box, while the camera streams.
    bool _refuseWhileStreaming();
    // A box titled "Upload Map" that says the map does not fit the camera; false.
    bool _refuseTooLarge(const QString &what);

    struct Upload {
        int chunk;            // bytes a write
        qint64 progressBase;  // percent = offset x 100 / progressBase
        void *feature;        // the register feature written; null: at the map's address
        QString title;        // of the failure boxes
        QString chunkFailure; // a full chunk failed
        QString lastFailure;  // the shorter last chunk failed
    };
    // Writes the words in chunks, each preceded by its progress report, then switches the
    // correction on; false after a failure box, with no final report.
    bool _writeMap(const QByteArray &words, const Upload &upload);

    // After the form is set up: no smaller than the form's layout needs, so that no
    // button's text is cut.
    void _keepTextsWhole();
    // The upload button follows the camera: enabled while the window has a map to upload
    // and the camera does not stream, read again whenever the user comes to the window
    // (shown, activated, entered by the pointer).
    void _setUploadButton(QPushButton *button) { _uploadButton = button; }
    void _setMapUploadable(bool uploadable);
    bool event(QEvent *event) override;
    // A map file chosen in an open or save dialog starting in the remembered folder; empty
    // after a cancel, which *cancelled (when given) then says.
    QString _chooseMapFile(bool save, const QString &title, const QString &filter, bool *cancelled);
    // A file chosen in a dialog remembers its folder.
    void _rememberFolderOf(const QString &file);
    void _beginWait();
    void _endWait();

    ZrCFeatureManager *_deviceModule;
    ZrCFeatureManager *_remote;
    bool _swap;
    ZrCImageSets _sets;

private:
    void _showUploadState();

    bool _waiting = false;
    QPushButton *_uploadButton = nullptr;
    bool _mapUploadable = false;
};
