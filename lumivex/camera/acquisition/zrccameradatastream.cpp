#include "acquisition/zrccameradatastream.h"

#include "acquisition/zrcacqengine.h"
#include "acquisition/zrcacqthreadautosave.h"
#include "acquisition/zrcacqthreadconsumer.h"
#include "acquisition/zrcacqthreadproducer.h"
#include "zrcutil.h"

#include <Trelvik/Trelvik.h>

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QVariant>

ZrCCameraDataStream::ZrCCameraDataStream(void *remoteDevice, void *stream, QObject *parent)
    : QObject(parent), _remoteDevice(remoteDevice), _stream(stream),
      _engine(new ZrCAcqEngine(remoteDevice, stream))
{
    connect(_engine->producer(), &ZrCAcqThreadProducer::imageSaved, this,
            &ZrCCameraDataStream::imageSaved);
    connect(_engine->producer(), &ZrCAcqThreadProducer::autoSaveFailed, this,
            &ZrCCameraDataStream::autoSaveFailed);
    connect(_engine->producer(), &ZrCAcqThreadProducer::autoSaveEnded, this,
            &ZrCCameraDataStream::autoSaveEnded);
    // One lasting connection: a connection made and dropped for each snap may drop its
    // last reference on the producer's thread while this thread runs it.
    connect(_engine->producer(), &ZrCAcqThreadProducer::imageHeld, this,
            &ZrCCameraDataStream::_onImageHeld);
    // The frame's pointer and number travel as the queued call's arguments: a frame
    // queued before the stream is destroyed is dropped with it.
    connect(this, &ZrCCameraDataStream::frameRelayed, this, &ZrCCameraDataStream::_deliverFrame,
            Qt::QueuedConnection);
}

ZrCCameraDataStream::~ZrCCameraDataStream()
{
    if (_acquiring)
        StopAcquisition();
    delete _engine;
    ZrStreamClose(_stream);
}

void ZrCCameraDataStream::_connectRelays(bool connectThem)
{
    for (const QMetaObject::Connection &c : std::as_const(_relays))
        disconnect(c);
    _relays.clear();
    if (!connectThem)
        return;
    ZrCAcqThreadProducer *producer = _engine->producer();
    _relays << connect(_engine->consumer(), &ZrCAcqThreadConsumer::imageReady, this,
                       &ZrCCameraDataStream::_relayFrame, Qt::DirectConnection)
            << connect(producer, &ZrCAcqThreadProducer::frameRateReady, this,
                       &ZrCCameraDataStream::frameRateReady)
            << connect(producer, &ZrCAcqThreadProducer::imageLost, this,
                       &ZrCCameraDataStream::imageLost)
            << connect(producer, &ZrCAcqThreadProducer::acquisitionError, this,
                       &ZrCCameraDataStream::acquisitionError)
            << connect(producer, &ZrCAcqThreadProducer::dataRateReady, this,
                       &ZrCCameraDataStream::dataRateReady);
}

void ZrCCameraDataStream::_relayFrame(ZrCAcqBufferPtr frame)
{
    emit frameRelayed(frame, _generation, QPrivateSignal());
}

void ZrCCameraDataStream::_deliverFrame(ZrCAcqBufferPtr frame, quint64 generation)
{
    if (generation == _generation)
        emit imageReady(frame);
}

bool ZrCCameraDataStream::StartAcquisition(unsigned long long count)
{
    if (_acquiring)
        return false;
    // Before the threads start: every frame of this run carries the new number.
    ++_generation;
    _streaming = false;
    _connectRelays(true);
    if (!_engine->Start(count)) {
        _connectRelays(false);
        return false;
    }
    _acquiring = true;
    return true;
}

void ZrCCameraDataStream::StopAcquisition()
{
    if (!_acquiring)
        return;
    _engine->Stop();
    _connectRelays(false);
    _acquiring = false;
    _streaming = false;
}

bool ZrCCameraDataStream::Continue()
{
    if (!_engine->EnableRemoteAcquisition(true))
        return false;
    _engine->Continue();
    _streaming = true;
    return true;
}

bool ZrCCameraDataStream::Snap()
{
    if (_snapLoop)
        return false;
    QPointer<ZrCCameraDataStream> self(this);
    QPointer<ZrCAcqEngine> engine(_engine);
    QTimer timer;
    timer.setSingleShot(true);
    QEventLoop loop;
    // The result is whether the frame came: a dialog opened meanwhile runs its own loop,
    // which the timer's end does not leave, and the frame may still come while it is open.
    _snapGotFrame = false;
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A lost camera or a closed window may delete the stream inside the nested loop.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    connect(_engine, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Frames that waited from before go back first; only then is the camera started, so
    // that its next frame, the only one in SingleFrame mode, is the one taken. A producer
    // that does not give them back in time fails the snap: it would show an older frame.
    if (!_engine->ContinueForOneImage(&_snapAfterHeld))
        return false;
    timer.start(5000);
    if (!_engine->EnableRemoteAcquisition(true)) {
        _engine->Continue(); // drops the pause request: no frame follows
        return false;
    }
    _snapLoop = &loop;
    loop.exec();
    if (!self || !engine)
        return false;
    _snapLoop = nullptr;
    _engine->EnableRemoteAcquisition(false);
    _streaming = false;
    return _snapGotFrame;
}

void ZrCCameraDataStream::_onImageHeld(unsigned long long n)
{
    // An image held before the snap asked, its announcement still queued, is not its frame.
    if (!_snapLoop || n <= _snapAfterHeld)
        return;
    _snapGotFrame = true;
    _snapLoop->quit();
}

int ZrCCameraDataStream::_readInt(const char *name)
{
    QVariant value;
    if (!ZrCUtil::GetFeatureValue(_remoteDevice, name, value, false, false))
        return 0;
    return int(value.toLongLong());
}

int ZrCCameraDataStream::GetImagerWidth() { return _readInt("Width"); }

int ZrCCameraDataStream::GetImagerHeight() { return _readInt("Height"); }

void ZrCCameraDataStream::onEnableAutoSave(bool bEnable, int count)
{
    QString prefix;
    if (bEnable) {
        for (const char *name : {"DeviceModelName", "DeviceID"}) {
            QVariant value;
            ZrCUtil::GetFeatureValue(_remoteDevice, name, value, false, false);
            const QString text = value.toString();
            if (!text.isEmpty())
                prefix += ZrCAcqThreadAutoSave::SafeFileName(text) + QLatin1Char('_');
        }
    }
    _engine->producer()->EnableAutoSave(bEnable, count, prefix);
}
