#include "world.h"
#include "stream.h"
#include "xmldoc.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace gentl;

namespace simcam {

extern const char *const kTlType; // per producer file

// ---------------------------------------------------------------------------
// Configuration

Config defaultConfig(const std::string &tlType)
{
    Config c;
    auto camera = [&](const std::string &iface, const std::string &id, const std::string &model,
                      const std::string &serial, bool colour) {
        DeviceConfig d;
        d.id = id;
        d.interfaceId = iface;
        d.model = model;
        d.serial = serial;
        d.colour = colour;
        d.manufacturerInfo = "Simulated camera";
        return d;
    };
    if (tlType == "GEV") {
        c.interfaces.push_back({"SIM-GEV-IF0", "GigE Vision interface 0 (192.168.3.1)", 0xC0A80301, 0xFFFFFF00u, 0,
                                0x001B2CFF0001ull});
        DeviceConfig a = camera("SIM-GEV-IF0", "SIM-GEV-0001", "Simulated GigE Mono", "G0001", false);
        a.ip = 0xC0A8030B;
        a.gateway = 0xC0A80301;
        a.mac = 0x001B2C000001ull;
        a.tools.shadingRevision = 4; // per-pixel non-uniformity correction
        DeviceConfig b = camera("SIM-GEV-IF0", "SIM-GEV-0002", "Simulated GigE Colour", "G0002", true);
        b.tools.shadingRevision = 5; // cells on a shifted grid
        b.tools.strobeCount = 6;
        b.tools.shuffledEntryValues = true;
        b.ip = 0xC0A8030C;
        b.gateway = 0xC0A80301;
        b.mac = 0x001B2C000002ull;
        c.devices = {a, b};

        // A second network with the cameras a viewer must cope with.
        c.interfaces.push_back({"SIM-GEV-IF1", "GigE Vision interface 1 (192.168.4.1)", 0xC0A80401, 0xFFFFFF00u, 0,
                                0x001B2CFF0002ull});
        auto onSecond = [&](const std::string &id, const std::string &model, const std::string &serial,
                            uint32_t host) {
            DeviceConfig d = camera("SIM-GEV-IF1", id, model, serial, false);
            d.ip = 0xC0A80400 | host;
            d.gateway = 0xC0A80401;
            d.mac = 0x001B2C000000ull | host;
            return d;
        };
        DeviceConfig readOnly = onSecond("SIM-GEV-0003", "Simulated GigE Mono (read-only)", "G0003", 13);
        readOnly.accessStatus = DEVICE_ACCESS_STATUS_READONLY; // controlled by another host
        DeviceConfig unnamed = onSecond("SIM-GEV-0004", "", "G0004", 14);
        DeviceConfig unopenable = onSecond("SIM-GEV-0005", "Simulated GigE Mono (open fails)", "G0005", 15);
        unopenable.openFails = true;
        c.devices.insert(c.devices.end(), {readOnly, unnamed, unopenable});
    } else if (tlType == "U3V") {
        c.interfaces.push_back({"SIM-U3V-IF0", "USB3 Vision host controller 0"});
        DeviceConfig u = camera("SIM-U3V-IF0", "SIM-U3V-0001", "Simulated USB3 Mono", "U0001", false);
        u.tools.defectRevision = 4;
        u.tools.strobeCount = 0;
        DeviceConfig large = camera("SIM-U3V-IF0", "SIM-U3V-0002", "Simulated USB3 Mono 1280x1024 defect rev.4",
                                    "U0002", false);
        large.sensorWidth = 1280;
        large.sensorHeight = 1024;
        large.tools.defectRevision = 4;
        // The defect-map edge cases of the correction assistant.
        DeviceConfig smallMap = camera("SIM-U3V-IF0", "SIM-U3V-0003", "Simulated USB3 Mono defect map max 3",
                                       "U0003", false);
        smallMap.tools.defectMapMax = 3;
        DeviceConfig noMax = camera("SIM-U3V-IF0", "SIM-U3V-0004", "Simulated USB3 Mono defect map max unreadable",
                                    "U0004", false);
        noMax.tools.defectMaxUnreadable = true;
        DeviceConfig noClear = camera("SIM-U3V-IF0", "SIM-U3V-0005", "Simulated USB3 Mono defect map clear fails",
                                      "U0005", false);
        noClear.tools.defectClearFails = true;
        c.devices = {u, large, smallMap, noMax, noClear};
    } else {
        c.interfaces.push_back({"SIM-CL-PORT0", "Camera Link port 0"});
        c.interfaces.push_back({"SIM-CL-PORT1", "Camera Link port 1"});
        DeviceConfig cl = camera("SIM-CL-PORT0", "SIM-CL-0001", "Simulated Camera Link Mono", "C0001", false);
        cl.tools.defectRevision = 2;       // the defect map only through its registers
        cl.tools.shadingMapBuffer = false; // the shading memory only through its address
        // Firmware the viewer refuses to open.
        DeviceConfig old = camera("SIM-CL-PORT1", "SIM-CL-0002", "Simulated Camera Link Mono (firmware 1.0.0)",
                                  "C0002", false);
        old.version = "1.0.0";
        c.devices = {cl, old};
    }
    return c;
}

namespace {

std::string trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r");
    size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool parseIp(const std::string &text, uint32_t &out)
{
    unsigned a, b, c, d;
    char tail;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 || c > 255
        || d > 255)
        return false;
    out = (a << 24) | (b << 16) | (c << 8) | d;
    return true;
}

bool parseMac(const std::string &text, uint64_t &out)
{
    unsigned v[6];
    char tail;
    if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &tail) != 6)
        return false;
    out = 0;
    for (unsigned part : v) {
        if (part > 255)
            return false;
        out = (out << 8) | part;
    }
    return true;
}

} // namespace

