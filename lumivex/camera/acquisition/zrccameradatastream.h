#pragma once
// The image stream of one camera: owns the SDK stream handle (closed by the
// destructor) and the acquisition engine, runs the camera's acquisition commands for
// continuous and single-frame capture, relays the workers' signals and switches
// auto-save.

#include "acquisition/zrcacqbuffer.h"

#include <QObject>
#include <QString>

#include <atomic>

class QEventLoop;
class ZrCAcqEngine;

class ZrCCameraDataStream : public QObject
{
    Q_OBJECT

public:
    // `remoteDevice` is not owned; `stream` is owned and closed by the destructor.
    ZrCCameraDataStream(void *remoteDevice, void *stream, QObject *parent = nullptr);
    ~ZrCCameraDataStream() override;

    bool StartAcquisition(unsigned long long count);
    void StopAcquisition();
    // "AcquisitionStart", then a paused producer goes on; false when the camera refused.
    bool Continue();
    // One frame on a running stream, then the camera is stopped; false when none came
    // within 5 s (or while a dialog opened meanwhile held the wait longer), the frames
    // from before did not go back in time, the camera refused, or the stream was
    // destroyed meanwhile.
    bool Snap();
    bool IsAcquiring() const { return _acquiring; }
    // Frames flow: the camera was started by Continue and not stopped since by a snap
    // or the stop.
    bool IsStreaming() const { return _streaming; }
    int GetImagerWidth();
    int GetImagerHeight();

    ZrCAcqEngine *engine() const { return _engine; }
    void *stream() const { return _stream; }

public slots:
    void onEnableAutoSave(bool bEnable, int count);

signals:
    void imageReady(ZrCAcqBufferPtr buffer);
    void frameRateReady(QString frameRate);
    void dataRateReady(QString kbps);
    void imageLost(QString numImageLost);
    void acquisitionError(int error);
    void imageSaved();
    void autoSaveFailed(QString fileName, QString reason);
    void autoSaveEnded();
    // Consumer thread to the GUI thread (queued): a frame and its acquisition's number.
    void frameRelayed(ZrCAcqBufferPtr frame, quint64 generation, QPrivateSignal);

private:
    void _connectRelays(bool connectThem);
    // Consumer thread: queues the frame for the GUI thread with the acquisition's number.
    void _relayFrame(ZrCAcqBufferPtr frame);
    // GUI thread: re-emits a frame of the current acquisition.
    void _deliverFrame(ZrCAcqBufferPtr frame, quint64 generation);
    // GUI thread: the producer paused after an image; a snap waiting for it ends.
    void _onImageHeld(unsigned long long n);
    int _readInt(const char *name);

    bool _acquiring = false;
    bool _streaming = false;
    // Number of the current acquisition, counted up at every start: a frame relayed
    // by an earlier one is dropped instead of re-emitted.
    std::atomic<quint64> _generation{0};
    void *_remoteDevice;
    void *_stream;
    ZrCAcqEngine *_engine;
    QList<QMetaObject::Connection> _relays;
    // The snap under way (GUI thread): its loop, the last image held before it asked, and
    // whether its image came.
    QEventLoop *_snapLoop = nullptr;
    unsigned long long _snapAfterHeld = 0;
    bool _snapGotFrame = false;
};
