/*
 * Console routines that show and change a camera's network settings over GVCP. Each entry point
 * opens a Camera at the address it is given, takes control by writing 3 to the control privilege
 * register and writes 0 to give it back. The retrieve functions read registers into the caller's
 * structures and can print them, showing "read failed" for what the camera did not answer. The
 * replace functions check an address and mask with ZrCGenTLControl and read the camera's
 * persistent state before writing. Input comes line by line, and end of input ends a dialog
 * without writing.
 */
#include "console/ipconsole.h"

#include "console/consoleio.h"
#include "net/gvcp.h"
#include "net/ipcontrol.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Addresses here are in network order, as in in_addr; inet_ntop and inet_pton convert without
// swapping.
std::string dotted(unsigned networkOrder)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr address{};
    address.s_addr = networkOrder;
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// inet_pton takes only the full four-part dotted form, so "10.1" is refused; `networkOrder` is
// untouched on failure.
bool parseDotted(const std::string &text, unsigned *networkOrder)
{
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1)
        return false;
    *networkOrder = address.s_addr;
    return true;
}

// Empty when a camera can use the address and mask (network order) as its persistent
// ones, else why not; the dialogs' rules.
std::string addressSetProblem(unsigned ip, unsigned mask)
{
    // The checks take host order, hence ntohl, and the gateway is 0. The first problem found wins:
    // the address-and-mask rules, then whether a camera can take the address, then
    // thisHostsAddressProblem.
    const std::string problem =
        ZrCGenTLControl::checkAddressSet(ntohl(ip), ntohl(mask), 0).toStdString();
    if (!problem.empty())
        return problem;
    if (!ZrCGenTLControl::isHostAddress(ntohl(ip)))
        return "The IP address " + dotted(ip)
            + " is not one a camera can take (0.x, loopback, multicast or reserved).";
    return ZrCGenTLControl::thisHostsAddressProblem(ntohl(ip)).toStdString();
}

constexpr const char *ReadFailed = "read failed";

// Reads `len` bytes of a text area into `out`, which holds len + 1 bytes (all zero
// when the read fails). True when read.
bool readText(Camera *camera, unsigned address, char *out, int len)
{
    // Zeroed before the read and again after a failed one, so a partial read never shows; the zero
    // at out[len] ends the text even when the camera fills all len bytes.
    std::memset(out, 0, size_t(len) + 1);
    if (camera->readmem(address, reinterpret_cast<unsigned char *>(out), len) != 0) {
        std::memset(out, 0, size_t(len) + 1);
        return false;
    }
    out[len] = '\0';
    return true;
}

// The register's value, 0 when the read fails; `ok` tells which.
unsigned readRegister(Camera *camera, unsigned address, bool *ok = nullptr)
{
    // 0 is also a real register value, so callers that must tell them apart pass `ok`.
    unsigned value = 0;
    const bool read = camera->readreg(address, &value) == 0;
    if (ok)
        *ok = read;
    return read ? value : 0;
}

// A camera text for the terminal, or the note that it could not be read.
std::string shownText(bool read, const char *text)
{
    return read ? printableText(text) : ReadFailed;
}

// Example: word 5 (bits 0 and 2) gives 'Y' for bits 0 and 2 and 'N' for bit 1.
char yesNo(unsigned word, int bit) { return (word >> bit) & 1 ? 'Y' : 'N'; }

bool takeControl(Camera &camera)
{
    if (camera.writereg(Gvcp::RegControlPrivilege, 3) == 0)
        return true;
    consolePrint("CCP failed\n");
    return false;
}

bool giveControlBack(Camera &camera)
{
    if (camera.writereg(Gvcp::RegControlPrivilege, 0) == 0)
        return true;
    consolePrint("CCP failed\n");
    return false;
}

void printIpSet(const char *heading, unsigned ipNetworkOrder, unsigned maskNetworkOrder,
                bool ipRead = true, bool maskRead = true)
{
    consolePrint("%s\n", heading);
    consolePrint("-----------------------------\n");
    // A failed read prints "read failed" instead of the 0 it left in the set.
    consolePrint("Ip:          %s\n", ipRead ? dotted(ipNetworkOrder).c_str() : ReadFailed);
    consolePrint("Subnet Mask: %s\n", maskRead ? dotted(maskNetworkOrder).c_str() : ReadFailed);
}

int retrieveIpSet(Camera *camera, unsigned ipRegister, unsigned maskRegister, const char *heading,
                  IPV4Set *set, bool print)
{
    bool ipRead = false, maskRead = false;
    // The set receives the register values as read; only the printout converts them with htonl for
    // dotted.
    set->ip = readRegister(camera, ipRegister, &ipRead);
    set->mask = readRegister(camera, maskRegister, &maskRead);
    if (print)
        printIpSet(heading, htonl(set->ip), htonl(set->mask), ipRead, maskRead);
    // Always 0: failures show only in the printout.
    return 0;
}

