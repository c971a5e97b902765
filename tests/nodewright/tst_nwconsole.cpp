/*
 * Drives the console's firmware-update and IP-configuration routines against a ScriptedCamera that
 * answers GVCP on an address chosen per process. It checks their return codes, printed text and
 * the register writes the camera records. Each test gets a fresh camera and a fresh temporary
 * folder, which becomes the global firmwarePath; cleanup sets the path back to ".". ConsoleCapture
 * feeds scripted lines to the routines' prompts and collects what they print. Most tests also
 * check that the last write releases control privilege by writing 0, whatever happened before.
 */
#include "console/flashupdate.h"
#include "console/ipconsole.h"
#include "net/gvcp.h"
#include "scriptedcamera.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <ifaddrs.h>

#include <iostream>
#include <memory>
#include <sstream>

namespace {

// Test rows below note that this is a loopback address, which the console refuses as an address a
// camera can take.
const QByteArray CameraAddress = ScriptedCamera::processAddress(61);

// Feeds standard input from a text and collects standard output while it lives.
struct ConsoleCapture {
    // in and out are declared before oldIn and oldOut, so both streams exist by the time their
    // buffers are swapped in. clear() drops any end-of-input state a previous capture's reading
    // left on std::cin.
    explicit ConsoleCapture(const std::string &input = std::string())
        : in(input), oldIn(std::cin.rdbuf(in.rdbuf())), oldOut(std::cout.rdbuf(out.rdbuf()))
    {
        std::cin.clear();
    }
    // The body runs before the members are destroyed, so cin and cout get their old buffers back
    // before the swapped-in ones go. Nested captures unwind correctly because the inner one is
    // destroyed first and restores the outer one's buffers.
    ~ConsoleCapture()
    {
        std::cin.rdbuf(oldIn);
        std::cout.rdbuf(oldOut);
        std::cin.clear();
    }
    QString text() const { return QString::fromStdString(out.str()); }

    std::istringstream in;
    std::ostringstream out;
    std::streambuf *oldIn;
    std::streambuf *oldOut;
};

// Host-order value of a dotted address, the form the camera's registers are set and compared in. A
// text inet_pton cannot parse leaves it at 0.
unsigned hostIp(const char *text)
{
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return ntohl(a.s_addr);
}

// An address of this computer other than a loopback one that is a host of a /24, or
// empty when it has none.
QString thisComputersAddress()
{
    QString found;
    ifaddrs *entries = nullptr;
    if (getifaddrs(&entries) != 0)
        return found;
    for (ifaddrs *entry = entries; entry && found.isEmpty(); entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const unsigned ip =
            ntohl(reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr.s_addr);
        const unsigned last = ip & 0xFF;
        if (ip >> 24 != 127 && last != 0 && last != 255)
            found = QStringLiteral("%1.%2.%3.%4")
                        .arg(ip >> 24)
                        .arg((ip >> 16) & 0xFF)
                        .arg((ip >> 8) & 0xFF)
                        .arg(last);
    }
    freeifaddrs(entries);
    return found;
}

// A repeating pattern, (i*7+3) mod 256, so a shifted, dropped or repeated block changes the
// flashed bytes and fails the comparison.
QByteArray testImage(int size)
{
    QByteArray image(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        image[i] = char((i * 7 + 3) & 0xFF);
    return image;
}

using Writes = QList<ScriptedCamera::Write>;

} // namespace

// Lets QTest add and fetch the FlashMode column.
Q_DECLARE_METATYPE(ScriptedCamera::FlashMode)

class TestNwConsole : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firmwareUpdate_data();
    void firmwareUpdate();
    void strayAnswersAreIgnored();
    void flashKeySetting_data();
    void flashKeySetting();
    void modelPart_data();
    void modelPart();
    void listFiles();
    void unfitImagesAreRefused_data();
    void unfitImagesAreRefused();
    void statusPollIsPaced();
    void persistentSetIsChecked_data();
    void persistentSetIsChecked();

