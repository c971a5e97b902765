// A simulated camera's register behaviour: the remote device's document and registers,
// what writes to them do, and the image settings they hold.
#include "camera.h"
#include "xmldoc.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

using namespace gentl;

namespace simcam {

namespace {

// Builds and runs the remote device of a simulated camera. The constructor assembles the device
// document, declares its registers in regs, serves the document, stores initial values, then binds
// read and write hooks and creates the user sets. Port accesses go to the tool features when they
// own the address, after handing them the current geometry. Other accesses go to regs, whose hooks
// compute live values on read and accept or refuse values on write.
GC_ERROR toGenTL(RegStatus status)
{
    switch (status) {
    case RegStatus::Ok:
        return GC_ERR_SUCCESS;
    case RegStatus::InvalidAddress:
        return GC_ERR_INVALID_ADDRESS;
    case RegStatus::AccessDenied:
        return GC_ERR_ACCESS_DENIED;
    case RegStatus::InvalidValue:
        return GC_ERR_INVALID_VALUE;
    }
    return GC_ERR_ERROR;
}

// Where a camera keeps what survives a power cycle: <config folder>/simcam/<TL>/<id>.
std::string cameraStateFolder(const std::string &tlType, const std::string &deviceId)
{
    // Returns an empty string when neither variable is set and non-empty, or when a folder can't
    // be created.
    std::string base;
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char *home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        return std::string();
    // A slash or dot becomes '_', so the id can't add levels or climb out of the folder: "cam/1"
    // becomes "cam_1".
    std::string id;
    for (char c : deviceId) // the id names a folder: nothing that leaves it
        id += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
    const std::string path = base + "/simcam/" + tlType + "/" + id;
    // The search starts at index 1 so a leading slash gives no empty prefix. For "/a/b" it makes
    // "/a", then the whole path through substr(0, npos). Folders that already exist are accepted.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) { // mkdir -p
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return std::string();
        if (slash == std::string::npos)
            return path;
    }
}

// Takes the enumeration FileSelector and its place in the category out of a document;
// its register stays, unreferenced, at slot 0.
void removeFileSelector(std::string &xml)
{
    replaceAll(xml, "<pFeature>FileSelector</pFeature>", "");
    const size_t begin = xml.find("<Enumeration Name=\"FileSelector\"");
    const std::string close = "</Enumeration>";
    // With no such element, begin is npos and so is end, and nothing is erased. Only the first
    // element is removed, up to the end of its closing tag.
    const size_t end = xml.find(close, begin);
    if (begin != std::string::npos && end != std::string::npos)
        xml.erase(begin, end + close.size() - begin);
}

} // namespace

// The constructor calls this only after declareRegisters has created these names.
void setIdentity(RegisterMap &regs, const DeviceConfig &c)
{
    regs.setString("DeviceID", c.id);
    regs.setString("DeviceVendorName", c.vendor);
    regs.setString("DeviceModelName", c.model);
    regs.setString("DeviceSerialNumber", c.serial);
    regs.setString("DeviceVersion", c.version);
    regs.setString("DeviceUserID", c.userName);
}