int retrieveIpConfig(Camera *camera, unsigned reg, const char *heading, bool print)
{
    bool read = false;
    const unsigned word = readRegister(camera, reg, &read);
    if (print) {
        consolePrint("%s\n", heading);
        // Bits are not printed from an unread word, which would show all N.
        if (!read) {
            consolePrint("%s\n", ReadFailed);
            return 0;
        }
        // Bit 0 is persistent IP, bit 1 DHCP, bit 2 LLA; replacePersistentIpSet and
        // retrieveIpConfigAtOnce test the same bits.
        consolePrint("Persistent IP [%c]\n", yesNo(word, 0));
        consolePrint("DHCP          [%c]\n", yesNo(word, 1));
        consolePrint("LLA           [%c]\n", yesNo(word, 2));
    }
    return 0;
}

// What the camera holds before a persistent write, as far as it answers.
ZrCGenTLControl::PersistentState persistentState(Camera &camera)
{
    // Each Known flag records whether its read worked, so an unknown value is not mistaken for 0.
    ZrCGenTLControl::PersistentState state;
    state.ip = readRegister(&camera, Gvcp::RegPersistentIp, &state.ipKnown);
    state.mask = readRegister(&camera, Gvcp::RegPersistentMask, &state.maskKnown);
    state.gateway = readRegister(&camera, Gvcp::RegPersistentGateway, &state.gatewayKnown);
    state.word = readRegister(&camera, Gvcp::RegIpConfig, &state.wordKnown);
    return state;
}

// Writes the persistent address and mask (network order) with no gateway and the
// configuration word as the dialogs do: persistent IP is never on over a mix of old and
// new addresses. True when all was written; else says what failed and what the camera
// holds.
bool writePersistentIpSet(Camera &camera, const ZrCGenTLControl::PersistentState &before,
                          bool dhcp, bool persistent, unsigned ip, unsigned mask)
{
    // Host order for writePersistentSet, gateway 0.
    const ZrCGenTLControl::PersistentResult result = ZrCGenTLControl::writePersistentSet(
        camera, before, dhcp, persistent, ntohl(ip), ntohl(mask), 0);
    // The addresses can be written although the configuration word then fails, so both the success
    // line and the error can appear.
    if (result.addressesWritten)
        consolePrint("persistent IP setting was set succesfully\n");
    if (!result.written)
        consolePrint("%s\n%s\n",
                     result.wordFailed ? "set configuration error"
                                       : "set persistent IP setting error",
                     result.error.toStdString().c_str());
    return result.written;
}

// Prompts until a line parses as an address; false at the end of input.
bool askAddress(const char *prompt, unsigned *networkOrder)
{
    std::string line;
    do {
        consolePrint("%s", prompt);
        // A line that does not parse is asked again with no message.
        if (!consoleReadLine(line))
            return false;
    } while (!parseDotted(line, networkOrder));
    return true;
}

// Prompts for the protocol index 1 to 3; 0 at the end of input.
int askProtocol()
{
    std::string line;
    for (;;) {
        consolePrint("\nchoose one index to configure camera:");
        if (!consoleReadLine(line))
            return 0;
        char *end = nullptr;
        // Leading digits suffice: "2abc" picks 2, while "abc" (no digits) or "4" is refused and
        // asked again.
        const long choice = std::strtol(line.c_str(), &end, 10);
        if (end != line.c_str() && choice >= 1 && choice <= 3)
            return int(choice);
        consolePrint("Invalid choice: %s\n\n", line.c_str());
    }
}

} // namespace

