#pragma once
// Initialises the camera SDK once per process with the producer search path and the
// three GenICam folders, and closes it again.

#include <Trelvik/Trelvik.h>

#include <QString>

class ZrCSDKLoader
{
public:
    static ZrCSDKLoader &getInstance();

    // True when this call initialised the SDK. Already loaded: false, no SDK call and
    // no message. A failure shows its message in an information box.
    bool load(const QString &producerSearchPath);
    // Closes the SDK when this loader initialised it, once the camera file transfers
    // have ended (waiting a bounded time).
    void unload();
    bool isLoaded() const { return m_loaded; }

    // What load hands to ZrLibInit: the search path, then the GenICam root, cache and
    // Camera Link protocol folders from KORVANE_GENICAM_ROOT, KORVANE_GENICAM_CACHE and
    // KORVANE_GENICAM_CLPROTOCOL (set but empty counts as set), else beside the
    // application.
    struct InitArguments {
        QString producerPath;
        QString genicamRoot;
        QString genicamCache;
        QString clProtocol;
    };
    static InitArguments initArguments(const QString &producerSearchPath);
    static QString failureMessage(ZR_RESULT result);

    // The loader's one call of ZrLibInit; tests put another in its place to reach the
    // failures a real SDK gives only on a broken installation. Returns the previous one.
    using InitFunction = ZR_RESULT (*)(const char *, const char *, const char *, const char *);
    static InitFunction setInitFunction(InitFunction function);
    // Its one call of ZrLibClose, likewise: a test sees what still runs as the SDK closes.
    using CloseFunction = ZR_RESULT (*)();
    static CloseFunction setCloseFunction(CloseFunction function);

private:
    ZrCSDKLoader() = default;

    bool m_loaded = false;
};