    void ipConfiguration_data();
    void ipConfiguration();
    void persistentIpNeverOnOverAMix_data();
    void persistentIpNeverOnOverAMix();
    void deviceInfoIsBounded();
    void cameraTextsAndFailedReads_data();
    void cameraTextsAndFailedReads();
    void yesOrNo_data();
    void yesOrNo();

private:
    Flash::Options fastOptions() const
    {
        // Generous: a loaded machine must not make the happy paths miss a deadline.
        Flash::Options o;
        o.programDeadlineMs = 10000;
        o.rebootDeadlineMs = 10000;
        return o;
    }
    // Creates the file in this test's temporary folder, the one firmwarePath points at.
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(m_dir->filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    std::unique_ptr<ScriptedCamera> m_camera;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Firmware file names must start with this model name, "M100_", to match. firmwarePath points the
// console at this test's own folder.
void TestNwConsole::init()
{
    m_camera = std::make_unique<ScriptedCamera>(CameraAddress);
    QVERIFY(m_camera->isListening());
    m_camera->setMemory(Gvcp::RegModelName, "M100");
    m_camera->setMemory(Gvcp::RegDeviceVersion, "1.0.0");
    m_dir = std::make_unique<QTemporaryDir>();
    firmwarePath = m_dir->path().toStdString();
}

void TestNwConsole::cleanup()
{
    m_camera.reset();
    m_dir.reset();
    firmwarePath = ".";
}

// Blocks are at most 512 bytes: 1300 goes out as 512, 512, 276 and 700 as 512, 188. result is 0
// only when the whole update finished. The failure rows expect the code the console prints in
// parentheses. A rebootSilenceMs of -1 means the camera never answers after rebooting, so flashing
// and the reboot succeed but the update still fails.
void TestNwConsole::firmwareUpdate_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("imageSize");
    QTest::addColumn<ScriptedCamera::FlashMode>("flash");
    QTest::addColumn<int>("rebootSilenceMs");
    QTest::addColumn<int>("result");
    QTest::addColumn<QList<unsigned>>("blocks");
    QTest::addColumn<bool>("rebooted");
    QTest::addColumn<QString>("says");

    using F = ScriptedCamera::FlashMode;
    const QString file = QStringLiteral("M100_2.0.1_build7.bin");
    QTest::newRow("three blocks, reboot")
        << file << 1300 << F::Accept << 1500 << 0 << QList<unsigned>{512, 512, 276} << true
        << "firmware upload finished, SUCCESFUL!";
    QTest::newRow("exact block") << "M100_exact.bin" << 512 << F::Accept << 1500 << 0
                                 << QList<unsigned>{512} << true << "SUCCESFUL!";
    QTest::newRow("silent loader") << file << 1300 << F::Silent << 1500 << -1 << QList<unsigned>{}
                                   << false << "the camera is not rebooted";
    QTest::newRow("start refused") << file << 1300 << F::RefuseStart << 1500 << -1
                                   << QList<unsigned>{} << false << "firmware update failed (-1)";
    QTest::newRow("block refused")
        << file << 1300 << F::RefuseBlock << 1500 << -1 << QList<unsigned>{512} << false
        << "firmware update failed (-2)";
    QTest::newRow("program refused")
        << file << 1300 << F::RefuseProgram << 1500 << -1 << QList<unsigned>{512, 512, 276} << false
        << "firmware update failed (-3)";
    QTest::newRow("programming never ends") << file << 700 << F::NeverFinish << 1500 << -1
                                            << QList<unsigned>{512, 188} << false << "timed out";
    QTest::newRow("missing file") << "M100_2.0.1_missing.bin" << -1 << F::Accept << 1500 << -1
                                  << QList<unsigned>{} << false << "firmware update failed (-10)";
    QTest::newRow("other model") << "M100x_2.0.1_build7.bin" << 1300 << F::Accept << 1500 << -1
                                 << QList<unsigned>{} << false << "invalid firmware";
    QTest::newRow("camera never comes back")
        << file << 100 << F::Accept << -1 << -1 << QList<unsigned>{100} << true
        << "the camera did not answer after the reboot";
}

void TestNwConsole::firmwareUpdate()
{
    QFETCH(QString, file);
    QFETCH(int, imageSize);
    QFETCH(ScriptedCamera::FlashMode, flash);
    QFETCH(int, rebootSilenceMs);
    QFETCH(int, result);
    QFETCH(QList<unsigned>, blocks);
    QFETCH(bool, rebooted);
    QFETCH(QString, says);

    // A negative size marks a missing file: an empty image is built and nothing is written.
    const QByteArray image = testImage(qMax(imageSize, 0));
    if (imageSize >= 0)
        writeFile(file, image);
    m_camera->setFlash(flash, 1);
    m_camera->setRebootSilenceMs(rebootSilenceMs);

    Flash::Options options = fastOptions();
    // Deadlines are shortened only for rows that must run out, so they fail after 300 or 1500 ms
    // instead of 10 s.
    if (flash == ScriptedCamera::FlashMode::NeverFinish)
        options.programDeadlineMs = 300;
    if (rebootSilenceMs < 0)
        options.rebootDeadlineMs = 1500;
    ConsoleCapture console;
    QCOMPARE(doFwUpdate(CameraAddress.toStdString(), file.toStdString(), options), result);
    QVERIFY2(console.text().contains(says), qPrintable(console.text()));
    QCOMPARE(m_camera->blockCounts(), blocks);
    QCOMPARE(m_camera->rebooted(), rebooted);
    // On success, the announced length and the bytes the camera received must both match the file.
    if (result == 0) {
        QCOMPARE(m_camera->startLength(), unsigned(image.size()));
        QCOMPARE(m_camera->flashedImage(), image);
    }
    if (!rebooted) {
        // Control goes back after every failure before the reboot.
        const Writes writes = m_camera->writes();
        QVERIFY(!writes.isEmpty());
        QCOMPARE(writes.last(), (ScriptedCamera::Write{Gvcp::RegControlPrivilege, 0}));
    }
}

// Answers that belong to no request must not disturb the upload: 600 bytes still arrive as 512 and
// 88, and the camera reboots.
void TestNwConsole::strayAnswersAreIgnored()
{
    writeFile(QStringLiteral("M100_1_2.bin"), testImage(600));
    m_camera->setStrayAnswers(true);
    ConsoleCapture console;
    QCOMPARE(doFwUpdate(CameraAddress.toStdString(), "M100_1_2.bin", fastOptions()), 0);
    QCOMPARE(m_camera->blockCounts(), (QList<unsigned>{512, 88}));
    QVERIFY(m_camera->rebooted());
}

// The key comes from NODEWRIGHT_FLASH_KEY. Unset gives Flash::DefaultKey; hex with 0x and decimal
// are accepted up to 0xFFFFFFFF. A value past 32 bits, a sign, or any text left over is refused.
// The key column matters only for valid rows.
void TestNwConsole::flashKeySetting_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<unsigned>("key");

