// Streams, events, device files and settings files: not implemented yet.
#include <Trelvik/Trelvik.h>

ZR_RESULT ZrDeviceGetStreamId(ZR_DEVICE_HANDLE /*device*/, uint32_t /*index*/, char* /*id*/, uint64_t* /*size*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrDeviceStreamOpen(ZR_DEVICE_HANDLE /*device*/, const char* /*streamId*/, ZR_STREAM_HANDLE* /*stream*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrDeviceSaveSettings(ZR_DEVICE_HANDLE /*device*/, const char* /*path*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrDeviceLoadSettings(ZR_DEVICE_HANDLE /*device*/, const char* /*path*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrDeviceLoadFile(ZR_MODULE_HANDLE /*module*/, const char* /*cameraFileName*/, const char* /*localPath*/, const char* /*selector*/, long long* /*progress*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrDeviceSaveFile(ZR_MODULE_HANDLE /*module*/, const char* /*localPath*/, const char* /*cameraFileName*/, const char* /*selector*/, long long* /*progress*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrDeviceDeleteFile(ZR_MODULE_HANDLE /*module*/, const char* /*cameraFileName*/, const char* /*selector*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrDeviceRegisterFileAccessCB(ZR_MODULE_HANDLE /*module*/, void* /*context*/, ZR_FILE_ACCESS_CB /*callback*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrDeviceUnRegisterFileAccessCB(ZR_MODULE_HANDLE /*module*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrStreamGetInfo(ZR_STREAM_HANDLE /*stream*/, ZR_STREAM_INFO* /*info*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrStreamClose(ZR_STREAM_HANDLE /*stream*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrStreamAllocAndAnnounceBuffer(ZR_STREAM_HANDLE /*stream*/, uint32_t /*size*/, void* /*userPointer*/, ZR_BUFFER_HANDLE* /*buffer*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrStreamRevokeBuffer(ZR_STREAM_HANDLE /*stream*/, ZR_BUFFER_HANDLE /*buffer*/, void** /*memory*/, void** /*userPointer*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrStreamQueueBuffer(ZR_STREAM_HANDLE /*stream*/, ZR_BUFFER_HANDLE /*buffer*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrStreamFlushQueue(ZR_STREAM_HANDLE /*stream*/, int32_t /*operation*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrStreamAcquisitionStart(ZR_STREAM_HANDLE /*stream*/, int32_t /*flags*/, uint64_t /*frameCount*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrStreamAcquisitionStop(ZR_STREAM_HANDLE /*stream*/, int32_t /*flags*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrStreamWaitForNewBuffer(ZR_STREAM_HANDLE /*stream*/, void** /*userPointer*/, ZR_BUFFER_HANDLE* /*buffer*/, uint32_t /*timeoutMs*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrStreamBufferGetInfo(ZR_STREAM_HANDLE /*stream*/, ZR_BUFFER_HANDLE /*buffer*/, _ZR_BUFFER_INFO* /*info*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrEventRegister(ZR_MODULE_HANDLE /*module*/, int32_t /*eventType*/, ZR_EVENT_HANDLE* /*event*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrEventUnRegister(ZR_MODULE_HANDLE /*module*/, int32_t /*eventType*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrEventWait(ZR_MODULE_HANDLE /*module*/, ZR_EVENT_HANDLE /*event*/, void* /*buffer*/, uint32_t* /*size*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrEventFlush(ZR_MODULE_HANDLE /*module*/, ZR_EVENT_HANDLE /*event*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}

ZR_RESULT ZrEventKill(ZR_MODULE_HANDLE /*module*/, ZR_EVENT_HANDLE /*event*/)
{
    return ZR_ERR_NOT_IMPLEMENTED;
}