bool parseConfig(const std::string &text, const std::string &tlType, Config &config, std::string &error)
{
    (void)tlType;
    Config c;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    InterfaceConfig *iface = nullptr;
    DeviceConfig *dev = nullptr;
    auto fail = [&](const std::string &what) {
        error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                return fail("unterminated section");
            std::string section = trim(line.substr(1, line.size() - 2));
            size_t space = section.find(' ');
            std::string kind = section.substr(0, space);
            std::string id = space == std::string::npos ? std::string() : trim(section.substr(space));
            if (id.empty())
                return fail("section without an id");
            iface = nullptr;
            dev = nullptr;
            if (kind == "interface") {
                c.interfaces.push_back({id, id, 0, 0xFFFFFF00u, 0, 0});
                iface = &c.interfaces.back();
            } else if (kind == "camera") {
                c.devices.emplace_back();
                dev = &c.devices.back();
                dev->id = id;
                dev->serial = id;
                dev->model = "Simulated Camera";
                dev->manufacturerInfo = "Simulated camera";
            } else {
                return fail("unknown section '" + kind + "'");
            }
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            return fail("expected key = value");
        std::string key = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        if (iface) {
            if (key == "name") {
                iface->displayName = value;
            } else if (key == "ip" || key == "mask" || key == "gateway") {
                uint32_t v;
                if (!parseIp(value, v))
                    return fail("bad IPv4 address '" + value + "'");
                (key == "ip" ? iface->ip : key == "mask" ? iface->subnetMask : iface->gateway) = v;
            } else if (key == "mac") {
                if (!parseMac(value, iface->mac))
                    return fail("bad MAC address '" + value + "'");
            } else {
                return fail("unknown interface key '" + key + "'");
            }
        } else if (dev) {
            if (key == "interface") dev->interfaceId = value;
            else if (key == "model") dev->model = value;
            else if (key == "serial") dev->serial = value;
            else if (key == "vendor") dev->vendor = value;
            else if (key == "version") dev->version = value;
            else if (key == "info") dev->manufacturerInfo = value;
            else if (key == "user") dev->userName = value;
            else if (key == "colour") dev->colour = value == "yes" || value == "true" || value == "1";
            else if (key == "open") {
                if (value != "fails" && value != "works")
                    return fail("open must be 'works' or 'fails'");
                dev->openFails = value == "fails";
            }
            else if (key == "access") {
                static const std::map<std::string, int32_t> modes = {
                    {"readwrite", DEVICE_ACCESS_STATUS_READWRITE}, {"readonly", DEVICE_ACCESS_STATUS_READONLY},
                    {"noaccess", DEVICE_ACCESS_STATUS_NOACCESS}, {"busy", DEVICE_ACCESS_STATUS_BUSY}};
                auto it = modes.find(value);
                if (it == modes.end())
                    return fail("unknown access '" + value + "'");
                dev->accessStatus = it->second;
            } else if (key == "sensor") {
                unsigned w, h;
                char tail;
                if (std::sscanf(value.c_str(), "%ux%u%c", &w, &h, &tail) != 2 || w < 16 || h < 4 || w > 16384
                    || h > 16384)
                    return fail("sensor must be WIDTHxHEIGHT");
                dev->sensorWidth = w & ~3u;
                dev->sensorHeight = h & ~1u;
            } else if (key == "frame-rate-max") {
                unsigned hz;
                char tail;
                if (std::sscanf(value.c_str(), "%u%c", &hz, &tail) != 1 || hz < 1 || hz > 100000)
                    return fail("frame-rate-max must be a whole number of Hz from 1 to 100000");
                dev->frameRateMax = hz;
            } else if (key == "ip" || key == "mask" || key == "gateway") {
                uint32_t v;
                if (!parseIp(value, v))
                    return fail("bad IPv4 address '" + value + "'");
                (key == "ip" ? dev->ip : key == "mask" ? dev->subnetMask : dev->gateway) = v;
            } else if (key == "mac") {
                if (!parseMac(value, dev->mac))
                    return fail("bad MAC address '" + value + "'");
            } else if (const ToolProfile::Setting r = dev->tools.set(key, value); r != ToolProfile::Setting::Unknown) {
                if (r == ToolProfile::Setting::Invalid)
                    return fail("bad value '" + value + "' for '" + key + "'");
            } else {
                return fail("unknown camera key '" + key + "'");
            }
        } else {
            return fail("key outside a section");
        }
    }
    for (const DeviceConfig &d : c.devices) {
        bool known = std::any_of(c.interfaces.begin(), c.interfaces.end(),
                                 [&](const InterfaceConfig &i) { return i.id == d.interfaceId; });
        if (!known) {
            error = "camera " + d.id + " names no configured interface";
            return false;
        }
    }
    if (c.interfaces.empty()) {
        error = "no interface";
        return false;
    }
    config = std::move(c);
    return true;
}