    QTest::newRow("unset") << QByteArray() << true << Flash::DefaultKey;
    QTest::newRow("hex") << QByteArray("0x1A2B3C4D") << true << 0x1A2B3C4Du;
    QTest::newRow("decimal") << QByteArray("4096") << true << 4096u;
    QTest::newRow("largest") << QByteArray("0xFFFFFFFF") << true << 0xFFFFFFFFu;
    QTest::newRow("too large") << QByteArray("0x100000000") << false << 0u;
    QTest::newRow("negative") << QByteArray("-1") << false << 0u;
    QTest::newRow("text") << QByteArray("key") << false << 0u;
    QTest::newRow("trailing text") << QByteArray("12ab") << false << 0u;
}

void TestNwConsole::flashKeySetting()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, valid);
    QFETCH(unsigned, key);

    // A null QByteArray stands for unset, as distinct from an empty value.
    if (value.isNull())
        qunsetenv("NODEWRIGHT_FLASH_KEY");
    else
        qputenv("NODEWRIGHT_FLASH_KEY", value);
    unsigned read = 0;
    QCOMPARE(Flash::keyFromEnvironment(&read), valid);
    if (valid) {
        QCOMPARE(read, key);
        // A loader that expects this key takes the update; one with another key stays silent.
        writeFile(QStringLiteral("M100_k.bin"), testImage(10));
        Flash::Options options = fastOptions();
        options.key = read;
        m_camera->setFlashKey(read);
        ConsoleCapture console;
        QCOMPARE(doFwUpdate(CameraAddress.toStdString(), "M100_k.bin", options), 0);
        // Flipping the lowest bit gives a key that differs from the loader's, so the update fails
        // with -1.
        options.key = read ^ 1;
        QCOMPARE(doFwUpdate(CameraAddress.toStdString(), "M100_k.bin", options), -1);
    }
    // Cleared so later tests do not inherit the key.
    qunsetenv("NODEWRIGHT_FLASH_KEY");
}

// The rows show the model part for each name shape. One or two underscores cut at the first, so
// "M100_2.bin" gives "M100". Three underscores keep "M_100". A name with none is kept whole, and a
// leading underscore gives an empty model.
void TestNwConsole::modelPart_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("model");
    QTest::newRow("two underscores") << "M100_2.0.1_build7.bin"
                                     << "M100";
    QTest::newRow("one underscore") << "M100_2.bin"
                                    << "M100";
    QTest::newRow("none") << "M100"
                          << "M100";
    QTest::newRow("three underscores") << "M_100_2.0_b.bin"
                                       << "M_100";
    QTest::newRow("leading underscore") << "_x.bin"
                                        << "";
}

