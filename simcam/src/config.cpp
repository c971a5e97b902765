// The producer's cameras: the built-in ones of each transport-layer type and the
// configuration file that replaces them.
#include "config.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

using namespace gentl;

namespace simcam {

// Builds the built-in set for a transport-layer type: "GEV" and "U3V" each get their own
// interfaces and cameras, and any other string falls to the Camera Link set of two ports and two
// cameras.
Config defaultConfig(const std::string &tlType)
{
    Config c;
    // Fills only the identity fields and the colour flag; everything else (sensor 640x480, vendor,
    // version, access, tools) keeps the DeviceConfig defaults unless a branch overrides it below.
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
        // The braces follow InterfaceConfig's field order: id, display name, ip, mask, gateway,
        // mac; the adapter's own gateway stays 0.
        c.interfaces.push_back({"SIM-GEV-IF0", "GigE Vision interface 0 (192.168.3.1)", 0xC0A80301,
                                0xFFFFFF00u, 0, 0x001B2CFF0001ull});
        DeviceConfig a =
            camera("SIM-GEV-IF0", "SIM-GEV-0001", "Simulated GigE Mono", "G0001", false);
        a.ip = 0xC0A8030B;
        a.gateway = 0xC0A80301;
        a.mac = 0x001B2C000001ull;
        a.tools.shadingRevision = 4; // per-pixel non-uniformity correction
        DeviceConfig b =
            camera("SIM-GEV-IF0", "SIM-GEV-0002", "Simulated GigE Colour", "G0002", true);
        b.tools.shadingRevision = 5; // cells on a shifted grid
        b.tools.strobeCount = 6;
        b.tools.shuffledEntryValues = true;
        b.ip = 0xC0A8030C;
        b.gateway = 0xC0A80301;
        b.mac = 0x001B2C000002ull;
        // A 5-megapixel colour camera on a 10 GigE link, fast enough for 90 frames a second.
        DeviceConfig large =
            camera("SIM-GEV-IF0", "SIM-GEV-0006", "Simulated 10GigE Colour 5MP", "G0006", true);
        large.sensorWidth = 2448;
        large.sensorHeight = 2048;
        large.ip = 0xC0A80310;
        large.gateway = 0xC0A80301;
        large.mac = 0x001B2C000006ull;
        // Assignment replaces the device list, so the second network's cameras must be appended
        // after this line, not before it.
        c.devices = {a, b, large};

        // A second network with the cameras a viewer must cope with.
        c.interfaces.push_back({"SIM-GEV-IF1", "GigE Vision interface 1 (192.168.4.1)", 0xC0A80401,
                                0xFFFFFF00u, 0, 0x001B2CFF0002ull});
        // Puts the host number into the low byte of both address and MAC, so host 13 yields ip
        // 0xC0A8040D and mac 0x001B2C00000D, all on the second interface's gateway.
        auto onSecond = [&](const std::string &id, const std::string &model,
                            const std::string &serial, uint32_t host) {
            DeviceConfig d = camera("SIM-GEV-IF1", id, model, serial, false);
            d.ip = 0xC0A80400 | host;
            d.gateway = 0xC0A80401;
            d.mac = 0x001B2C000000ull | host;
            return d;
        };
        DeviceConfig readOnly =
            onSecond("SIM-GEV-0003", "Simulated GigE Mono (read-only)", "G0003", 13);
        readOnly.accessStatus = DEVICE_ACCESS_STATUS_READONLY; // controlled by another host
        // Left with an empty model string, unlike every other built-in camera.
        DeviceConfig unnamed = onSecond("SIM-GEV-0004", "", "G0004", 14);
        DeviceConfig unopenable =
            onSecond("SIM-GEV-0005", "Simulated GigE Mono (open fails)", "G0005", 15);
        unopenable.openFails = true;
        // Six GigE cameras in all, three on each interface, in this order.
        c.devices.insert(c.devices.end(), {readOnly, unnamed, unopenable});
    } else if (tlType == "U3V") {
        // Only id and display name are given, so the address fields keep the InterfaceConfig
        // defaults.
        c.interfaces.push_back({"SIM-U3V-IF0", "USB3 Vision host controller 0"});
        DeviceConfig u =
            camera("SIM-U3V-IF0", "SIM-U3V-0001", "Simulated USB3 Mono", "U0001", false);
        u.tools.defectRevision = 4;
        u.tools.strobeCount = 0;
        DeviceConfig large = camera("SIM-U3V-IF0", "SIM-U3V-0002",
                                    "Simulated USB3 Mono 1280x1024 defect rev.4", "U0002", false);
        large.sensorWidth = 1280;
        large.sensorHeight = 1024;
        large.tools.defectRevision = 4;
        // The defect-map edge cases of the correction assistant.
        DeviceConfig smallMap = camera("SIM-U3V-IF0", "SIM-U3V-0003",
                                       "Simulated USB3 Mono defect map max 3", "U0003", false);
        smallMap.tools.defectMapMax = 3;
        DeviceConfig noMax =
            camera("SIM-U3V-IF0", "SIM-U3V-0004", "Simulated USB3 Mono defect map max unreadable",
                   "U0004", false);
        noMax.tools.defectMaxUnreadable = true;
        DeviceConfig noClear = camera("SIM-U3V-IF0", "SIM-U3V-0005",
                                      "Simulated USB3 Mono defect map clear fails", "U0005", false);
        noClear.tools.defectClearFails = true;
        c.devices = {u, large, smallMap, noMax, noClear};
    } else {
        c.interfaces.push_back({"SIM-CL-PORT0", "Camera Link port 0"});
        c.interfaces.push_back({"SIM-CL-PORT1", "Camera Link port 1"});
        DeviceConfig cl =
            camera("SIM-CL-PORT0", "SIM-CL-0001", "Simulated Camera Link Mono", "C0001", false);
        cl.tools.defectRevision = 2;       // the defect map only through its registers
        cl.tools.shadingMapBuffer = false; // the shading memory only through its address
        // Firmware the viewer refuses to open.
        DeviceConfig old = camera("SIM-CL-PORT1", "SIM-CL-0002",
                                  "Simulated Camera Link Mono (firmware 1.0.0)", "C0002", false);
        old.version = "1.0.0";
        // Each Camera Link camera sits on its own port, and only the second has a version other
        // than the DeviceConfig default.
        c.devices = {cl, old};
    }
    return c;
}