int retrieveDeviceInfo(Camera *camera, DeviceInfo *info, bool print)
{
    const bool modelRead = readText(camera, Gvcp::RegModelName, info->modelName, 32);
    const bool manufacturerRead =
        readText(camera, Gvcp::RegManufacturerName, info->manufacturerName, 32);
    const bool serialRead = readText(camera, Gvcp::RegSerialNumber, info->serialNumber, 16);
    const bool userRead = readText(camera, Gvcp::RegUserDefinedName, info->userDefinedName, 16);
    const bool infoRead = readText(camera, Gvcp::RegManufacturerInfo, info->manufacturerInfo, 48);
    const bool versionRead = readText(camera, Gvcp::RegDeviceVersion, info->deviceVersion, 32);
    bool macHighRead = false, macLowRead = false;
    // Only the low 16 bits of the high register are MAC bytes; macHigh 0x0011 with macLow
    // 0x22334455 prints 00:11:22:33:44:55.
    info->macHigh =
        static_cast<unsigned short>(readRegister(camera, Gvcp::RegMacHigh, &macHighRead) & 0xFFFF);
    info->macLow = readRegister(camera, Gvcp::RegMacLow, &macLowRead);
    if (print) {
        // 17 characters and the terminating zero.
        char mac[18];
        std::snprintf(mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X", info->macHigh >> 8,
                      info->macHigh & 0xFF, info->macLow >> 24, (info->macLow >> 16) & 0xFF,
                      (info->macLow >> 8) & 0xFF, info->macLow & 0xFF);
        consolePrint("\nDevice Infomation:\n");
        consolePrint("------------------\n");
        consolePrint("Model:            %s\n", shownText(modelRead, info->modelName).c_str());
        consolePrint("Manufacturer:     %s\n",
                     shownText(manufacturerRead, info->manufacturerName).c_str());
        consolePrint("Serial No:        %s\n", shownText(serialRead, info->serialNumber).c_str());
        consolePrint("User Id:          %s\n", shownText(userRead, info->userDefinedName).c_str());
        consolePrint("Firmware Info:    %s\n", shownText(infoRead, info->manufacturerInfo).c_str());
        consolePrint("Firmware Version: %s\n", shownText(versionRead, info->deviceVersion).c_str());
        // The MAC counts as read only when both registers were.
        consolePrint("Mac address:      %s\n", shownText(macHighRead && macLowRead, mac).c_str());
    }
    return 0;
}

int retrieveCurrentIpSet(Camera *camera, IPV4Set *set, bool print)
{
    return retrieveIpSet(camera, Gvcp::RegCurrentIp, Gvcp::RegCurrentMask,
                         "\nCurrent IP Setting:", set, print);
}

int retrievePersistentIpSet(Camera *camera, IPV4Set *set, bool print)
{
    return retrieveIpSet(camera, Gvcp::RegPersistentIp, Gvcp::RegPersistentMask,
                         "\nPersistent Ip Setting:", set, print);
}

int retrieveSupportedIpConfig(Camera *camera, bool print)
{
    return retrieveIpConfig(camera, Gvcp::RegIpConfigCapability,
                            "\nSupported IP Configuration:", print);
}

int retrieveCurrentIpConfig(Camera *camera, bool print)
{
    return retrieveIpConfig(camera, Gvcp::RegIpConfig, "\nCurrent IP Configuration:", print);
}

int retrieveIpConfigAtOnce(Camera *camera, bool print)
{
    bool supportedRead = false, currentRead = false;
    const unsigned supported = readRegister(camera, Gvcp::RegIpConfigCapability, &supportedRead);
    const unsigned current = readRegister(camera, Gvcp::RegIpConfig, &currentRead);
    if (print) {
        // A word that could not be read says so in its column.
        auto cell = [](bool read, unsigned word, int bit) {
            // Example: current word 6 prints [N], [Y] and [Y] in the current column for persistent
            // IP, DHCP and LLA.
            return read ? std::string("[") + yesNo(word, bit) + "]" : std::string(ReadFailed);
        };
        consolePrint("\nIP Configuration:\n");
        consolePrint("------------------\n");
        consolePrint("               current\tsupported\n");
        const char *rows[] = {"Persistent IP  ", "DHCP           ", "LLA            "};
        for (int bit = 0; bit < 3; ++bit)
            consolePrint("%s%s\t%s\n", rows[bit], cell(currentRead, current, bit).c_str(),
                         cell(supportedRead, supported, bit).c_str());
    }
    return 0;
}

int doIpConfigHelper(const std::string &ip)
{
    unsigned address = 0;
    if (!parseDotted(ip, &address)) {
        consolePrint("invalid camera address %s\n", ip.c_str());
        return -1;
    }
    // Camera takes the address in network order, as parseDotted gives it.
    Camera camera(address, Gvcp::Port);
    if (!takeControl(camera))
        return -1;
    DeviceInfo info{};
    IPV4Set set;
    // The results are not checked: these calls return 0, and a failed read shows as "read failed"
    // in the printout.
    retrieveDeviceInfo(&camera, &info, true);
    readRegister(&camera, Gvcp::RegNetworkInterfaces);
    retrieveCurrentIpSet(&camera, &set, true);
    retrievePersistentIpSet(&camera, &set, true);
    retrieveIpConfigAtOnce(&camera, true);
    // Success means only that control was taken and given back.
    return giveControlBack(camera) ? 0 : -1;
}

