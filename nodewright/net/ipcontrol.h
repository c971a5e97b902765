#pragma once
// Nodewright's backend: camera discovery on every adapter, ForceIP and the persistent
// IP configuration over GVCP.

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Camera;

// The camera part of a device record. Addresses host order.
struct _ZR_GEV_DEVICE_INFO {
    char displayName[512];
    char manufacturerName[512];
    char modelName[512];
    char userDefinedName[512];
    char serialNumber[512];
    char deviceVersion[512];
    uint64_t macAddress; // first wire byte in bits 47..40
    unsigned currentSubnetMask;
    unsigned currentGateway;
    unsigned currentIp;
    unsigned currentIpConfig; // bit 0 persistent IP, bit 1 DHCP, bit 2 link-local
    unsigned supportedIpConfig;
    unsigned persistentSubnetMask;
    unsigned persistentGateway;
    unsigned persistentIp;
};

// One camera found on one adapter; zero-filled before it is filled, copied byte for byte.
struct _ZrDeviceInfo {
    char adapterName[512];
    char adapterMac[512];
    char adapterIp[512];
    char adapterMask[512];
    _ZR_GEV_DEVICE_INFO gevInfo;
    // Set by ReadIPConfig (so by ConnectDevice) for each persistent value it could read.
    // A value never read is not written back unchanged.
    bool persistentIpRead;
    bool persistentSubnetMaskRead;
    bool persistentGatewayRead;
};
typedef _ZrDeviceInfo ZrDeviceInfo;
Q_DECLARE_METATYPE(_ZrDeviceInfo)

class ZrCGenTLControl : public QObject
{
    Q_OBJECT
public:
    explicit ZrCGenTLControl(QObject *parent = nullptr);
    ~ZrCGenTLControl() override;

    int Init();
    void Close();

    // Appends one record per camera found on every adapter (the list is not cleared).
    // False when no adapter could be searched, lastError() then says why (for example
    // the missing CAP_NET_RAW capability); adapters that fail are skipped.
    bool UpdateDeviceList(QList<_ZrDeviceInfo> &list);

    // Takes control, checks that the device answering is the record's camera (its MAC),
    // reads the camera's IP configuration into `info` (ReadIPConfig), gives control back.
    // False, with lastError(), when control cannot be taken or another device (or one
    // that does not tell its MAC) answers at the address; nothing is read into `info` then
    // and the connection is dropped.
    bool ConnectDevice(_ZrDeviceInfo &info);
    void DisconnectDevice();
    // Reads the connected camera's persistent address, mask and gateway, marking each
    // that could be read, and its IP configuration word into currentIpConfig; a value
    // not read stays as it was, and after a read without answer nothing more is asked.
    // Nothing is taken when the device answering does not tell the record's MAC, before
    // or after the values. True when all four were read.
    bool ReadIPConfig(_ZrDeviceInfo &info);

    // Sends FORCEIP with the dotted texts. False, with lastError(), when the addresses
    // cannot work (the adapter's own address included), another device answers ARP for
    // the address (nothing is sent then), or the camera neither
    // acknowledged nor answers a new discovery with the new address, mask and gateway.
    // A gateway outside the new network is sent as 0.0.0.0.
    bool ForceIP_Manual(const _ZrDeviceInfo &info, std::string ip, std::string mask,
                        std::string gateway);
    // Gives the camera a free address in the adapter's network (network + 133 first).
    // Nothing is sent when the three texts are not empty or the camera is already
    // reachable (isReachable); that is a success once the camera answers a discovery on
    // its adapter with its listed address, else a failure with lastError().
    bool ForceIP_Automatic(const _ZrDeviceInfo &info, std::string ip, std::string mask,
                           std::string gateway);
    // True when no host on the adapter answers ARP probes for the address (host order);
    // an answer from ownerMac (the camera itself, when not 0) does not count. `holder` gets
    // the MAC of the host that answered. False with lastError() when the probe failed.
    // This computer's own addresses are not found this way: see isCameraAddress.
    bool _isIPAvailable_linux(const std::string &adapterName, unsigned ip, uint64_t ownerMac = 0,
                              uint64_t *holder = nullptr);
    void _setNewAddress(const std::string &ip, const std::string &mask, const std::string &gateway);

    // Writes the persistent IP configuration (addresses host order) on the connected
    // camera, only when it is the record's camera (its MAC checked by ConnectDevice and
    // again after taking control; another device gets control back at once). False, with
    // lastError(), when any write fails or the addresses cannot work.
    // A new word without persistent IP goes first, then the three addresses; with it, a
    // camera with persistent IP on (or whose word cannot be read) first gets the word with
    // it off, then the addresses, then the new word: it never starts with persistent IP on
    // over a mix of old and new addresses. After a failure the values
    // that may have reached the camera go back, the previous word last, only when every
    // previous value is known (read by ConnectDevice) and every put-back acknowledged;
    // otherwise persistent IP is left off. lastError() says what the camera holds.
    bool SetPersistentIPConfig(const _ZrDeviceInfo &info, bool dhcp, bool persistent, unsigned ip,
                               unsigned mask, unsigned gateway);
    bool GetDevInfo(_ZR_GEV_DEVICE_INFO &info);