// ---------------------------------------------------------------------------
// Camera

namespace {

GC_ERROR toGenTL(RegStatus status)
{
    switch (status) {
    case RegStatus::Ok: return GC_ERR_SUCCESS;
    case RegStatus::InvalidAddress: return GC_ERR_INVALID_ADDRESS;
    case RegStatus::AccessDenied: return GC_ERR_ACCESS_DENIED;
    case RegStatus::InvalidValue: return GC_ERR_INVALID_VALUE;
    }
    return GC_ERR_ERROR;
}

// Where a camera keeps what survives a power cycle: <config folder>/simcam/<TL>/<id>.
std::string cameraStateFolder(const std::string &tlType, const std::string &deviceId)
{
    std::string base;
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char *home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        return std::string();
    std::string id;
    for (char c : deviceId) // the id names a folder: nothing that leaves it
        id += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
    const std::string path = base + "/simcam/" + tlType + "/" + id;
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) { // mkdir -p
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return std::string();
        if (slash == std::string::npos)
            return path;
    }
}

} // namespace

void setIdentity(RegisterMap &regs, const DeviceConfig &c)
{
    regs.setString("DeviceID", c.id);
    regs.setString("DeviceVendorName", c.vendor);
    regs.setString("DeviceModelName", c.model);
    regs.setString("DeviceSerialNumber", c.serial);
    regs.setString("DeviceVersion", c.version);
    regs.setString("DeviceUserID", c.userName);
}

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

    std::string xml = buildDocument(ModuleKind::Remote, tlType, regs.bigEndian());
    replaceAll(xml, "@FRAME_RATE_MAX@", std::to_string(cfg.frameRateMax));
    declareRegisters(xml, regs);
    xml = tools->addTo(xml);
    url = serveDocument(regs, "SimulatedCamera_" + tlType, xml, tlType != "GEV");

    setIdentity(regs, cfg);
    regs.setString("DeviceManufacturerInfo", cfg.manufacturerInfo);
    regs.setInteger("SensorWidth", cfg.sensorWidth);
    regs.setInteger("SensorHeight", cfg.sensorHeight);
    regs.setInteger("WidthReg", cfg.sensorWidth);
    regs.setInteger("HeightReg", cfg.sensorHeight);
    regs.setInteger("PixelFormatReg", cfg.colour ? pfnc::BayerRG8 : pfnc::Mono8);
    regs.setInteger("PixelFormatColourAvailable", cfg.colour ? 1 : 0);
    regs.setInteger("AcquisitionModeReg", 2);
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

    regs.setInteger("TestIntegerReg", 8);
    regs.setInteger("TestInteger64Reg", int64_t(1) << 36);
    regs.setReal("TestFloatReg", 1.5);
    regs.setReal("TestFloatFixedReg", 12.345);
    regs.setReal("TestFloatScientificReg", 0.00025);
    regs.setString("TestString", "Simulated");
    regs.setString("TestStringLong", std::string(600, 'L') + "END");
    regs.setInteger("TestEnumerationReg", 20);
    regs.setInteger("TestEnumOrphanReg", 99);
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
    const Clock::time_point born = Clock::now();
    regs.onRead("DeviceTemperatureReg", [this, born](Register &) {
        const double t = std::chrono::duration<double>(Clock::now() - born).count();
        regs.setReal("DeviceTemperatureReg", 41.0 + 3.0 * std::sin(t / 5.0) + std::min(t / 60.0, 4.0));
    });
    regs.onRead("PayloadSize", [this](Register &reg) { regs.encode(reg, int64_t(payloadSize())); });
    regs.onRead("PixelSizeReg", [this](Register &reg) {
        regs.encode(reg, pixelBits(uint32_t(regs.integer("PixelFormatReg"))));
    });

    // The image format refuses changes while the transport layer has locked it, and
    // values a real sensor would refuse.
    auto locked = [this] { return regs.integer("TLParamsLockedReg") != 0; };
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
        const bool colourFormat = pf == pfnc::RGB8 || (pf & 0xFFFF) >= 8;
        if (colourFormat && !config.colour)
            return GC_ERR_INVALID_VALUE;
        return GC_ERR_SUCCESS;
    });
    regs.onWrite("TLParamsLockedReg", [this](Register &reg) -> GC_ERROR {
        return regs.decode(reg) == 0 || regs.decode(reg) == 1 ? GC_ERR_SUCCESS : GC_ERR_INVALID_VALUE;
    });
    regs.onWrite("AcquisitionModeReg", [this, locked](Register &reg) -> GC_ERROR {
        const int64_t v = regs.decode(reg);
        return locked() ? GC_ERR_ACCESS_DENIED : (v == 0 || v == 2) ? GC_ERR_SUCCESS : GC_ERR_INVALID_VALUE;
    });
    auto floatRange = [this](const char *name, double lo, double hi) {
        regs.onWrite(name, [this, name, lo, hi](Register &) -> GC_ERROR {
            const double v = regs.real(name);
            return v >= lo && v <= hi ? GC_ERR_SUCCESS : GC_ERR_INVALID_VALUE;
        });
    };
    floatRange("AcquisitionFrameRateReg", 1.0, double(config.frameRateMax));
    floatRange("ExposureTimeReg", 10.0, 1000000.0);
    floatRange("GainReg", 0.0, 24.0);

    auto command = [this](const char *name, std::function<void()> action) {
        regs.onWrite(name, [this, name, action](Register &reg) -> GC_ERROR {
            if (regs.decode(reg) == 1)
                action();
            regs.encode(reg, 0); // done at once
            return GC_ERR_SUCCESS;
        });
    };
    command("AcquisitionStartReg", [this] {
        acquiring = true;
        if (acquisitionChanged)
            acquisitionChanged();
    });
    command("AcquisitionStopReg", [this] {
        acquiring = false;
        if (acquisitionChanged)
            acquisitionChanged();
    });
    command("DeviceResetReg", [this] {
        if (resetRequested)
            resetRequested();
    });
    command("TestCommandReg", [] {});

    // Commands that take time: the register reads as the command value until done.
    auto slowCommand = [this](const char *name, std::chrono::milliseconds duration) {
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

    auto intRange = [this](const char *name, int64_t lo, int64_t hi, int64_t inc) {
        regs.onWrite(name, [this, name, lo, hi, inc](Register &) -> GC_ERROR {
            const int64_t v = regs.integer(name);
            return v >= lo && v <= hi && (v - lo) % inc == 0 ? GC_ERR_SUCCESS : GC_ERR_INVALID_VALUE;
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

// ---------------------------------------------------------------------------
// Camera file system

uint64_t Camera::filesystemUsed() const
{
    uint64_t used = 0;
    for (const FileSlot &slot : m_slots)
        for (const auto &file : slot)
            used += file.second.size();
    return used;
}

void Camera::bindFileAccess()
{
    regs.onRead("FilesystemFreeSize", [this](Register &reg) {
        regs.encode(reg, int64_t(kFilesystemSize - std::min<uint64_t>(kFilesystemSize, filesystemUsed())));
    });
    auto listed = [this]() -> const FileSlot * {
        const int64_t slot = regs.integer("FileSelectorReg");
        return slot >= 0 && size_t(slot) < m_slots.size() ? &m_slots[size_t(slot)] : nullptr;
    };
    regs.onRead("FilenameCount", [this, listed](Register &reg) {
        const FileSlot *slot = listed();
        regs.encode(reg, slot ? int64_t(slot->size()) : 0);
    });
    auto selectedFile = [this, listed]() -> const std::pair<const std::string, std::vector<uint8_t>> * {
        const FileSlot *slot = listed();
        const int64_t index = regs.integer("FilenameIndexReg");
        if (!slot || index < 0 || size_t(index) >= slot->size())
            return nullptr;
        return &*std::next(slot->begin(), index);
    };
    regs.onRead("Filename", [this, selectedFile](Register &) {
        auto file = selectedFile();
        regs.setString("Filename", file ? file->first : std::string());
    });
    regs.onRead("FileSize", [this, selectedFile](Register &reg) {
        auto file = selectedFile();
        regs.encode(reg, file ? int64_t(file->second.size()) : 0);
    });
    regs.onWrite("FileSelectorReg", [this](Register &reg) -> GC_ERROR {
        const int64_t v = regs.decode(reg);
        return v >= 0 && size_t(v) < m_slots.size() ? GC_ERR_SUCCESS : GC_ERR_INVALID_VALUE;
    });
    regs.onWrite("FileOperationExecuteReg", [this](Register &reg) -> GC_ERROR {
        if (regs.decode(reg) == 1) {
            const bool ok = fileOperation() == GC_ERR_SUCCESS;
            regs.setInteger("FileOperationStatusReg", ok ? 0 : 1);
            for (const char *name : {"FileOperationStatus", "FileOperationResult", "FilesystemFreeSize", "FilenameCount"})
                world().invalidateCamera(config.id, name);
        }
        regs.encode(reg, 0);
        return GC_ERR_SUCCESS;
    });
}

GC_ERROR Camera::fileOperation()
{
    const int64_t slotIndex = regs.integer("FileSelectorReg");
    if (slotIndex < 0 || size_t(slotIndex) >= m_slots.size())
        return GC_ERR_INVALID_VALUE;
    FileSlot &slot = m_slots[size_t(slotIndex)];
    std::string name = regs.string("FileAccessFilename");
    if (name.empty()) {
        static const char *const slotNames[] = {"UserData1", "UserData2", "Firmware"};
        name = slotNames[slotIndex];
    }
    const int64_t operation = regs.integer("FileOperationSelectorReg");
    static const char *const calls[] = {"FileOpen", "FileClose", "FileRead", "FileWrite", "FileDelete"};
    if (operation < 0 || operation > 4)
        return GC_ERR_INVALID_VALUE;
    regs.setInteger("FileOperationResult", 0);
    // File operations run under the producer mutex; the injection table is read
    // without the latency wait.
    if (world().faults.count(calls[operation])) {
        Fault &f = world().faults[calls[operation]];
        if (f.skip > 0) {
            --f.skip;
        } else if (f.count != 0) {
            if (f.count > 0)
                --f.count;
            return f.code;
        }
    }
    const size_t offset = size_t(regs.integer("FileAccessOffsetReg"));
    const size_t length = size_t(regs.integer("FileAccessLengthReg"));
    Register *buffer = regs.find("FileAccessBuffer");
    switch (operation) {
    case 0: { // Open
        const int64_t mode = regs.integer("FileOpenModeReg");
        if (mode == 0 && !slot.count(name))
            return GC_ERR_INVALID_ID;
        if (mode != 0) {
            auto &bytes = slot[name];
            if (mode == 1)
                bytes.clear();
        }
        m_openFile = name;
        m_openSlot = int(slotIndex);
        m_openForWrite = mode != 0;
        return GC_ERR_SUCCESS;
    }
    case 1: // Close
        if (m_openSlot < 0)
            return GC_ERR_ERROR;
        m_openSlot = -1;
        m_openFile.clear();
        return GC_ERR_SUCCESS;
    case 2: { // Read
        if (m_openSlot != slotIndex || m_openFile != name || !buffer)
            return GC_ERR_ERROR;
        auto it = slot.find(name);
        if (it == slot.end())
            return GC_ERR_ERROR;
        const size_t n = offset >= it->second.size() ? 0 : std::min({length, buffer->length, it->second.size() - offset});
        std::copy_n(it->second.begin() + long(offset), n, buffer->bytes.begin());
        regs.setInteger("FileOperationResult", int64_t(n));
        return GC_ERR_SUCCESS;
    }
    case 3: { // Write
        if (m_openSlot != slotIndex || m_openFile != name || !m_openForWrite || !buffer || length > buffer->length)
            return GC_ERR_ERROR;
        auto &bytes = slot[name];
        if (offset > bytes.size() || filesystemUsed() + (offset + length > bytes.size() ? offset + length - bytes.size() : 0) > kFilesystemSize)
            return GC_ERR_RESOURCE_EXHAUSTED;
        if (offset + length > bytes.size())
            bytes.resize(offset + length);
        std::copy_n(buffer->bytes.begin(), length, bytes.begin() + long(offset));
        regs.setInteger("FileOperationResult", int64_t(length));
        return GC_ERR_SUCCESS;
    }
    default: // Delete
        if (m_openSlot == slotIndex && m_openFile == name)
            return GC_ERR_RESOURCE_IN_USE;
        return slot.erase(name) ? GC_ERR_SUCCESS : GC_ERR_INVALID_ID;
    }
}

// ---------------------------------------------------------------------------
// Module ports

void Port::init(ModuleKind kind, const std::string &tlType, const std::string &portId)
{
    struct Naming {
        const char *document, *model, *module, *port;
        bool zipped;
    };
    static const std::map<ModuleKind, Naming> names = {
        {ModuleKind::System, {"SimulatedSystem", "Simulated producer", "TLSystem", "TLPort", false}},
        {ModuleKind::Interface, {"SimulatedInterface", "Simulated interface", "TLInterface", "InterfacePort", false}},
        {ModuleKind::Device, {"SimulatedDeviceModule", "Simulated device module", "TLDevice", "DevicePort", false}},
        {ModuleKind::Stream, {"SimulatedDataStream", "Simulated data stream", "TLDataStream", "StreamPort", true}},
    };
    const Naming &n = names.at(kind);
    const std::string xml = buildDocument(kind, tlType, false);
    declareRegisters(xml, regs);
    url = serveDocument(regs, n.document, xml, n.zipped);
    id = portId;
    model = n.model;
    moduleName = n.module;
    portName = n.port;
}

// ---------------------------------------------------------------------------
// Events

void Event::push(Record record)
{
    std::lock_guard<std::mutex> lock(*mutex);
    pushLocked(std::move(record));
}

void Event::pushLocked(Record record)
{
    if (!registered && type != EVENT_NEW_BUFFER)
        return;
    if (spare.empty()) {
        queue.push_back(std::move(record));
    } else {
        spare.front() = std::move(record);
        queue.splice(queue.end(), spare, spare.begin());
    }
    ++fired;
    cv.notify_all();
}

void Event::pushLocked(const void *data, size_t size, void *buffer)
{
    if (!registered && type != EVENT_NEW_BUFFER)
        return;
    if (spare.empty())
        spare.emplace_back();
    Record &record = spare.front();
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    record.data.assign(bytes, bytes + size); // within the reused record's capacity
    record.buffer = buffer;
    queue.splice(queue.end(), spare, spare.begin());
    ++fired;
    cv.notify_all();
}

void Event::popLocked()
{
    if (!queue.empty())
        spare.splice(spare.end(), queue, queue.begin());
}

void Event::clearLocked()
{
    spare.splice(spare.end(), queue);
}

// ---------------------------------------------------------------------------
// World

World &world()
{
    static World *instance = [] {
        auto *w = new World; // never destroyed: acquisition threads may outlive static destruction
        w->tlType = kTlType;
        Dl_info info{};
        if (dladdr(reinterpret_cast<void *>(&world), &info) && info.dli_fname)
            w->ctiPath = info.dli_fname;
        w->config = defaultConfig(w->tlType);
        std::string confPath = w->ctiPath;
        if (confPath.size() > 4 && confPath.compare(confPath.size() - 4, 4, ".cti") == 0) {
            confPath.replace(confPath.size() - 4, 4, ".conf");
            std::ifstream file(confPath);
            if (file) {
                std::stringstream text;
                text << file.rdbuf();
                std::string error;
                Config parsed;
                if (parseConfig(text.str(), w->tlType, parsed, error))
                    w->config = parsed;
                else
                    std::fprintf(stderr, "simcam: %s: %s; using the built-in cameras\n", confPath.c_str(),
                                 error.c_str());
            }
        }
        w->resetDevices();
        return w;
    }();
    return *instance;
}

void World::resetDevices()
{
    for (DeviceEntry &entry : devices)
        if (entry.openDevice && entry.camera)
            unplug(entry);
    devices.clear();
    for (const DeviceConfig &cfg : config.devices) {
        DeviceEntry entry;
        entry.config = cfg;
        devices.push_back(std::move(entry));
    }
    faults.clear();
    latencies.clear();
    journal.clear();
}

DeviceEntry *World::device(const std::string &id)
{
    for (DeviceEntry &entry : devices)
        if (entry.config.id == id)
            return &entry;
    return nullptr;
}

void World::settleResets()
{
    const Clock::time_point now = Clock::now();
    for (DeviceEntry &entry : devices) {
        if (entry.reappearing && now >= entry.reappearAt) {
            entry.reappearing = false;
            entry.present = true;
        }
    }
}

void World::unplug(DeviceEntry &entry)
{
    entry.present = false;
    if (entry.camera) {
        entry.camera->lost = true;
        entry.camera->acquiring = false;
    }
    std::shared_ptr<Camera> camera = std::move(entry.camera); // a plugged-in camera starts afresh
    if (!entry.openDevice)
        return;
    auto dev = find<DeviceModule>(reinterpret_cast<void *>(entry.openDevice), Object::Kind::Device);
    entry.openDevice = 0;
    if (!dev)
        return;
    auto it = dev->events.find(EVENT_MODULE);
    if (it != dev->events.end()) {
        Event::Record record;
        record.data = eventRecord(SIMCAM_EVENT_DEVICE_LOST, 0,
                                  uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               Clock::now().time_since_epoch()).count()),
                                  nullptr, 0);
        it->second->push(std::move(record));
    }
    if (auto stream = find<Stream>(reinterpret_cast<void *>(dev->stream), Object::Kind::Stream))
        stream->wake();
}

uintptr_t World::add(std::shared_ptr<Object> object)
{
    object->handle = nextHandle;
    nextHandle += 0x10;
    handles[object->handle] = object;
    return object->handle;
}

GC_ERROR World::injected(const std::string &call)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = faults.find(call);
    if (it == faults.end())
        return GC_ERR_SUCCESS;
    Fault &f = it->second;
    if (f.skip > 0) {
        --f.skip;
        return GC_ERR_SUCCESS;
    }
    if (f.count == 0)
        return GC_ERR_SUCCESS;
    if (f.count > 0)
        --f.count;
    return f.code;
}

void World::delay(const std::string &call)
{
    uint32_t ms = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = latencies.find(call);
        if (it != latencies.end())
            ms = it->second;
    }
    if (ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void World::record(const std::string &line)
{
    journal.push_back(line);
    if (journal.size() > 100000)
        journal.pop_front();
}

void World::unregisterEvents(std::map<int32_t, std::shared_ptr<Event>> &events)
{
    for (auto &entry : events) {
        {
            std::lock_guard<std::mutex> lock(*entry.second->mutex);
            entry.second->registered = false;
            entry.second->cv.notify_all();
        }
        for (auto it = handles.begin(); it != handles.end();) {
            if (it->second->kind == Object::Kind::Event
                && std::static_pointer_cast<EventObject>(it->second)->event == entry.second)
                it = handles.erase(it);
            else
                ++it;
        }
    }
    events.clear();
}

void World::invalidate(uintptr_t source, const std::string &feature)
{
    auto it = invalidations.find(source);
    if (it == invalidations.end())
        return;
    Event::Record record;
    record.data.assign(feature.begin(), feature.end());
    record.data.push_back(0);
    it->second->push(std::move(record));
}

void World::invalidateCamera(const std::string &deviceId, const std::string &feature)
{
    const DeviceEntry *entry = device(deviceId);
    if (!entry || !entry->openDevice)
        return;
    if (auto dev = find<DeviceModule>(reinterpret_cast<void *>(entry->openDevice), Object::Kind::Device))
        invalidate(dev->remote, feature);
}

void World::dropInvalidations(uintptr_t source)
{
    auto it = invalidations.find(source);
    if (it == invalidations.end())
        return;
    std::map<int32_t, std::shared_ptr<Event>> events{{EVENT_FEATURE_INVALIDATE, it->second}};
    invalidations.erase(it);
    unregisterEvents(events);
}

void World::startTicker()
{
    if (tickerRunning)
        return;
    if (ticker.joinable())
        ticker.join(); // a ticker that ended by itself: it no longer needs the mutex
    tickerRunning = true;
    tickerStop = false;
    ticker = std::thread([this] {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            tickerCv.wait_for(lock, std::chrono::seconds(1), [this] { return tickerStop; });
            std::vector<uintptr_t> remotes;
            for (auto &entry : invalidations) {
                auto it = handles.find(entry.first);
                if (it != handles.end() && it->second->kind == Object::Kind::RemoteDevice)
                    remotes.push_back(entry.first);
            }
            if (tickerStop || remotes.empty()) {
                tickerRunning = false;
                return;
            }
            for (uintptr_t remote : remotes) {
                invalidate(remote, "DeviceTemperature");
                // The I/O lines change on their own as well.
                invalidate(remote, "LineStatusAll");
                invalidate(remote, "LineStatus");
            }
        }
    });
}

void World::stopTicker()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        tickerStop = true;
        tickerCv.notify_all();
    }
    if (ticker.joinable())
        ticker.join();
}

