// The calling convention of every GenTL entry point and pointer type, checked by the
// compiler: stdcall on 32-bit x86, the default elsewhere. Built with the project for the
// host, and compiled for i686 alone (clang, freestanding) by the test gentl_calltype_i686.

#include <gentl.h>

namespace {

// Matches only a plain function-pointer type with the default calling convention. Any other type
// falls to this primary template and gives false.
template <class T>
struct DefaultCall {
    static constexpr bool value = false;
};
template <class R, class... A>
struct DefaultCall<R (*)(A...)> {
    static constexpr bool value = true;
};

#if defined(__i386__)
template <class T>
struct Stdcall {
    static constexpr bool value = false;
};
// Matches a pointer that carries the stdcall attribute. On i386 the check needs this to match and
// DefaultCall not to, so a typedef declared without the convention fails to compile.
template <class R, class... A>
struct Stdcall<R(__attribute__((stdcall)) *)(A...)> {
    static constexpr bool value = true;
};
#define CHECK(name)                                                                                \
    static_assert(Stdcall<gentl::P##name>::value && !DefaultCall<gentl::P##name>::value,           \
                  #name " is not stdcall")
#else
// Off 32-bit x86, every pointer type must be a plain function pointer.
#define CHECK(name)                                                                                \
    static_assert(DefaultCall<gentl::P##name>::value, #name " has a calling convention")
#endif

// One check per pointer typedef, named by pasting P before the entry point: CHECK(GCGetInfo) tests
// gentl::PGCGetInfo. An entry point with no line here is not checked.
CHECK(GCGetInfo);
CHECK(GCGetLastError);
CHECK(GCInitLib);
CHECK(GCCloseLib);
CHECK(GCReadPort);
CHECK(GCWritePort);
CHECK(GCReadPortStacked);
CHECK(GCWritePortStacked);
CHECK(GCGetPortURL);
CHECK(GCGetPortInfo);
CHECK(GCGetNumPortURLs);
CHECK(GCGetPortURLInfo);
CHECK(GCRegisterEvent);
CHECK(GCUnregisterEvent);
CHECK(EventGetData);
CHECK(EventGetDataInfo);
CHECK(EventGetInfo);
CHECK(EventFlush);
CHECK(EventKill);
CHECK(TLOpen);
CHECK(TLClose);
CHECK(TLGetInfo);
CHECK(TLGetNumInterfaces);
CHECK(TLGetInterfaceID);
CHECK(TLGetInterfaceInfo);
CHECK(TLOpenInterface);
CHECK(TLUpdateInterfaceList);
CHECK(IFClose);
CHECK(IFGetInfo);
CHECK(IFGetNumDevices);
CHECK(IFGetDeviceID);
CHECK(IFUpdateDeviceList);
CHECK(IFGetDeviceInfo);
CHECK(IFOpenDevice);
CHECK(IFGetParentTL);
CHECK(DevGetPort);
CHECK(DevGetNumDataStreams);
CHECK(DevGetDataStreamID);
CHECK(DevOpenDataStream);
CHECK(DevGetInfo);
CHECK(DevClose);
CHECK(DevGetParentIF);
CHECK(DSAnnounceBuffer);
CHECK(DSAllocAndAnnounceBuffer);
CHECK(DSFlushQueue);
CHECK(DSStartAcquisition);
CHECK(DSStopAcquisition);
CHECK(DSGetInfo);
CHECK(DSGetBufferID);
CHECK(DSClose);
CHECK(DSRevokeBuffer);
CHECK(DSQueueBuffer);
CHECK(DSGetBufferInfo);
CHECK(DSGetBufferChunkData);
CHECK(DSGetParentDev);
CHECK(DSGetNumBufferParts);
CHECK(DSGetBufferPartInfo);

} // namespace
