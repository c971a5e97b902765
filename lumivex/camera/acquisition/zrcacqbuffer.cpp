/*
 * Implements the per-buffer record with its lock, and the manager that announces, queues, revokes
 * and relays one stream's buffers. A buffer's _info holds the image pointer, geometry and format.
 * Every accessor except the handle pair takes the recursive mutex, so a reader that already holds
 * the buffer through lock() can still call them. Display buffers own their arrays and are resized
 * by Reshape; stream buffers only point at SDK memory. The manager reuses buffers whose handle is
 * null, relays filled buffers through _output, and SetInUse queues the previously held buffer back
 * when it takes a new one.
 */
#include "acquisition/zrcacqbuffer.h"

#include "logtrace.h"
#include "zrcutil.h"

#include <cstring>
#include <new>

ZrCAcqBuffer::ZrCAcqBuffer(QObject *parent) : QObject(parent)
{
    // Zeroing leaves imageData and companionData null; a stream buffer never owns memory, so
    // _freeArrays leaves these pointers to the SDK.
    std::memset(&_info, 0, sizeof _info);
}

ZrCAcqBuffer::ZrCAcqBuffer(unsigned long width, unsigned long height, unsigned long long format,
                           QObject *parent)
    : QObject(parent)
{
    std::memset(&_info, 0, sizeof _info);
    // Set before Reshape because _freeArrays deletes only when the buffer owns its arrays.
    _ownsMemory = true;
    Reshape(width, height, format);
}

ZrCAcqBuffer::~ZrCAcqBuffer() { _freeArrays(); }

void ZrCAcqBuffer::_freeArrays()
{
    // Stream buffers point at SDK memory, which must not be deleted here.
    if (!_ownsMemory)
        return;
    delete[] static_cast<unsigned char *>(_info.imageData);
    delete[] static_cast<unsigned char *>(_info.companionData);
    _info.imageData = nullptr;
    _info.companionData = nullptr;
}

bool ZrCAcqBuffer::Fits(unsigned long long width, unsigned long long height,
                        unsigned long long format) const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _info.imageData && _info.width == width && _info.height == height
        && _info.pixelFormat == format;
}

void ZrCAcqBuffer::Reshape(unsigned long long width, unsigned long long height,
                           unsigned long long format)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _freeArrays();
    const unsigned long long size = ZrCUtil::CalculateBufferSize(width, height, format);
    const int bits = ZrCUtil::GetEffectivePixelSize(format);
    // For 12- or 16-bit effective pixels the companion holds two bytes per pixel, e.g. 640 x 480
    // gives 614400 bytes; any other format gets a companion as large as the image.
    _companionSize = (bits == 12 || bits == 16) ? width * height * 2 : size;
    _info.imageData = new (std::nothrow) unsigned char[size];
    _info.companionData = new (std::nothrow) unsigned char[_companionSize];
    // If either allocation fails, both arrays are freed and the record keeps the format but shows
    // width, height and size 0; Fits then stays false, so a later Reshape tries again.
    if (!_info.imageData || !_info.companionData) {
        _freeArrays();
        width = height = 0;
        _companionSize = 0;
    }
    _info.width = width;
    _info.height = height;
    _info.imageSize = _info.imageData ? size : 0;
    _info.pixelFormat = format;
}

unsigned long long ZrCAcqBuffer::CompanionSize() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _companionSize;
}

void ZrCAcqBuffer::SetHandle(void *handle) { _handle = handle; }

void *ZrCAcqBuffer::GetHandle() const { return _handle; }

void ZrCAcqBuffer::UpdateInfo(const _ZR_BUFFER_INFO &info)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _info = info;
    _info.pixelFormat = ZrCUtil::GetStandardPixelFormat(info.pixelFormat);
}

_ZR_BUFFER_INFO ZrCAcqBuffer::GetInfo() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _info;
}

_ZR_BUFFER_INFO ZrCAcqBuffer::GetCpyInfo() const
{
    // Zeroed before the lock; with no recorded image size the copy is returned all zero.
    _ZR_BUFFER_INFO copy;
    std::memset(&copy, 0, sizeof copy);
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (_info.imageSize != 0)
        ZrCUtil::BufferInfoDeepCopy(copy, _info);
    return copy;
}

void ZrCAcqBuffer::SetDisplayBuffer(ZrCAcqBuffer *display)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _display = display;
}

ZrCAcqBuffer *ZrCAcqBuffer::GetDisplayBuffer() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _display;
}

void ZrCAcqBuffer::ReleaseImage()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // Only the pointer is cleared; width, height and size keep the last frame's values.
    _info.imageData = nullptr;
}

ZrCAcqBufferManager::ZrCAcqBufferManager(void *stream, QObject *parent)
    : QObject(parent), _stream(stream)
{}

ZrCAcqBufferManager::~ZrCAcqBufferManager()
{
    RevokeAll();
    qDeleteAll(_buffers);
}