void TestNwConsole::modelPart()
{
    QFETCH(QString, file);
    QFETCH(QString, model);
    QCOMPARE(QString::fromStdString(firmwareModelPart(file.toStdString())), model);
}

// getFiles numbers the matching entries of firmwarePath from 1. The test does not rely on which
// name gets which number, so names are sorted before comparing.
void TestNwConsole::listFiles()
{
    for (const char *name : {"a.bin", "b.txt", "c.bin"})
        writeFile(QString::fromLatin1(name), "x");
    // Only files are firmware images: a folder is never offered.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("d.bin")));
    std::map<int, std::string> files;
    QVERIFY(getFiles(files, ".bin"));
    QCOMPARE(files.size(), size_t(2));
    QCOMPARE(files.begin()->first, 1);
    QCOMPARE(files.rbegin()->first, 2);
    QStringList names;
    for (const auto &f : files)
        names << QString::fromStdString(f.second);
    names.sort();
    QCOMPARE(names, (QStringList{"a.bin", "c.bin"}));

    std::map<int, std::string> none;
    // No match returns false, as does a folder that does not exist, and the map stays empty.
    QVERIFY(!getFiles(none, ".hex"));
    firmwarePath = m_dir->filePath(QStringLiteral("missing")).toStdString();
    QVERIFY(!getFiles(none, ""));
    QVERIFY(none.empty());
}

// Both rows use a name that passes the model check, so only the image itself can be refused.
void TestNwConsole::unfitImagesAreRefused_data()
{
    QTest::addColumn<bool>("folder"); // else an empty file
    QTest::addColumn<QString>("says");
    QTest::newRow("folder named for the model") << true << "is not a file";
    QTest::newRow("empty image") << false << "is empty";
}

void TestNwConsole::unfitImagesAreRefused()
{
    QFETCH(bool, folder);
    QFETCH(QString, says);
    const QString file = QStringLiteral("M100_2.0.1_build7.bin");
    if (folder)
        QVERIFY(QDir(m_dir->path()).mkdir(file));
    else
        writeFile(file, QByteArray());

    ConsoleCapture console;
    QCOMPARE(doFwUpdate(CameraAddress.toStdString(), file.toStdString(), fastOptions()), -1);
    QVERIFY2(console.text().contains(says), qPrintable(console.text()));
    QVERIFY2(console.text().contains(QLatin1String("the camera is not rebooted")),
             qPrintable(console.text()));
    // Nothing went to the flash loader, the camera was not rebooted, control went back.
    QCOMPARE(m_camera->flashRequests(), 0);
    QVERIFY(!m_camera->rebooted());
    const Writes writes = m_camera->writes();
    QCOMPARE(writes.last(), (ScriptedCamera::Write{Gvcp::RegControlPrivilege, 0}));
}

void TestNwConsole::statusPollIsPaced()
{
    // A loader that is busy flashing is asked again only after a pause.
    writeFile(QStringLiteral("M100_1_2.bin"), testImage(700));
    m_camera->setFlash(ScriptedCamera::FlashMode::NeverFinish);
    Flash::Options options = fastOptions();
    options.programDeadlineMs = 1000;
    unsigned ip = 0;
    // epcs_program takes the address in network order, as inet_pton writes it.
    inet_pton(AF_INET, CameraAddress, &ip);
    ConsoleCapture console;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(epcs_program(ip, m_dir->filePath(QStringLiteral("M100_1_2.bin")).toStdString(),
                          options),
             int(Flash::ProgramTimedOut));
    const qint64 elapsed = timer.elapsed();
    // Start, two blocks and the program command come first.
    const int polls = m_camera->flashRequests() - 4;
    QVERIFY2(polls >= 1, qPrintable(QString::number(polls)));
    // At most one request per 10 ms (the pause is 50 ms); without a pause tens of
    // thousands in a second.
    QVERIFY2(polls <= 1 + elapsed / 10,
             qPrintable(QStringLiteral("%1 polls in %2 ms").arg(polls).arg(elapsed)));
}

void TestNwConsole::persistentSetIsChecked_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("says"); // empty: written
    QTest::newRow("no mask") << "0.0.0.0"
                             << "The subnet mask 0.0.0.0 is not a valid mask.";
    QTest::newRow("mask with holes") << "255.0.255.0"
                                     << "The subnet mask 255.0.255.0 is not a valid mask.";
    // The camera's address is the persistent one: here a loopback address.
    QTest::newRow("a host of its network, but loopback")
        << "255.255.255.0"
        << QStringLiteral("The IP address %1 is not one a camera can take")
               .arg(QString::fromLatin1(CameraAddress));
}