namespace {

// Strips spaces, tabs and carriage returns from both ends; an all-blank string becomes empty, and
// e is used only when b found a character, so e is then valid too.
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
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255
        || c > 255 || d > 255)
        return false;
    out = (a << 24) | (b << 16) | (c << 8) | d;
    return true;
}

// Same pattern for six hex parts, so "00:1b:2c:00:00:01" yields 0x001B2C000001; a part over 255 is
// refused midway, leaving out with a partial value.
bool parseMac(const std::string &text, uint64_t &out)
{
    unsigned v[6];
    char tail;
    if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                    &tail)
        != 6)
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

// Parses into a local Config and moves it into config only after every line and the final checks
// pass, so on failure config is untouched and error holds the reason.
bool parseConfig(const std::string &text, const std::string &tlType, Config &config,
                 std::string &error)
{
    (void)tlType;
    Config c;
    std::istringstream in(text);
    std::string line;
    // Counts every physical line from 1, blank and comment lines included, so messages match the
    // file's own line numbers.
    int number = 0;
    // At most one of these is set, for the section being filled; each points at the back of its
    // vector right after the push and both are cleared at the next header, so a later reallocating
    // push never leaves a pointer in use.
    InterfaceConfig *iface = nullptr;
    DeviceConfig *dev = nullptr;
    auto fail = [&](const std::string &what) {
        error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        line = trim(line);
        // Comments must start the trimmed line; a '#' after a value stays part of the value.
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                return fail("unterminated section");
            // "[camera CAM1]" gives kind "camera" and id "CAM1"; the id is everything after the
            // first space, so it may contain spaces, and "[camera]" fails for lack of one.
            std::string section = trim(line.substr(1, line.size() - 2));
            size_t space = section.find(' ');
            std::string kind = section.substr(0, space);
            std::string id =
                space == std::string::npos ? std::string() : trim(section.substr(space));
            if (id.empty())
                return fail("section without an id");
            iface = nullptr;
            dev = nullptr;
            if (kind == "interface") {
                // A new interface shows its id as display name and has mask 0xFFFFFF00 and zero
                // address, gateway and MAC until keys set them.
                c.interfaces.push_back({id, id, 0, 0xFFFFFF00u, 0, 0});
                iface = &c.interfaces.back();
            } else if (kind == "camera") {
                // A new camera starts with its id as serial, a generic model and an empty
                // interface id, which the check after the loop rejects unless an interface key
                // sets it.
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
        // Only the first '=' splits, so a value may itself contain '='; a repeated key overwrites
        // the earlier value.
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
            // Any colour value other than yes, true or 1 means mono without an error, unlike the
            // strict yes/no keys below.
            if (key == "interface")
                dev->interfaceId = value;
            else if (key == "model")
                dev->model = value;
            else if (key == "serial")
                dev->serial = value;
            else if (key == "vendor")
                dev->vendor = value;
            else if (key == "version")
                dev->version = value;
            else if (key == "info")
                dev->manufacturerInfo = value;
            else if (key == "user")
                dev->userName = value;
            else if (key == "colour")
                dev->colour = value == "yes" || value == "true" || value == "1";
            else if (key == "file-access") {
                if (value != "yes" && value != "no")
                    return fail("file-access must be 'yes' or 'no'");
                dev->fileAccess = value == "yes";
            } else if (key == "open") {
                if (value != "fails" && value != "works")
                    return fail("open must be 'works' or 'fails'");
                dev->openFails = value == "fails";
            } else if (key == "access") {
                // Built once on first use; only these four names are accepted, each mapped to its
                // GenTL access-status constant.
                static const std::map<std::string, int32_t> modes = {
                    {"readwrite", DEVICE_ACCESS_STATUS_READWRITE},
                    {"readonly", DEVICE_ACCESS_STATUS_READONLY},
                    {"noaccess", DEVICE_ACCESS_STATUS_NOACCESS},
                    {"busy", DEVICE_ACCESS_STATUS_BUSY}};
                auto it = modes.find(value);
                if (it == modes.end())
                    return fail("unknown access '" + value + "'");
                dev->accessStatus = it->second;
            } else if (key == "sensor") {
                unsigned w, h;
                char tail;
                // Requires WIDTHxHEIGHT with nothing trailing, width 16 to 16384 and height 4 to
                // 16384, checked before rounding.
                if (std::sscanf(value.c_str(), "%ux%u%c", &w, &h, &tail) != 2 || w < 16 || h < 4
                    || w > 16384 || h > 16384)
                    return fail("sensor must be WIDTHxHEIGHT");
                // Width is rounded down to a multiple of 4 and height to an even number; the lower
                // bounds are already such multiples, so 1282x1025 becomes 1280x1024 and no size
                // drops below them.
                dev->sensorWidth = w & ~3u;
                dev->sensorHeight = h & ~1u;
            } else if (key == "frame-rate-max") {
                unsigned hz;
                char tail;
                // Refuses trailing text, 0 and anything above 100000.
                if (std::sscanf(value.c_str(), "%u%c", &hz, &tail) != 1 || hz < 1 || hz > 100000)
                    return fail("frame-rate-max must be a whole number of Hz from 1 to 100000");
                dev->frameRateMax = hz;
            } else if (key == "file-selector") {
                if (value != "yes" && value != "no")
                    return fail("file-selector must be 'yes' or 'no'");
                dev->fileSelector = value == "yes";
            } else if (key == "ip" || key == "mask" || key == "gateway") {
                uint32_t v;
                if (!parseIp(value, v))
                    return fail("bad IPv4 address '" + value + "'");
                (key == "ip" ? dev->ip : key == "mask" ? dev->subnetMask : dev->gateway) = v;
            } else if (key == "mac") {
                if (!parseMac(value, dev->mac))
                    return fail("bad MAC address '" + value + "'");
            } else if (const ToolProfile::Setting r = dev->tools.set(key, value);
                       r != ToolProfile::Setting::Unknown) {
                // Only a key none of the camera keys above matched reaches the tool profile:
                // Unknown falls through to the error below, Invalid fails with the value, and any
                // other result counts as accepted.
                if (r == ToolProfile::Setting::Invalid)
                    return fail("bad value '" + value + "' for '" + key + "'");
            } else {
                return fail("unknown camera key '" + key + "'");
            }
        } else {
            return fail("key outside a section");
        }
    }
    // A camera may name an interface declared before or after it; this message carries no line
    // number.
    for (const DeviceConfig &d : c.devices) {
        bool known = std::any_of(c.interfaces.begin(), c.interfaces.end(),
                                 [&](const InterfaceConfig &i) { return i.id == d.interfaceId; });
        if (!known) {
            error = "camera " + d.id + " names no configured interface";
            return false;
        }
    }
    // Checked after the cameras, so cameras with no interfaces fail on the first camera's
    // interface instead; interfaces with no cameras are accepted.
    if (c.interfaces.empty()) {
        error = "no interface";
        return false;
    }
    config = std::move(c);
    return true;
}

} // namespace simcam