bool ZrCAcqBufferManager::Announce(int count, unsigned long size)
{
    // Each round takes a buffer with no handle and creates one only when none is free, so buffers
    // revoked cleanly are reused rather than new ones made.
    for (int i = 0; i < count; ++i) {
        // A buffer without handle is free: revoked, or refused in an earlier round.
        ZrCAcqBuffer *buffer = nullptr;
        for (ZrCAcqBuffer *candidate : std::as_const(_buffers))
            if (!candidate->GetHandle()) {
                buffer = candidate;
                break;
            }
        if (!buffer) {
            buffer = new ZrCAcqBuffer();
            _buffers.append(buffer);
        }
        ZR_BUFFER_HANDLE handle = nullptr;
        const ZR_RESULT code =
            ZrStreamAllocAndAnnounceBuffer(_stream, uint32_t(size), buffer, &handle);
        if (code == ZR_ERR_SUCCESS) {
            buffer->SetHandle(handle);
            _announced.append(buffer);
        } else {
            // A refused buffer keeps a null handle and is picked up first in a later round.
            logTrace(0x2, "%s Failed! ZrStreamAnnounceBuffer[%d]: %d", "Announce", i, int(code));
        }
    }
    // All or nothing: count 5 with 4 successes revokes those 4 and returns false.
    if (_announced.size() != count) {
        RevokeAll();
        return false;
    }
    return true;
}

void ZrCAcqBufferManager::RevokeAll()
{
    for (ZrCAcqBuffer *buffer : std::as_const(_announced)) {
        // Readers that still hold the frame find no image from now on.
        std::lock_guard<ZrCAcqBuffer> lock(*buffer);
        buffer->ReleaseImage();
        void *user = nullptr;
        const ZR_RESULT code = ZrStreamRevokeBuffer(_stream, buffer->GetHandle(), nullptr, &user);
        if (code != ZR_ERR_SUCCESS) {
            // The SDK may still hand it out: it keeps its handle and is never reused.
            logTrace(0x2, "%s Failed! ZrStreamRevokeBuffer:%d", "RevokeAll", int(code));
            continue;
        }
        buffer->SetHandle(nullptr);
    }
    // The held buffer is forgotten without being queued, so a later SetInUse does not send it
    // back.
    _inUse = nullptr;
    // Buffers whose revoke failed leave this list too but keep their handle, so Announce never
    // picks them.
    _announced.clear();
}

bool ZrCAcqBufferManager::QueueAll()
{
    for (ZrCAcqBuffer *buffer : std::as_const(_announced)) {
        const ZR_RESULT code = ZrStreamQueueBuffer(_stream, buffer->GetHandle());
        if (code != ZR_ERR_SUCCESS)
            logTrace(0x2, "%s Failed! ZrStreamQueueBuffer:%d", "QueueAll", int(code));
    }
    return true;
}

void ZrCAcqBufferManager::FlushAll()
{
    ZrStreamFlushQueue(_stream, ZR_FLUSH_INPUT_TO_OUTPUT);
    ZrStreamFlushQueue(_stream, ZR_FLUSH_OUTPUT_DISCARD);
}

bool ZrCAcqBufferManager::Queue(ZrCAcqBuffer *buffer)
{
    if (!buffer) {
        logTrace(0x2, "%s Failed! Invalid Paramater!", "Queue");
        return false;
    }
    // Under the buffer's lock: no reader holds it while the SDK takes it back.
    std::lock_guard<ZrCAcqBuffer> lock(*buffer);
    // Clearing the pointer before the SDK takes the buffer means a reader that locks it afterwards
    // finds imageData null and reads nothing.
    buffer->ReleaseImage();
    const ZR_RESULT code = ZrStreamQueueBuffer(_stream, buffer->GetHandle());
    if (code != ZR_ERR_SUCCESS) {
        logTrace(0x2, "%s Failed! ZrStreamQueueBuffer:%d", "Queue", int(code));
        return false;
    }
    return true;
}

void ZrCAcqBufferManager::SetInUse(ZrCAcqBuffer *buffer)
{
    if (!buffer) {
        logTrace(0x2, "%s Failed! Invalid Paramater!", "SetInUse");
        return;
    }
    // The previous frame goes back to the SDK before the new one is recorded, so SetInUse holds at
    // most one buffer; a failed Queue is only logged.
    if (_inUse)
        Queue(_inUse);
    _inUse = buffer;
}

bool ZrCAcqBufferManager::TryPush(ZrCAcqBuffer *buffer, int limit)
{
    return _output.tryPush(buffer, limit);
}

void ZrCAcqBufferManager::Push(ZrCAcqBuffer *buffer) { _output.push(buffer); }

ZrCAcqBuffer *ZrCAcqBufferManager::WaitAndPop() { return _output.waitAndPop(); }

void ZrCAcqBufferManager::ClearOutputBufferQueue() { _output.clear(); }