void World::closeStream(uintptr_t handle, std::vector<std::shared_ptr<Stream>> &stopped)
{
    auto stream = find<Stream>(reinterpret_cast<void *>(handle), Object::Kind::Stream);
    if (!stream)
        return;
    std::map<int32_t, std::shared_ptr<Event>> events{{EVENT_NEW_BUFFER, stream->newBuffer}};
    unregisterEvents(events);
    dropInvalidations(handle);
    handles.erase(handle);
    if (auto dev = find<DeviceModule>(reinterpret_cast<void *>(stream->device), Object::Kind::Device))
        dev->stream = 0;
    stopped.push_back(stream);
}

void World::closeDevice(uintptr_t handle, std::vector<std::shared_ptr<Stream>> &stopped)
{
    auto dev = find<DeviceModule>(reinterpret_cast<void *>(handle), Object::Kind::Device);
    if (!dev)
        return;
    if (dev->stream)
        closeStream(dev->stream, stopped);
    unregisterEvents(dev->events);
    dropInvalidations(handle);
    dropInvalidations(dev->remote);
    handles.erase(dev->remote);
    handles.erase(handle);
    if (auto iface = find<InterfaceModule>(reinterpret_cast<void *>(dev->interface), Object::Kind::Interface))
        iface->openDevices.erase(dev->id);
    if (DeviceEntry *entry = device(dev->id))
        if (entry->openDevice == handle)
            entry->openDevice = 0;
    if (dev->camera) {
        dev->camera->acquisitionChanged = nullptr;
        dev->camera->regs.setInteger("TLParamsLockedReg", 0);
    }
}

