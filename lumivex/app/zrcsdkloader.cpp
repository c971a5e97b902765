/*
 * Loads and closes the camera SDK through a single process-wide loader. load builds four folders
 * with initArguments, passes them as UTF-8 to the init function and shows failureMessage for any
 * nonzero result. unload waits a bounded time for camera file transfers and then calls the close
 * function. m_loaded guards both calls, so a second load, or an unload without a successful load,
 * makes no SDK call.
 */
#include "zrcsdkloader.h"

#include "fileaccess/zrcfileaccess.h"
#include "logtrace.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {

// Both pointers start at the real SDK entries; the setters install a test function in their place,
// and null restores the real one.
ZrCSDKLoader::InitFunction g_initFunction = &ZrLibInit;
ZrCSDKLoader::CloseFunction g_closeFunction = &ZrLibClose;

// A cancelled transfer ends after its block; a block's camera operations time out
// after 10 s each.
constexpr int TransferEndMs = 30000;

QString folderFromEnvironment(const char *variable, const QString &fallback)
{
    return qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable) : fallback;
}

} // namespace

ZrCSDKLoader &ZrCSDKLoader::getInstance()
{
    // A function-local static is built on the first call and shared by every later one.
    static ZrCSDKLoader loader;
    return loader;
}

ZrCSDKLoader::InitArguments ZrCSDKLoader::initArguments(const QString &producerSearchPath)
{
    const QString appDir = QCoreApplication::applicationDirPath();
    // With none of the variables set and the application in /opt/app, the folders are
    // /opt/app/GeniCam, /opt/app/cache and /opt/app/CLProtocol.
    return {producerSearchPath,
            folderFromEnvironment("KORVANE_GENICAM_ROOT", appDir + QStringLiteral("/GeniCam")),
            folderFromEnvironment("KORVANE_GENICAM_CACHE", appDir + QStringLiteral("/cache")),
            folderFromEnvironment("KORVANE_GENICAM_CLPROTOCOL",
                                  appDir + QStringLiteral("/CLProtocol"))};
}

QString ZrCSDKLoader::failureMessage(ZR_RESULT result)
{
    // Three known result codes get their own text; every other nonzero code gets the generic one.
    switch (result) {
    case -2009:
        return QStringLiteral("Invalid Genicam cache dir !   ");
    case -1004:
        return QStringLiteral("Failed to load SDK: Resource in use !    ");
    case -2008:
        return QStringLiteral("Failed to load Genicam !   ");
    default:
        return QStringLiteral("Failed to load SDK !     ");
    }
}

ZrCSDKLoader::InitFunction ZrCSDKLoader::setInitFunction(InitFunction function)
{
    const InitFunction previous = g_initFunction;
    // The previous function is returned so a test can put it back afterwards.
    g_initFunction = function ? function : &ZrLibInit;
    return previous;
}

ZrCSDKLoader::CloseFunction ZrCSDKLoader::setCloseFunction(CloseFunction function)
{
    const CloseFunction previous = g_closeFunction;
    g_closeFunction = function ? function : &ZrLibClose;
    return previous;
}

bool ZrCSDKLoader::load(const QString &producerSearchPath)
{
    if (m_loaded)
        return false;
    const InitArguments arguments = initArguments(producerSearchPath);
    // Each toUtf8 temporary lives until the end of the full expression, so all four pointers stay
    // valid for the whole call.
    const ZR_RESULT result = g_initFunction(
        arguments.producerPath.toUtf8().constData(), arguments.genicamRoot.toUtf8().constData(),
        arguments.genicamCache.toUtf8().constData(), arguments.clProtocol.toUtf8().constData());
    // Only 0 counts as success; any other result leaves the loader unloaded.
    if (result == 0) {
        m_loaded = true;
        return true;
    }
    QMessageBox::information(nullptr, QString(), failureMessage(result), QMessageBox::Ok);
    m_loaded = false;
    return false;
}

void ZrCSDKLoader::unload()
{
    if (!m_loaded)
        return;
    // A file transfer whose dialog has gone still runs its last block on the camera.
    if (!ZrCFileAccess::waitForTransfers(TransferEndMs))
        logTrace(0x2, "%s Failed! a file transfer still runs after %d ms", "unload",
                 TransferEndMs);
    // The SDK is closed even when the wait timed out, and only the log records that.
    g_closeFunction();
    m_loaded = false;
}