void TestNwConsole::persistentSetIsChecked()
{
    QFETCH(QString, mask);
    QFETCH(QString, says);
    // set.ip and set.mask are in network order, as inet_pton writes them.
    IPV4Set set;
    inet_pton(AF_INET, CameraAddress, &set.ip);
    inet_pton(AF_INET, qPrintable(mask), &set.mask);
    ConsoleCapture console;
    QCOMPARE(replacePersistentIpSet(&set, false), says.isEmpty() ? 0 : -1);
    if (says.isEmpty()) {
        QCOMPARE(m_camera->registerValue(Gvcp::RegPersistentMask), hostIp(qPrintable(mask)));
        QVERIFY(console.text().contains(QLatin1String("persistent IP setting was set succesfully")));
    } else {
        // Refused before anything goes to the camera.
        QVERIFY2(console.text().contains(says), qPrintable(console.text()));
        // A refused set leaves the camera without a single write, not even the taking of control.
        QCOMPARE(m_camera->writes(), Writes());
    }
}

// Each input answers the prompts in order, and the writes after taking control and setting the
// heartbeat timeout are compared. Choice 2 writes configuration word 6 and choice 3 writes 4. A
// typed persistent set writes address, mask, gateway 0 and word 5. Invalid choices and answers
// such as "maybe" or "10.1.2" are asked again. End of input at any prompt returns -1 with only the
// release written.
void TestNwConsole::ipConfiguration_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<unsigned>("refusedWrite");
    QTest::addColumn<int>("result");
    QTest::addColumn<Writes>("expected"); // writes after control and heartbeat timeout
    QTest::addColumn<QString>("says");

    using W = ScriptedCamera::Write;
    const W release{Gvcp::RegControlPrivilege, 0};

    QTest::newRow("DHCP") << "2\n"
                          << 0u << 0 << Writes{{Gvcp::RegIpConfig, 6}, release}
                          << "set configuration succesfully";
    QTest::newRow("LLA after invalid choices")
        << "7\nnone\n3\n"
        << 0u << 0 << Writes{{Gvcp::RegIpConfig, 4}, release} << "Invalid choice: 7";
    // The camera's own address is the persistent one offered: here a loopback address,
    // which no camera can keep.
    QTest::newRow("persistent, current address")
        << "1\nmaybe\nYES\n"
        << 0u << -1 << Writes{release} << "invalid, enter again";
    const Writes typedWritten{{Gvcp::RegPersistentIp, hostIp("10.1.2.3")},
                              {Gvcp::RegPersistentMask, hostIp("255.255.0.0")},
                              {Gvcp::RegPersistentGateway, 0},
                              {Gvcp::RegIpConfig, 5},
                              release};
    QTest::newRow("persistent, typed address")
        << "1\nno\n10.1.2\n10.1.2.3\n255.255.0.0\n"
        << 0u << 0 << typedWritten << "new ip address:  10.1.2.3";
    QTest::newRow("end of input at the choice")
        << "" << 0u << -1 << Writes{release} << "nothing was written";
    QTest::newRow("end of input after invalid choice")
        << "9\n"
        << 0u << -1 << Writes{release} << "nothing was written";
    QTest::newRow("end of input at yes or no")
        << "1\n"
        << 0u << -1 << Writes{release} << "nothing was written";
    QTest::newRow("end of input at the mask")
        << "1\nno\n10.1.2.3\n"
        << 0u << -1 << Writes{release} << "nothing was written";
    // Nothing more is written after a failure; what was written goes back.
    QTest::newRow("refused mask keeps persistent IP off")
        << "1\nno\n10.1.2.3\n255.255.0.0\n"
        << Gvcp::RegPersistentMask << -1
        << Writes{{Gvcp::RegPersistentIp, hostIp("10.1.2.3")}, {Gvcp::RegPersistentIp, 0}, release}
        << "set persistent IP setting error";
    // A set no host could reach the camera at is refused and asked again.
    QTest::newRow("broadcast address without a mask, then a valid set")
        << "1\nno\n255.255.255.255\n0.0.0.0\n10.1.2.3\n255.255.0.0\n"
        << 0u << 0 << typedWritten << "The subnet mask 0.0.0.0 is not a valid mask.";
    QTest::newRow("mask with holes, then end of input")
        << "1\nno\n10.1.2.3\n255.0.255.0\n"
        << 0u << -1 << Writes{release} << "The subnet mask 255.0.255.0 is not a valid mask.";
    QTest::newRow("broadcast address of its network")
        << "1\nno\n10.1.255.255\n255.255.0.0\n"
        << 0u << -1 << Writes{release}
        << "The IP address 10.1.255.255 is the network or broadcast address of its subnet.";
    QTest::newRow("refused configuration word")
        << "2\n"
        << Gvcp::RegIpConfig << -1 << Writes{release} << "set configuration error";
    // No host reaches a camera that starts on such an address: nothing is written.
    const auto noCameraAddress = [&](const char *name, const char *address) {
        QTest::newRow(name) << QStringLiteral("1\nno\n%1\n255.255.255.0\n").arg(address) << 0u
                            << -1 << Writes{release}
                            << QStringLiteral("The IP address %1 is not one a camera can take")
                                   .arg(address);
    };
    noCameraAddress("loopback address", "127.0.0.5");
    noCameraAddress("multicast address", "239.1.1.1");
    noCameraAddress("0.x address", "0.1.2.3");
    // Camera and computer would clash; %own stands for an address of this computer.
    QTest::newRow("an address of this computer")
        << "1\nno\n%own\n255.255.255.0\n"
        << 0u << -1 << Writes{release} << "%own is an address of this computer (";
    // "yes" keeps the camera's current address, a loopback one here, which is refused.
    QTest::newRow("current address on the loopback")
        << "1\nyes\n"
        << 0u << -1 << Writes{release}
        << QStringLiteral("The IP address %1 is not one a camera can take")
               .arg(QString::fromLatin1(CameraAddress));
}

