// Leaks the state of a simulated producer on purpose: opens a camera, then unloads the
// producer file without GCCloseLib, so the producer keeps its state and every frame of
// the leaked allocations lies in an unloaded file. Under the address sanitizer the leak
// report must come out within the test's time (the sanitizer looks up the files of
// unknown frames one by one).
#include "simcamtest.h"

#include <QFile>

#include <dlfcn.h>

#include <cstdio>

using namespace gentl;

namespace {

template <typename F>
bool bind(void *library, F &fn, const char *name)
{
    fn = reinterpret_cast<F>(dlsym(library, name));
    if (!fn)
        std::fprintf(stderr, "missing %s\n", name);
    return fn != nullptr;
}

} // namespace

int main()
{
    // Linked like the producers' tests, so that as many files are loaded as there.
    const QByteArray path = QFile::encodeName(SimcamTest::Producer::builtPath(QStringLiteral("GEV")));
    void *library = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    Api api;
    if (!bind(library, api.GCInitLib, "GCInitLib") || !bind(library, api.TLOpen, "TLOpen")
        || !bind(library, api.TLUpdateInterfaceList, "TLUpdateInterfaceList")
        || !bind(library, api.TLGetInterfaceID, "TLGetInterfaceID")
        || !bind(library, api.TLOpenInterface, "TLOpenInterface")
        || !bind(library, api.IFUpdateDeviceList, "IFUpdateDeviceList")
        || !bind(library, api.IFGetDeviceID, "IFGetDeviceID")
        || !bind(library, api.IFOpenDevice, "IFOpenDevice"))
        return 2;

    TL_HANDLE tl = nullptr;
    IF_HANDLE iface = nullptr;
    DEV_HANDLE device = nullptr;
    char id[256];
    size_t size = sizeof id;
    if (api.GCInitLib() != GC_ERR_SUCCESS || api.TLOpen(&tl) != GC_ERR_SUCCESS
        || api.TLUpdateInterfaceList(tl, nullptr, 1000) != GC_ERR_SUCCESS
        || api.TLGetInterfaceID(tl, 0, id, &size) != GC_ERR_SUCCESS
        || api.TLOpenInterface(tl, id, &iface) != GC_ERR_SUCCESS
        || api.IFUpdateDeviceList(iface, nullptr, 1000) != GC_ERR_SUCCESS
        || (size = sizeof id, api.IFGetDeviceID(iface, 0, id, &size)) != GC_ERR_SUCCESS
        || api.IFOpenDevice(iface, id, DEVICE_ACCESS_CONTROL, &device) != GC_ERR_SUCCESS) {
        std::fprintf(stderr, "could not open a camera\n");
        return 2;
    }
    dlclose(library);
    std::puts("producer unloaded with its camera open");
    return 0;
}