void World::closeInterface(uintptr_t handle, std::vector<std::shared_ptr<Stream>> &stopped)
{
    auto iface = find<InterfaceModule>(reinterpret_cast<void *>(handle), Object::Kind::Interface);
    if (!iface)
        return;
    auto open = iface->openDevices;
    for (auto &entry : open)
        closeDevice(entry.second, stopped);
    unregisterEvents(iface->events);
    dropInvalidations(handle);
    handles.erase(handle);
    if (auto sys = find<SystemModule>(reinterpret_cast<void *>(iface->system), Object::Kind::System))
        sys->openInterfaces.erase(iface->id);
}

void World::closeSystem(uintptr_t handle, std::vector<std::shared_ptr<Stream>> &stopped)
{
    auto sys = find<SystemModule>(reinterpret_cast<void *>(handle), Object::Kind::System);
    if (!sys)
        return;
    auto open = sys->openInterfaces;
    for (auto &entry : open)
        closeInterface(entry.second, stopped);
    unregisterEvents(sys->events);
    dropInvalidations(handle);
    handles.erase(handle);
}

std::vector<uint8_t> eventRecord(uint16_t eventId, uint16_t blockId, uint64_t timestamp, const void *data, size_t size)
{
    std::vector<uint8_t> out;
    eventRecord(out, eventId, blockId, timestamp, data, size);
    return out;
}

void eventRecord(std::vector<uint8_t> &out, uint16_t eventId, uint16_t blockId, uint64_t timestamp,
                 const void *data, size_t size)
{
    const size_t length = kEventHeaderSize - 8 + size;
    out = {0x42, 0x00, 0x00, 0xC2, uint8_t(length >> 8), uint8_t(length), 0x00, 0x01, uint8_t(eventId >> 8),
           uint8_t(eventId), 0x00, 0x00, uint8_t(blockId >> 8), uint8_t(blockId)};
    for (int i = 7; i >= 0; --i)
        out.push_back(uint8_t(timestamp >> (8 * i)));
    if (data && size)
        out.insert(out.end(), static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + size);
}

GC_ERROR copyString(const std::string &text, void *buffer, size_t *size)
{
    if (!size)
        return GC_ERR_INVALID_PARAMETER;
    const size_t needed = text.size() + 1;
    if (!buffer) {
        *size = needed;
        return GC_ERR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return GC_ERR_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, text.c_str(), needed);
    *size = needed;
    return GC_ERR_SUCCESS;
}

} // namespace simcam