int replacePersistentIpSet(IPV4Set *set, bool print)
{
    // Checked first, so a refused set never reaches the camera.
    const std::string problem = addressSetProblem(set->ip, set->mask);
    if (!problem.empty()) {
        consolePrint("%s\n", problem.c_str());
        return -1;
    }
    // The camera is reached at set->ip itself, the address about to become persistent.
    Camera camera(set->ip, Gvcp::Port);
    if (!takeControl(camera))
        return -1;
    if (print)
        printIpSet("\nPersistent Ip Setting:", set->ip, set->mask);
    // The configuration stays as it is: unknown, it cannot be kept.
    const ZrCGenTLControl::PersistentState before = persistentState(camera);
    bool written = false;
    // Keeps the word's DHCP bit (1) and persistent bit (0) as read; without the word nothing is
    // written rather than guessing them.
    if (!before.wordKnown)
        consolePrint("The camera's IP configuration could not be read: nothing was written.\n");
    else
        written = writePersistentIpSet(camera, before, before.word & 2u, before.word & 1u,
                                       set->ip, set->mask);
    // Control is given back whatever happened; failing that gives -1 even after a successful
    // write.
    if (!giveControlBack(camera))
        return -1;
    return written ? 0 : -1;
}

int replaceCurrentIpConfig(IPV4Set *set, bool print)
{
    Camera camera(set->ip, Gvcp::Port);
    // Control first: a camera takes the heartbeat timeout only from its controller.
    if (!takeControl(camera))
        return -1;
    // Started before any prompt, since the answers can take any time; the result of the timeout
    // write is not checked.
    Heartbeat heartbeat(&camera, 1000);
    heartbeat.start();
    camera.writereg(Gvcp::RegHeartbeatTimeout, 3000);

    // Every way out stops the heartbeat before control is given back.
    auto finish = [&](int result) {
        // Stopped before control goes back; the give-back's own result does not reach the caller.
        heartbeat.stop();
        giveControlBack(camera);
        return result;
    };
    auto endOfInput = [&]() {
        consolePrint("\nend of input, nothing was written\n");
        return finish(-1);
    };

    if (print) {
        printIpSet("\nCurrent IP Setting:", set->ip, set->mask);
        retrieveCurrentIpConfig(&camera, true);
    }
    consolePrint("\nWhich protocol do you want to use?\n");
    consolePrint("----------------------------------\n");
    consolePrint("Index  Protocol\n");
    consolePrint(" [1]   Persistent\n");
    consolePrint(" [2]   DHCP\n");
    consolePrint(" [3]   LLA\n");
    const int choice = askProtocol();
    if (choice == 0)
        return endOfInput();
    // Indexed by choice: 2 (DHCP) writes 6, bits 1 and 2, so DHCP with LLA; 3 (LLA) writes 4, LLA
    // alone.
    static const unsigned configWords[] = {0, 5, 6, 4};

    if (choice == 1) {
        consolePrint("Do you want to use current IP setting as persistent ip setting?\n");
        const std::optional<bool> useCurrent = GoFurther();
        if (!useCurrent)
            return endOfInput();
        unsigned ip = set->ip;
        unsigned mask = set->mask;
        // The current set must pass the same checks as typed addresses; a failing one ends with
        // nothing written instead of asking.
        if (*useCurrent) {
            const std::string problem = addressSetProblem(ip, mask);
            if (!problem.empty()) {
                consolePrint("%s\nnothing was written\n", problem.c_str());
                return finish(-1);
            }
        } else {
            // Typed addresses are asked again until the set can work.
            for (std::string problem = "?"; !problem.empty();) {
                if (!askAddress("Input a valid ip address:", &ip)
                    || !askAddress("Input a valid subnet mask:", &mask))
                    return endOfInput();
                problem = addressSetProblem(ip, mask);
                if (!problem.empty())
                    consolePrint("%s\n", problem.c_str());
            }
            consolePrint("new ip address:  %s\n", dotted(ip).c_str());
            consolePrint("new subnet mask: %s\n", dotted(mask).c_str());
        }
        // The persistent state is read just before writing; persistent IP is switched on and DHCP
        // off.
        if (!writePersistentIpSet(camera, persistentState(camera), false, true, ip, mask))
            return finish(-1);
    } else if (camera.writereg(Gvcp::RegIpConfig, configWords[choice]) != 0) {
        consolePrint("set configuration error\n");
        return finish(-1);
    }
    // Reached after either branch wrote its setting.
    consolePrint("set configuration succesfully\n");
    consolePrint("Note: Camera needs to be restarted for the settings to take effect!\n");
    return finish(0);
}

std::optional<bool> GoFurther()
{
    std::string line;
    consolePrint("enter [Yes] or [No]:");
    for (;;) {
        if (!consoleReadLine(line))
            return std::nullopt;
        // Lowercased whole, so "YES" and "No" count, but "y" or "yes " with a trailing blank are
        // refused.
        std::transform(line.begin(), line.end(), line.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (line == "yes")
            return true;
        if (line == "no")
            return false;
        consolePrint("invalid, enter again ");
    }
}

// The second parameter is ignored; 0 only when control could be taken and given back.
int tryToConnect(unsigned ip, unsigned)
{
    Camera camera(ip, Gvcp::Port);
    if (!takeControl(camera) || !giveControlBack(camera))
        return -1;
    return 0;
}