void TestNwConsole::ipConfiguration()
{
    QFETCH(QString, input);
    QFETCH(unsigned, refusedWrite);
    QFETCH(int, result);
    QFETCH(Writes, expected);
    QFETCH(QString, says);

    // %own is replaced, in both the input and the expected text, with an address of this computer
    // found at run time. With none available, the row is skipped.
    if (input.contains(QLatin1String("%own"))) {
        const QString own = thisComputersAddress();
        if (own.isEmpty())
            QSKIP("this computer has no address but loopback ones");
        input.replace(QLatin1String("%own"), own);
        says.replace(QLatin1String("%own"), own);
    }
    // A refusedWrite of 0 means every write is accepted.
    if (refusedWrite)
        m_camera->refuseWrite(refusedWrite);
    IPV4Set set;
    inet_pton(AF_INET, CameraAddress, &set.ip);
    // hostIp gives host order, so htonl puts the mask back into network order to match set.ip.
    set.mask = htonl(hostIp("255.255.255.0"));

    ConsoleCapture console(input.toStdString());
    QCOMPARE(replaceCurrentIpConfig(&set, true), result);
    QVERIFY2(console.text().contains(says), qPrintable(console.text()));

    // Control is taken before the heartbeat timeout is set; the heartbeat only reads.
    const Writes writes = m_camera->writes();
    QVERIFY(writes.size() >= 2);
    QCOMPARE(writes[0], (ScriptedCamera::Write{Gvcp::RegControlPrivilege, 3}));
    QCOMPARE(writes[1], (ScriptedCamera::Write{Gvcp::RegHeartbeatTimeout, 3000}));
    QCOMPARE(writes.mid(2), expected);
}

void TestNwConsole::persistentIpNeverOnOverAMix_data()
{
    QTest::addColumn<unsigned>("failing"); // the register whose write is refused
    QTest::addColumn<unsigned>("value");
    QTest::addColumn<unsigned>("unread"); // whose previous value cannot be read, or 0
    QTest::addColumn<QList<unsigned>>("held"); // address, mask, gateway, word
    QTest::addColumn<QString>("says");

    // The camera holds 10.9.0.50/24, gateway 10.9.0.1, persistent IP on; the console
    // writes 172.16.5.10/16 without a gateway.
    const QList<unsigned> previous{hostIp("10.9.0.50"), hostIp("255.255.255.0"),
                                   hostIp("10.9.0.1"), 5};
    const QString back = QStringLiteral(
        "set persistent IP setting error\nWriting the %1 failed (refused: 0x8006, access "
        "denied). The values written were written back: the camera holds its previous IP "
        "configuration, persistent IP address, subnet mask and gateway.");
    QTest::newRow("mask refused") << Gvcp::RegPersistentMask << hostIp("255.255.0.0") << 0u
                                  << previous << back.arg("persistent subnet mask");
    QTest::newRow("gateway refused") << Gvcp::RegPersistentGateway << 0u << 0u << previous
                                     << back.arg("persistent gateway");
    // Every write of word 5 is refused, the put-back's too: the old addresses with
    // persistent IP off.
    QTest::newRow("new word refused")
        << Gvcp::RegIpConfig << 5u << 0u
        << QList<unsigned>{hostIp("10.9.0.50"), hostIp("255.255.255.0"), hostIp("10.9.0.1"), 4}
        << QStringLiteral("set configuration error\nWriting the IP configuration failed");
    // What cannot be put back leaves persistent IP off.
    QTest::newRow("mask refused, previous address unread")
        << Gvcp::RegPersistentMask << hostIp("255.255.0.0") << Gvcp::RegPersistentIp
        << QList<unsigned>{hostIp("172.16.5.10"), hostIp("255.255.255.0"), hostIp("10.9.0.1"), 4}
        << QStringLiteral("Persistent IP is now off");
}

