// A camera's GenICam XML: served by the document camera as its camera's document, opened
// and walked through the C functions as the viewer walks it (every feature's record,
// description, value and entries, writes of its limits), then saved as a settings file.
// Every call answers a result code; none may crash, hang or throw.
#include "doccam/doccamhost.h"
#include "fuzzcheck.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Stops a walk of a document that holds more features than any camera.
constexpr uint32_t MaxFeatures = 20000;

void visit(ZR_MODULE_HANDLE module, ZR_FEATURE_HANDLE feature)
{
    ZR_FEATURE_INFO info{};
    if (ZrFeatureGetInfo(module, feature, &info) != ZR_ERR_SUCCESS)
        return;
    FUZZ_CHECK(info.name[sizeof info.name - 1] == 0
               && info.displayName[sizeof info.displayName - 1] == 0);
    char text[512];
    ZrFeatureGetDescription(module, feature, text, sizeof text);
    switch (info.interfaceType) {
    case ZR_FEATURE_INTEGER: {
        long long value = 0;
        if (ZrFeatureGetValueInt64(module, feature, &value, true, true) == ZR_ERR_SUCCESS)
            ZrFeatureSetValueInt64(module, feature, value, true);
        ZrFeatureSetValueInt64(module, feature, info.intMin, false);
        ZrFeatureSetValueInt64(module, feature, info.intMax, false);
        if (info.intMax > info.intMin)
            ZrFeatureSetValueInt64(module, feature, info.intMax - 1, false);
        break;
    }
    case ZR_FEATURE_FLOAT: {
        double value = 0;
        ZrFeatureGetValueFloat(module, feature, &value, true, true);
        if (std::isfinite(info.floatMin))
            ZrFeatureSetValueFloat(module, feature, info.floatMin, false);
        break;
    }
    case ZR_FEATURE_BOOLEAN: {
        bool value = false;
        if (ZrFeatureGetValueBool(module, feature, &value, true, true) == ZR_ERR_SUCCESS)
            ZrFeatureSetValueBool(module, feature, !value, false);
        break;
    }
    case ZR_FEATURE_STRING:
        if (ZrFeatureGetValueString(module, feature, text, sizeof text, true, true)
            == ZR_ERR_SUCCESS)
            ZrFeatureSetValueString(module, feature, text, false);
        break;
    case ZR_FEATURE_ENUMERATION: {
        ZrFeatureGetValueEnum(module, feature, text, sizeof text, true, true);
        long long value = 0;
        ZrFeatureGetValueInt64Enum(module, feature, &value, true, true);
        char entry[512];
        for (uint32_t i = 0; i < 1000; ++i) {
            if (ZrFeatureEnumSubFeatures(module, feature, i, entry, sizeof entry, &value)
                != ZR_ERR_SUCCESS)
                break;
            FUZZ_CHECK(std::memchr(entry, 0, sizeof entry));
            ZrFeatureSetValueEnum(module, feature, entry, false);
        }
        break;
    }
    case ZR_FEATURE_COMMAND:
        ZrFeatureCommandExecute(module, feature, 0, 0);
        break;
    default:
        break;
    }
}

// A settings file of this process, in a folder of its own.
const std::string &settingsPath()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/fuzz_xml.XXXXXX";
        const char *folder = mkdtemp(pattern);
        FUZZ_CHECK(folder);
        static std::string made = folder;
        std::atexit([] { rmdir(made.c_str()); });
        return made + "/settings.txt";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static DocCam *camera = new DocCam; // the producer stays loaded
    FUZZ_CHECK(camera->control);
    camera->call<void (*)()>("doccam_reset")();
    camera->serve(DOCCAM_CAMERA, std::string_view(reinterpret_cast<const char *>(data), size));
    if (camera->openCamera() == ZR_ERR_SUCCESS) {
        ZR_FEATURE_HANDLE feature = nullptr;
        for (uint32_t i = 0; i < MaxFeatures; ++i) {
            if (ZrFeatureGetByIndex(camera->remote, i, &feature) != ZR_ERR_SUCCESS)
                break;
            visit(camera->remote, feature);
        }
        if (ZrDeviceSaveSettings(camera->device, settingsPath().c_str()) == ZR_ERR_SUCCESS)
            ZrDeviceLoadSettings(camera->device, settingsPath().c_str());
        unlink(settingsPath().c_str());
    }
    camera->close();
    return 0;
}