    // What a camera held before a persistent write (addresses host order), as far as read.
    struct PersistentState {
        unsigned ip = 0, mask = 0, gateway = 0, word = 0;
        bool ipKnown = false, maskKnown = false, gatewayKnown = false, wordKnown = false;
    };
    struct PersistentResult {
        bool written = false;          // every write acknowledged
        bool addressesWritten = false; // the three addresses acknowledged
        bool wordFailed = false;       // the write of the new configuration word failed
        QString error;                 // when not written: what failed, what the camera holds
    };
    // Writes a persistent set on a camera under our control, in the order and with the
    // put-backs SetPersistentIPConfig describes; `before` decides what can go back.
    static PersistentResult writePersistentSet(Camera &camera, const PersistentState &before,
                                               bool dhcp, bool persistent, unsigned ip,
                                               unsigned mask, unsigned gateway);

    // Why the last operation failed, for a message box; empty after a success.
    QString lastError() const { return m_lastError; }

    // Address rules (host order). A mask must be contiguous and non-zero; the host
    // address must not be the network or broadcast address; a gateway of 0 means none.
    static bool isContiguousMask(unsigned mask);
    // False for addresses no camera can take: 0.x.x.x, loopback 127.x.x.x, multicast
    // and reserved (224.0.0.0 and above).
    static bool isHostAddress(unsigned ip);
    // True when the camera of the record can be given the address: a host address that
    // is not an address of this computer, on any adapter (camera and host would clash).
    // `why`, when given, says so for an address of this computer besides its adapter's.
    static bool isCameraAddress(const _ZrDeviceInfo &info, unsigned ip, QString *why = nullptr);
    // Empty unless the address (host order) is one of this computer's; then the message.
    static QString thisHostsAddressProblem(unsigned ip);
    // The IP configuration word SetPersistentIPConfig writes: link-local always, persistent
    // IP and DHCP as asked.
    static unsigned configurationWord(bool dhcp, bool persistent);
    // Empty when the set can work, else the message to show.
    static QString checkAddressSet(unsigned ip, unsigned mask, unsigned gateway);
    // The gateway itself when 0 or inside the network of ip/mask, else 0.
    static unsigned usableGateway(unsigned ip, unsigned mask, unsigned gateway);
    // True when the camera's address is a host of the adapter's network, neither its
    // network nor broadcast address nor the adapter's own, and the camera's own mask
    // puts it in that network.
    static bool isReachable(unsigned adapterIp, unsigned adapterMask, unsigned cameraIp,
                            unsigned cameraMask);
    // Candidate addresses for the automatic ForceIP in an adapter's network, in the
    // order they are tried: network + 133 first when valid, then other hosts.
    static QList<unsigned> automaticCandidates(unsigned adapterIp, unsigned adapterMask,
                                               int maxCount);

    std::string newIp;
    std::string newSubnetMask;
    std::string newGateway;

private:
    bool forceIp(const _ZrDeviceInfo &info, unsigned ip, unsigned mask, unsigned gateway);
    bool cameraShowsAddress(const _ZrDeviceInfo &info, unsigned ip, unsigned mask,
                            unsigned gateway);
    bool fail(const QString &message);
    // ArpProbe::takenAddresses for host-order addresses on the named adapter; false with
    // lastError() when the probe failed.
    bool probeAddresses(const std::string &adapterName, const std::vector<unsigned> &hostOrder,
                        uint64_t ownerMac, std::vector<bool> &taken,
                        std::vector<uint64_t> *holders = nullptr);
    // One write of SetPersistentIPConfig and what it replaces.
    struct PersistentWrite {
        unsigned reg;
        unsigned value;
        unsigned before;
        bool known; // `before` is what the camera held
        QString what;
        QString shown; // the value written, for a message
    };
    // After writes[failed] failed with `status`: puts back what may have reached the
    // camera, or leaves persistent IP off; the message says what it holds.
    static QString putBack(Camera &camera, const std::vector<PersistentWrite> &writes,
                           size_t failed, int status, unsigned offWord);
    // Reads the MAC of the device answering on `camera`; false with lastError() when it is
    // not the record's camera or does not tell.
    bool answersAsCamera(const _ZrDeviceInfo &info);
    // The MAC the device answering on `camera` tells, and the two registers it came from;
    // 0 or the GVCP status of the read.
    int readAnsweringMac(uint64_t *mac, unsigned *high = nullptr, unsigned *low = nullptr);

    std::unique_ptr<Camera> camera;
    uint64_t m_connectedMac = 0; // of the camera that answered ConnectDevice
    QString m_lastError;
};