void TestNwConsole::persistentIpNeverOnOverAMix()
{
    QFETCH(unsigned, failing);
    QFETCH(unsigned, value);
    QFETCH(unsigned, unread);
    QFETCH(QList<unsigned>, held);
    QFETCH(QString, says);

    const unsigned registers[] = {Gvcp::RegPersistentIp, Gvcp::RegPersistentMask,
                                  Gvcp::RegPersistentGateway, Gvcp::RegIpConfig};
    const QList<unsigned> previous{hostIp("10.9.0.50"), hostIp("255.255.255.0"),
                                   hostIp("10.9.0.1"), 5};
    for (int i = 0; i < 4; ++i)
        m_camera->setRegister(registers[i], previous[i]);
    // Only writing this value to this register is refused. The mask row shows the previous mask
    // can still be written back.
    m_camera->refuseWriteOf(failing, value);
    if (unread)
        m_camera->refuseRead(unread);
    IPV4Set set;
    inet_pton(AF_INET, CameraAddress, &set.ip);
    set.mask = htonl(hostIp("255.0.0.0"));

    ConsoleCapture console("1\nno\n172.16.5.10\n255.255.0.0\n");
    QCOMPARE(replaceCurrentIpConfig(&set, false), -1);
    QVERIFY2(console.text().contains(says), qPrintable(console.text()));
    QVERIFY2(!console.text().contains(QLatin1String("set configuration succesfully")),
             qPrintable(console.text()));
    QList<unsigned> values;
    for (unsigned reg : registers)
        values << m_camera->registerValue(reg);
    // Held values are read straight from the camera's registers, whatever the console printed.
    QCOMPARE(values, held);
    QCOMPARE(m_camera->writes().last(), (ScriptedCamera::Write{Gvcp::RegControlPrivilege, 0}));
}

void TestNwConsole::deviceInfoIsBounded()
{
    // Fields filled to their last byte, with no terminating zero.
    m_camera->setMemory(Gvcp::RegModelName, QByteArray(32, 'M'));
    m_camera->setMemory(Gvcp::RegDeviceVersion, QByteArray(32, 'V'));
    m_camera->setMemory(Gvcp::RegManufacturerInfo, QByteArray(48, 'I'));
    m_camera->setMemory(Gvcp::RegSerialNumber, QByteArray(16, 'S'));
    m_camera->setMemory(Gvcp::RegUserDefinedName, QByteArray(16, 'U'));
    m_camera->setRegister(Gvcp::RegMacHigh, 0x021A);
    m_camera->setRegister(Gvcp::RegMacLow, 0x2B3C4D5E);
    m_camera->setRegister(Gvcp::RegIpConfig, 5);
    m_camera->setRegister(Gvcp::RegIpConfigCapability, 7);

    ConsoleCapture console;
    // Each field must show all its bytes and end right there with a newline, so nothing past the
    // field's size is printed.
    QCOMPARE(doIpConfigHelper(CameraAddress.toStdString()), 0);
    const QString text = console.text();
    QVERIFY2(text.contains("Model:            " + QString(32, 'M') + "\n"), qPrintable(text));
    QVERIFY(text.contains("Firmware Version: " + QString(32, 'V') + "\n"));
    QVERIFY(text.contains("Firmware Info:    " + QString(48, 'I') + "\n"));
    QVERIFY(text.contains("Serial No:        " + QString(16, 'S') + "\n"));
    QVERIFY(text.contains("User Id:          " + QString(16, 'U') + "\n"));
    // The MAC is built from RegMacHigh's two bytes and RegMacLow's four: 0x021A and 0x2B3C4D5E
    // print as 02:1A:2B:3C:4D:5E.
    QVERIFY(text.contains("Mac address:      02:1A:2B:3C:4D:5E\n"));
    // The first column follows configuration word 5 and the second capability 7, so DHCP shows [N]
    // in one and [Y] in the other.
    QVERIFY(text.contains(
        "Persistent IP  [Y]\t[Y]\nDHCP           [N]\t[Y]\nLLA            [Y]\t[Y]\n"));
    QCOMPARE(m_camera->writes().last(), (ScriptedCamera::Write{Gvcp::RegControlPrivilege, 0}));

    // A second capture keeps this output apart. 300 is not a valid octet, so the address is
    // refused with -1.
    ConsoleCapture again;
    QCOMPARE(doIpConfigHelper("127.0.0.300"), -1);
}