// regs gets a flag that is false only for U3V. Its bigEndian() goes to both the tool profile and
// buildDocument, so the two agree. The three slots are the ones fileOperation names UserData1,
// UserData2 and Firmware.
Camera::Camera(const DeviceConfig &cfg, const std::string &tlType)
    : config(cfg), regs(tlType != "U3V"), m_slots(3)
{
    ToolProfile profile = cfg.tools;
    profile.bigEndian = regs.bigEndian();
    profile.colour = cfg.colour;
    profile.sensorWidth = cfg.sensorWidth;
    profile.sensorHeight = cfg.sensorHeight;
    tools = std::make_shared<ToolFeatures>(profile);
    const std::string stateFolder = cameraStateFolder(tlType, cfg.id);
    tools->setStorageFolder(stateFolder);

    std::string xml = buildDocument(ModuleKind::Remote, tlType, regs.bigEndian(),
                                    cfg.fileAccess ? std::string() : "remote_fileaccess.xml");
    replaceAll(xml, "@FRAME_RATE_MAX@", std::to_string(cfg.frameRateMax));
    if (!cfg.fileSelector)
        removeFileSelector(xml);
    // Registers are declared before the tools add their features, so the tools' addresses stay out
    // of regs; read and write route those addresses to the tools instead.
    declareRegisters(xml, regs);
    xml = tools->addTo(xml);
    url = serveDocument(regs, "SimulatedCamera_" + tlType, xml, tlType != "GEV");

    // Values are stored after declaration, since the setters find registers by name, and before
    // bindBehaviour attaches the write checks.
    setIdentity(regs, cfg);
    regs.setString("DeviceManufacturerInfo", cfg.manufacturerInfo);
    regs.setInteger("SensorWidth", cfg.sensorWidth);
    regs.setInteger("SensorHeight", cfg.sensorHeight);
    regs.setInteger("WidthReg", cfg.sensorWidth);
    regs.setInteger("HeightReg", cfg.sensorHeight);
    regs.setInteger("PixelFormatReg", cfg.colour ? pfnc::BayerRG8 : pfnc::Mono8);
    regs.setInteger("PixelFormatColourAvailable", cfg.colour ? 1 : 0);
    regs.setInteger("AcquisitionModeReg", 2);
    // The rate is 30 capped at the configured maximum: a maximum of 20 gives 20, and a maximum of
    // 60 gives 30.
    regs.setReal("AcquisitionFrameRateReg", std::min(30.0, double(cfg.frameRateMax)));
    regs.setReal("ExposureTimeReg", 10000.0);
    regs.setReal("GainReg", 0.0);
    regs.setInteger("GevMACAddress", int64_t(cfg.mac));
    regs.setInteger("GevCurrentIPAddress", cfg.ip);
    regs.setInteger("GevCurrentSubnetMask", cfg.subnetMask);
    regs.setInteger("GevCurrentDefaultGateway", cfg.gateway);
    regs.setInteger("GevPersistentIPAddress", cfg.ip);
    regs.setInteger("GevPersistentSubnetMask", cfg.subnetMask);
    regs.setInteger("GevPersistentDefaultGateway", cfg.gateway);
    regs.setInteger("GevMCDA", 0xC0A80301);
    regs.setInteger("GevSCDA", 0xC0A80301);

    // 8 fits TestIntegerReg's range of 0 to 1000 in steps of 4, and 2^36 lies within
    // TestInteger64Reg's range of ±2^40.
    regs.setInteger("TestIntegerReg", 8);
    regs.setInteger("TestInteger64Reg", int64_t(1) << 36);
    regs.setReal("TestFloatReg", 1.5);
    regs.setReal("TestFloatFixedReg", 12.345);
    regs.setReal("TestFloatScientificReg", 0.00025);
    regs.setString("TestString", "Simulated");
    regs.setString("TestStringLong", std::string(600, 'L') + "END");
    regs.setInteger("TestEnumerationReg", 20);
    regs.setInteger("TestEnumOrphanReg", 99);
    // Reads of this register then fail with access denied. find returns null if the document lacks
    // the register.
    if (Register *r = regs.find("TestAccessDeniedReg"))
        r->readResult = GC_ERR_ACCESS_DENIED;

    bindBehaviour();
    bindFileAccess();
    userSets = std::make_unique<UserSets>(regs, *tools, stateFolder);
}

GC_ERROR Camera::read(uint64_t address, void *buffer, size_t *size)
{
    if (!tools->owns(address))
        return regs.read(address, buffer, size);
    // The tools get the current width, height and pixel format before each access, so features
    // derived from geometry match the image.
    const ImageSettings s = imageSettings();
    tools->setGeometry({s.width, s.height, s.pixelFormat});
    return toGenTL(tools->read(address, buffer, *size));
}

GC_ERROR Camera::write(uint64_t address, const void *buffer, size_t *size)
{
    if (!tools->owns(address))
        return regs.write(address, buffer, size);
    const ImageSettings s = imageSettings();
    tools->setGeometry({s.width, s.height, s.pixelFormat});
    return toGenTL(tools->write(address, buffer, *size));
}

std::string Camera::nameAt(uint64_t address) const
{
    return tools->owns(address) ? tools->nameAt(address) : regs.nameAt(address);
}

ImageSettings Camera::imageSettings() const
{
    ImageSettings s;
    s.width = uint32_t(regs.integer("WidthReg"));
    s.height = uint32_t(regs.integer("HeightReg"));
    s.offsetX = uint32_t(regs.integer("OffsetXReg"));
    s.offsetY = uint32_t(regs.integer("OffsetYReg"));
    s.pixelFormat = uint32_t(regs.integer("PixelFormatReg"));
    s.exposureTimeUs = regs.real("ExposureTimeReg");
    s.gainDb = regs.real("GainReg");
    return s;
}