void TestNwConsole::cameraTextsAndFailedReads_data()
{
    QTest::addColumn<bool>("firmware"); // else the identity dump
    QTest::addColumn<QStringList>("lines");
    // The camera's texts carry terminal controls: clear screen, bell, carriage return, an
    // 8-bit control sequence introducer.
    QTest::newRow("identity dump")
        << false
        << QStringList{
               "Model:            ?[2J?M100?\n",
               "Manufacturer:     Ma?31mker\n",
               "Serial No:        read failed\n",
               "Mac address:      read failed\n",
               "\nCurrent IP Setting:\n-----------------------------\nIp:          read failed\n"
               "Subnet Mask: 255.255.255.0\n",
               "Persistent IP  read failed\t[Y]\nDHCP           read failed\t[Y]\n"};
    QTest::newRow("firmware update")
        << true
        << QStringList{"modelname ?[2J?M100?\n", "device version read failed\n",
                       "invalid firmware\n"};
}

void TestNwConsole::cameraTextsAndFailedReads()
{
    QFETCH(bool, firmware);
    QFETCH(QStringList, lines);
    // The expected lines show each control byte printed as '?': ESC, BEL and CR in the model name,
    // and 0x9b in the manufacturer name.
    m_camera->setMemory(Gvcp::RegModelName, QByteArray("\x1b[2J\x07M100\r"));
    m_camera->setMemory(Gvcp::RegManufacturerName,
                        QByteArray("Ma\x9b"
                                   "31mker"));
    m_camera->setRegister(Gvcp::RegCurrentMask, hostIp("255.255.255.0"));
    m_camera->setRegister(Gvcp::RegIpConfigCapability, 7);
    // Each refused read prints "read failed" in place of the value. With the device version
    // unread, the firmware update gives up with "invalid firmware".
    for (unsigned reg : {Gvcp::RegSerialNumber, Gvcp::RegMacLow, Gvcp::RegCurrentIp,
                         Gvcp::RegIpConfig, Gvcp::RegDeviceVersion})
        m_camera->refuseRead(reg);

    ConsoleCapture console;
    if (firmware) {
        writeFile(QStringLiteral("M100_1_2.bin"), testImage(600));
        QCOMPARE(doFwUpdate(CameraAddress.toStdString(), "M100_1_2.bin", fastOptions()), -1);
    } else {
        QCOMPARE(doIpConfigHelper(CameraAddress.toStdString()), 0);
    }
    // Kept as raw bytes so a non-ASCII byte is not changed by a UTF-8 conversion before the check.
    const std::string out = console.out.str();
    for (const QString &line : lines)
        QVERIFY2(out.find(line.toStdString()) != std::string::npos,
                 qPrintable(line + QLatin1String(" in:\n") + console.text()));
    // Every output byte must be a newline, a tab or printable ASCII, so no camera text reaches the
    // terminal as a control.
    for (unsigned char c : out)
        QVERIFY2(c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7f),
                 qPrintable(QStringLiteral("byte %1").arg(c)));
}

// GoFurther reads lines until one is yes or no in any case. "y" and an empty line are asked again,
// and end of input gives no answer.
void TestNwConsole::yesOrNo_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("answer"); // 1 yes, 0 no, -1 none
    QTest::newRow("yes") << "Yes\n" << 1;
    QTest::newRow("no after junk") << "y\n\nNO\n" << 0;
    QTest::newRow("end of input") << "" << -1;
    QTest::newRow("end of input after junk") << "perhaps\n" << -1;
}

void TestNwConsole::yesOrNo()
{
    QFETCH(QString, input);
    QFETCH(int, answer);
    ConsoleCapture console(input.toStdString());
    const std::optional<bool> got = GoFurther();
    // No answer maps to -1 so it can be compared with the column.
    QCOMPARE(got.has_value() ? int(*got) : -1, answer);
}

LUMIVEX_TEST_MAIN(TestNwConsole)
#include "tst_nwconsole.moc"