uint64_t Camera::payloadSize() const
{
    ImageSettings s = imageSettings();
    return frameSize(s.width, s.height, s.pixelFormat);
}

void Camera::bindBehaviour()
{
    // The temperature counts seconds since binding. It reads 41.0 at t = 0 and swings by ±3 with a
    // period of about 31 s. It also drifts up by t/60, capped at 4 after 240 s, so it stays at or
    // below 48.
    const Clock::time_point born = Clock::now();
    regs.onRead("DeviceTemperatureReg", [this, born](Register &) {
        const double t = std::chrono::duration<double>(Clock::now() - born).count();
        regs.setReal("DeviceTemperatureReg",
                     41.0 + 3.0 * std::sin(t / 5.0) + std::min(t / 60.0, 4.0));
    });
    // Computed on every read, so it follows the latest width, height and pixel format.
    regs.onRead("PayloadSize", [this](Register &reg) { regs.encode(reg, int64_t(payloadSize())); });
    regs.onRead("PixelSizeReg", [this](Register &reg) {
        regs.encode(reg, pixelBits(uint32_t(regs.integer("PixelFormatReg"))));
    });

    // The image format refuses changes while the transport layer has locked it, and
    // values a real sensor would refuse.
    auto locked = [this] { return regs.integer("TLParamsLockedReg") != 0; };
    // Reads all four values back from regs, including the one being written. On a 640 × 480
    // sensor, width 640 at offset X 4 fails (644 > 640) and width 18 fails (18 % 4 = 2). Width 16
    // by height 4 at offset 0 passes.
    auto checkGeometry = [this, locked](Register &) -> GC_ERROR {
        if (locked())
            return GC_ERR_ACCESS_DENIED;
        const int64_t w = regs.integer("WidthReg"), h = regs.integer("HeightReg");
        const int64_t x = regs.integer("OffsetXReg"), y = regs.integer("OffsetYReg");
        if (w < 16 || h < 4 || w % 4 || h % 2 || x % 4 || y % 2 || x < 0 || y < 0
            || x + w > config.sensorWidth || y + h > config.sensorHeight)
            return GC_ERR_INVALID_VALUE;
        return GC_ERR_SUCCESS;
    };
    regs.onWrite("WidthReg", checkGeometry);
    regs.onWrite("HeightReg", checkGeometry);
    auto checkOffsets = [checkGeometry](Register &reg) -> GC_ERROR { return checkGeometry(reg); };
    // The lock is zeroed so checkGeometry can't refuse on it, then restored to its prior value
    // whatever the result.
    regs.onWrite("OffsetXReg", [this, checkOffsets](Register &reg) {
        // Offsets may move while acquiring; only the geometry must fit.
        const int64_t keep = regs.integer("TLParamsLockedReg");
        regs.setInteger("TLParamsLockedReg", 0);
        GC_ERROR err = checkOffsets(reg);
        regs.setInteger("TLParamsLockedReg", keep);
        return err;
    });
    regs.onWrite("OffsetYReg", [this, checkOffsets](Register &reg) {
        const int64_t keep = regs.integer("TLParamsLockedReg");
        regs.setInteger("TLParamsLockedReg", 0);
        GC_ERROR err = checkOffsets(reg);
        regs.setInteger("TLParamsLockedReg", keep);
        return err;
    });
    regs.onWrite("PixelFormatReg", [this, locked](Register &reg) -> GC_ERROR {
        if (locked())
            return GC_ERR_ACCESS_DENIED;
        const uint32_t pf = uint32_t(regs.decode(reg));
        if (pixelBits(pf) == 0)
            return GC_ERR_INVALID_VALUE;
        // RGB8, or any value whose low 16 bits are 8 or more, counts as colour and is refused on a
        // monochrome camera.
        const bool colourFormat = pf == pfnc::RGB8 || (pf & 0xFFFF) >= 8;
        if (colourFormat && !config.colour)
            return GC_ERR_INVALID_VALUE;
        return GC_ERR_SUCCESS;
    });
    regs.onWrite("TLParamsLockedReg", [this](Register &reg) -> GC_ERROR {
        return regs.decode(reg) == 0 || regs.decode(reg) == 1 ? GC_ERR_SUCCESS
                                                              : GC_ERR_INVALID_VALUE;
    });
    // The lock is tested first, so a locked device reports access denied even for a value other
    // than 0 or 2.
    regs.onWrite("AcquisitionModeReg", [this, locked](Register &reg) -> GC_ERROR {
        const int64_t v = regs.decode(reg);
        return locked()          ? GC_ERR_ACCESS_DENIED
            : (v == 0 || v == 2) ? GC_ERR_SUCCESS
                                 : GC_ERR_INVALID_VALUE;
    });
    // name is stored as a pointer and read again on each write, so it must outlive the hook; the
    // calls below pass literals. Bounds are inclusive.
    auto floatRange = [this](const char *name, double lo, double hi) {
        regs.onWrite(name, [this, name, lo, hi](Register &) -> GC_ERROR {
            const double v = regs.real(name);
            return v >= lo && v <= hi ? GC_ERR_SUCCESS : GC_ERR_INVALID_VALUE;
        });
    };
    floatRange("AcquisitionFrameRateReg", 1.0, double(config.frameRateMax));
    floatRange("ExposureTimeReg", 10.0, 1000000.0);
    floatRange("GainReg", 0.0, 24.0);

    // Only a 1 runs the action. Any written value is then replaced by 0, so the register reads
    // back 0 at once and another 1 runs the action again.
    auto command = [this](const char *name, std::function<void()> action) {
        regs.onWrite(name, [this, name, action](Register &reg) -> GC_ERROR {
            if (regs.decode(reg) == 1)
                action();
            regs.encode(reg, 0); // done at once
            return GC_ERR_SUCCESS;
        });
    };
    // Counted on every start, even while already acquiring.
    command("AcquisitionStartReg", [this] {
        acquiring = true;
        ++acquisitionStarts;
        if (wakeStream)
            wakeStream();
    });
    command("AcquisitionStopReg", [this] {
        acquiring = false;
        if (wakeStream)
            wakeStream();
    });
    command("DeviceResetReg", [this] {
        if (resetRequested)
            resetRequested();
    });
    command("TestCommandReg", [] {});

    // Commands that take time: the register reads as the command value until done.
    auto slowCommand = [this](const char *name, std::chrono::milliseconds duration) {
        // A write of 1 records a deadline; other values leave it as it is. The read hook
        // overwrites the stored value with 1 until the deadline and 0 after it, so
        // TestCommandSlowReg reads 1 for 500 ms after a write of 1.
        regs.onWrite(name, [this, name, duration](Register &reg) -> GC_ERROR {
            if (regs.decode(reg) == 1)
                m_commandDone[name] = Clock::now() + duration;
            return GC_ERR_SUCCESS;
        });
        regs.onRead(name, [this, name](Register &reg) {
            auto it = m_commandDone.find(name);
            regs.encode(reg, it != m_commandDone.end() && Clock::now() < it->second ? 1 : 0);
        });
    };
    slowCommand("TestCommandSlowReg", std::chrono::milliseconds(500));
    slowCommand("TestCommandVerySlowReg", std::chrono::milliseconds(2500));

    // The step counts from lo: for TestIntegerReg 12 passes and 13 fails, since 13 % 4 is 1.
    auto intRange = [this](const char *name, int64_t lo, int64_t hi, int64_t inc) {
        regs.onWrite(name, [this, name, lo, hi, inc](Register &) -> GC_ERROR {
            const int64_t v = regs.integer(name);
            return v >= lo && v <= hi && (v - lo) % inc == 0 ? GC_ERR_SUCCESS
                                                             : GC_ERR_INVALID_VALUE;
        });
    };
    intRange("TestIntegerReg", 0, 1000, 4);
    intRange("TestInteger64Reg", -(int64_t(1) << 40), int64_t(1) << 40, 1);
    regs.onWrite("TestLockedReg", [](Register &) { return GC_ERR_ACCESS_DENIED; });
    regs.onWrite("TestEnumerationReg", [this](Register &reg) -> GC_ERROR {
        const int64_t v = regs.decode(reg);
        return v == 10 || v == 20 || v == 30 ? GC_ERR_SUCCESS : GC_ERR_INVALID_VALUE;
    });
}

} // namespace simcam
