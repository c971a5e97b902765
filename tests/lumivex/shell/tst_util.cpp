// Number parsing, representation overrides, pixel-format facts, folders, paths,
// the producer search path, display names and the bounded ring.

#include "testsupport.h"
#include "zrcring.h"
#include "zrcutil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <pfnc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <thread>
#include <unistd.h>

namespace {

// Creates an empty file at path, or empties one that already exists, because write-only opening
// truncates it.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Returns this process's resident memory in bytes. The second field of /proc/self/statm counts
// resident pages, and this multiplies it by the page size. Returns -1 when the file cannot be
// opened.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

} // namespace

class TestUtil : public QObject
{
    Q_OBJECT

private slots:
    // A point followed by exactly three digits is read as a group separator, so "1.500" gives 1500
    // and "0.001" gives 1. A point with any other digit count, or any comma, marks decimals. Text
    // with no number gives 0 and sets the flag to false.
    void stringToDouble_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("ok");
        QTest::newRow("comma") << "1,5" << 1.5 << true;
        QTest::newRow("point") << "1.5" << 1.5 << true;
        QTest::newRow("point as group separator") << "1.500" << 1500.0 << true;
        QTest::newRow("point before three digits") << "0.001" << 1.0 << true;
        QTest::newRow("point and three digits") << "2.125" << 2125.0 << true;
        QTest::newRow("negative comma") << "-0,25" << -0.25 << true;
        QTest::newRow("integer") << "42" << 42.0 << true;
        QTest::newRow("exponent") << "1e3" << 1000.0 << true;
        QTest::newRow("no number") << "abc" << 0.0 << false;
        QTest::newRow("empty") << "" << 0.0 << false;
    }

    void stringToDouble()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(bool, ok);
        // parsed starts as the opposite of the expected flag, so the comparison proves that
        // StringToDouble really wrote it.
        bool parsed = !ok;
        QCOMPARE(ZrCUtil::StringToDouble(text, &parsed), value);
        QCOMPARE(parsed, ok);
        // Calling without the flag pointer must give the same value, so the pointer is optional.
        QCOMPARE(ZrCUtil::StringToDouble(text), value);
    }

    // The codes come from the bundled :/settings.ini. A feature that the file doesn't list gets 7.
    void representation_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<int>("code");
        QTest::newRow("ip address") << "GevCurrentIPAddress" << 5;
        QTest::newRow("persistent gateway") << "GevPersistentDefaultGateway" << 5;
        QTest::newRow("multicast") << "GevMCDA" << 5;
        QTest::newRow("mac") << "GevMACAddress" << 6;
        QTest::newRow("not listed") << "PayloadSize" << 7;
    }

    void representation()
    {
        QFETCH(QString, feature);
        QFETCH(int, code);
        QFile resource(":/settings.ini");
        QVERIFY(resource.open(QIODevice::ReadOnly));
        // The resource's size is pinned, so any edit to the file fails here before the codes are
        // compared.
        QCOMPARE(resource.size(), qint64(324));
        QSettings settings(":/settings.ini", QSettings::IniFormat);
        QCOMPARE(ZrCUtil::GetRepresentationFromSettings(&settings, feature), code);
    }

    void representationNotANumber()
    {
        QTemporaryDir dir;
        QSettings settings(dir.path() + "/r.ini", QSettings::IniFormat);
        // The value sits in group Feature.Representation under the feature's name. Text that is
        // not a number gives 0, not the 7 that an unlisted feature gets.
        settings.setValue("Feature.Representation/Odd", "text");
        QCOMPARE(ZrCUtil::GetRepresentationFromSettings(&settings, "Odd"), 0);
    }

    // Each row gives a code, the standard code it maps to, whether it is supported and coloured,
    // its effective bits per pixel and its largest pixel value.
    void pixelFormats_data()
    {
        QTest::addColumn<quint64>("code");
        QTest::addColumn<quint64>("standard");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("colored");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("maxValue");
        // Short SDK codes: only standardised, never supported as they stand; their
        // format field counts as colour, so callers standardise first.
        QTest::newRow("short Mono8")
            << quint64(0x101) << quint64(pfnc::Mono8) << false << true << 0 << 0;
        QTest::newRow("short Mono16")
            << quint64(0x105) << quint64(pfnc::Mono16) << false << true << 0 << 0;
        QTest::newRow("short BayerGR16")
            << quint64(0x315) << quint64(pfnc::BayerGR16) << false << true << 0 << 0;
        QTest::newRow("short BayerRG10")
            << quint64(0x322) << quint64(pfnc::BayerRG10) << false << true << 0 << 0;
        QTest::newRow("short BayerGB12")
            << quint64(0x333) << quint64(pfnc::BayerGB12) << false << true << 0 << 0;
        QTest::newRow("short BayerBG8")
            << quint64(0x341) << quint64(pfnc::BayerBG8) << false << true << 0 << 0;
        // Short codes with no standard counterpart come back unchanged and still answer as
        // unsupported.
        QTest::newRow("short 0x104 kept")
            << quint64(0x104) << quint64(0x104) << false << true << 0 << 0;
        QTest::newRow("short 0x314 kept")
            << quint64(0x314) << quint64(0x314) << false << true << 0 << 0;
        // Standard codes.
        QTest::newRow("Mono8") << quint64(pfnc::Mono8) << quint64(pfnc::Mono8) << true << false << 8
                               << 255;
        // The largest value follows the data depth, not the storage size. Mono10 takes 16 bits per
        // pixel yet tops out at 1023, which is 2^10 - 1, while Mono10Packed takes 12 bits for the
        // same range.
        QTest::newRow("Mono10") << quint64(pfnc::Mono10) << quint64(pfnc::Mono10) << true << false
                                << 16 << 1023;
        QTest::newRow("Mono10Packed") << quint64(pfnc::Mono10Packed) << quint64(pfnc::Mono10Packed)
                                      << false << false << 12 << 1023;
        QTest::newRow("Mono12") << quint64(pfnc::Mono12) << quint64(pfnc::Mono12) << true << false
                                << 16 << 4095;
        QTest::newRow("Mono12Packed") << quint64(pfnc::Mono12Packed) << quint64(pfnc::Mono12Packed)
                                      << true << false << 12 << 4095;
        QTest::newRow("Mono16") << quint64(pfnc::Mono16) << quint64(pfnc::Mono16) << true << false
                                << 16 << 65535;
        QTest::newRow("Mono14") << quint64(0x01100025) << quint64(0x01100025) << false << true << 16
                                << 0;
        QTest::newRow("BayerGR8") << quint64(pfnc::BayerGR8) << quint64(pfnc::BayerGR8) << true
                                  << true << 8 << 255;
        QTest::newRow("BayerRG8") << quint64(pfnc::BayerRG8) << quint64(pfnc::BayerRG8) << true
                                  << true << 8 << 255;
        QTest::newRow("BayerGB8") << quint64(pfnc::BayerGB8) << quint64(pfnc::BayerGB8) << true
                                  << true << 8 << 255;
        QTest::newRow("BayerBG8") << quint64(pfnc::BayerBG8) << quint64(pfnc::BayerBG8) << true
                                  << true << 8 << 255;
        QTest::newRow("BayerGR10")
            << quint64(pfnc::BayerGR10) << quint64(pfnc::BayerGR10) << true << true << 16 << 1023;
        QTest::newRow("BayerBG10")
            << quint64(pfnc::BayerBG10) << quint64(pfnc::BayerBG10) << true << true << 16 << 1023;
        QTest::newRow("BayerGR12")
            << quint64(pfnc::BayerGR12) << quint64(pfnc::BayerGR12) << true << true << 16 << 4095;
        QTest::newRow("BayerBG12")
            << quint64(pfnc::BayerBG12) << quint64(pfnc::BayerBG12) << true << true << 16 << 4095;
        QTest::newRow("BayerGR16")
            << quint64(pfnc::BayerGR16) << quint64(pfnc::BayerGR16) << true << true << 16 << 65535;
        QTest::newRow("BayerBG16")
            << quint64(pfnc::BayerBG16) << quint64(pfnc::BayerBG16) << true << true << 16 << 65535;
        QTest::newRow("BayerGR12Packed")
            << quint64(pfnc::BayerGR12Packed) << quint64(pfnc::BayerGR12Packed) << true << true
            << 12 << 4095;
        QTest::newRow("BayerBG12Packed")
            << quint64(pfnc::BayerBG12Packed) << quint64(pfnc::BayerBG12Packed) << true << true
            << 12 << 4095;
        QTest::newRow("BayerRG10")
            << quint64(pfnc::BayerRG10) << quint64(pfnc::BayerRG10) << true << true << 16 << 1023;
        QTest::newRow("BayerGB10")
            << quint64(pfnc::BayerGB10) << quint64(pfnc::BayerGB10) << true << true << 16 << 1023;
        QTest::newRow("BayerRG12")
            << quint64(pfnc::BayerRG12) << quint64(pfnc::BayerRG12) << true << true << 16 << 4095;
        QTest::newRow("BayerGB12")
            << quint64(pfnc::BayerGB12) << quint64(pfnc::BayerGB12) << true << true << 16 << 4095;
        QTest::newRow("BayerRG16")
            << quint64(pfnc::BayerRG16) << quint64(pfnc::BayerRG16) << true << true << 16 << 65535;
        QTest::newRow("BayerGB16")
            << quint64(pfnc::BayerGB16) << quint64(pfnc::BayerGB16) << true << true << 16 << 65535;
        QTest::newRow("BayerRG12Packed")
            << quint64(pfnc::BayerRG12Packed) << quint64(pfnc::BayerRG12Packed) << true << true
            << 12 << 4095;
        QTest::newRow("BayerGB12Packed")
            << quint64(pfnc::BayerGB12Packed) << quint64(pfnc::BayerGB12Packed) << true << true
            << 12 << 4095;
        QTest::newRow("short Mono10")
            << quint64(0x102) << quint64(pfnc::Mono10) << false << true << 0 << 0;
        QTest::newRow("short Mono12")
            << quint64(0x103) << quint64(pfnc::Mono12) << false << true << 0 << 0;
        QTest::newRow("short BayerGR8")
            << quint64(0x311) << quint64(pfnc::BayerGR8) << false << true << 0 << 0;
        QTest::newRow("short BayerRG16")
            << quint64(0x325) << quint64(pfnc::BayerRG16) << false << true << 0 << 0;
        QTest::newRow("short BayerGB10")
            << quint64(0x332) << quint64(pfnc::BayerGB10) << false << true << 0 << 0;
        QTest::newRow("short BayerBG12")
            << quint64(0x343) << quint64(pfnc::BayerBG12) << false << true << 0 << 0;
        QTest::newRow("display RGB")
            << quint64(0x02180000) << quint64(0x02180000) << true << true << 24 << 0;
        QTest::newRow("RGB8") << quint64(pfnc::RGB8) << quint64(pfnc::RGB8) << false << true << 24
                              << 0;
        QTest::newRow("Mono10p outside")
            << quint64(0x010A0046) << quint64(0x010A0046) << false << true << 10 << 0;
        // Setting a bit above the low 32 makes the code unsupported. It still answers as not
        // coloured, with 8 bits and a maximum of 255.
        QTest::newRow("high bits ignored by colour test")
            << quint64(0x1'0108'0001ULL) << quint64(0x1'0108'0001ULL) << false << false << 8 << 255;
    }

    void pixelFormats()
    {
        QFETCH(quint64, code);
        QFETCH(quint64, standard);
        QFETCH(bool, supported);
        QFETCH(bool, colored);
        QFETCH(int, bits);
        QFETCH(int, maxValue);
        QCOMPARE(ZrCUtil::GetStandardPixelFormat(code), standard);
        QCOMPARE(ZrCUtil::IsFormatSupported(code), supported);
        QCOMPARE(ZrCUtil::IsColoredFormat(code), colored);
        QCOMPARE(ZrCUtil::GetEffectivePixelSize(code), bits);
        QCOMPARE(ZrCUtil::GetMaxPixelValue(code), maxValue);
        // The buffer size depends only on the colour answer. A format that is not coloured needs
        // 640 * 480 = 307200 bytes whatever its depth, and a coloured one needs four times that,
        // 1228800.
        QCOMPARE(ZrCUtil::CalculateBufferSize(640, 480, code),
                 colored ? quint64(1228800) : quint64(307200));
    }

    void mathAverage()
    {
        const int values[] = {1, 2};
        QCOMPARE(ZrCUtil::MathAverage(values, 2), 1.5);
        // A count of zero gives 0.0 rather than dividing by zero.
        QCOMPARE(ZrCUtil::MathAverage(values, 0), 0.0);
        // Three times INT_MAX is 6442450941, which is beyond int. An exact result of 2147483647
        // therefore shows that the sum is not held in an int.
        const int big[] = {2147483647, 2147483647, 2147483647};
        QCOMPARE(ZrCUtil::MathAverage(big, 3), 2147483647.0);
    }

    // Backslashes become slashes and doubled separators shrink. Note that three slashes become
    // two, while three backslashes become one. ".." segments are left as written.
    void uniformPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("uniform");
        QTest::newRow("backslashes") << "C:\\a\\b"
                                     << "C:/a/b";
        QTest::newRow("double backslash") << "a\\\\b"
                                          << "a/b";
        QTest::newRow("three backslashes") << "a\\\\\\b"
                                           << "a/b";
        QTest::newRow("two slashes") << "a//b"
                                     << "a/b";
        QTest::newRow("three slashes") << "a///b"
                                       << "a//b";
        QTest::newRow("unchanged") << "/usr/lib/../cti"
                                   << "/usr/lib/../cti";
    }

    void uniformPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, uniform);
        QCOMPARE(ZrCUtil::MakeUniformPath(path), uniform);
    }

    // The comparison ignores case and how separators are spelled. A trailing slash still makes two
    // paths differ, and ".." is not resolved.
    void compareDir_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("equal");
        QTest::newRow("case") << "/opt/CTI/a.cti"
                              << "/opt/cti/A.CTI" << true;
        QTest::newRow("double slash") << "/opt//cti"
                                      << "/opt/cti" << true;
        QTest::newRow("backslashes") << "\\opt\\cti"
                                     << "/opt/cti" << true;
        QTest::newRow("trailing slash") << "/opt/cti/"
                                        << "/opt/cti" << false;
        QTest::newRow("dot dot kept") << "/a/../b"
                                      << "/b" << false;
    }

    void compareDir()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, equal);
        QCOMPARE(ZrCUtil::CompareDir(first, second), equal);
    }

    // Folders in the list are separated by ':' only. Empty elements and missing folders are
    // skipped. "@A;@B" names one folder that doesn't exist, so that row finds nothing.
    void enumFiles_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("expectedNames");
        QTest::newRow("two folders")
            << "@A:@B" << QStringList{"a1.cti", "a2.cti", "b1.cti", "b2.cti", "b3.CTI"};
        QTest::newRow("empty elements skipped") << ":@A::" << QStringList{"a1.cti", "a2.cti"};
        QTest::newRow("missing folder")
            << "@A/none:@B" << QStringList{"b1.cti", "b2.cti", "b3.CTI"};
        QTest::newRow("only empty") << "::" << QStringList{};
        QTest::newRow("semicolon is no separator") << "@A;@B" << QStringList{};
    }

    void enumFiles()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, expectedNames);
        QTemporaryDir root;
        const QString a = root.path() + "/A", b = root.path() + "/B";
        // The folder named sub.cti matches the pattern but must not be listed, and its inner.cti
        // must not be listed either, so subfolders are not searched.
        QDir().mkpath(a + "/sub.cti");
        QDir().mkpath(b);
        touch(a + "/a1.cti");
        touch(a + "/a2.cti");
        touch(a + "/readme.txt");
        // The hidden .hidden.cti and readme.txt are absent from every expected list, so hidden
        // files and other suffixes are left out.
        touch(a + "/.hidden.cti");
        touch(a + "/sub.cti/inner.cti");
        touch(b + "/b1.cti");
        touch(b + "/b2.cti");
        // b3.CTI is expected, so the pattern matches the suffix regardless of case.
        touch(b + "/b3.CTI");
        // The working folder holds a producer that an empty element must not reach.
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(root.path());
        touch(root.path() + "/cwd.cti");
        // The placeholders are replaced only here, because the temporary folder's path is not
        // known when the rows are made.
        list.replace("@A", a).replace("@B", b);

        QStringList names;
        QStringList paths;
        // EnumFiles is asked for one index at a time from 0 until it answers false, and each
        // answer adds one file from the combined list.
        for (int index = 0;; ++index) {
            QString path = "untouched", name = "untouched";
            if (!ZrCUtil::EnumFiles(index, list, "*.cti", path, name)) {
                // On false, both outputs must keep the text they had before the call.
                QCOMPARE(path, QString("untouched"));
                QCOMPARE(name, QString("untouched"));
                break;
            }
            names << name;
            paths << path;
            // Twenty is well above the five files any row can find, so a call that never answers
            // false fails here instead of looping forever.
            QVERIFY(index < 20);
        }
        // The working folder is restored so that later tests don't run inside the temporary one.
        QDir::setCurrent(cwd);
        // Folders in list order; within a folder the listing's own order.
        QString folders;
        // Each name's first letter tells its folder. If the letters are already in sorted order,
        // every file from A came before every file from B, matching list order.
        for (const QString &name : names)
            folders += name.at(0);
        QString inOrder = folders;
        std::sort(inOrder.begin(), inOrder.end());
        QCOMPARE(folders, inOrder);
        for (int i = 0; i < names.size(); ++i) {
            const QString folder = names[i].startsWith('a') ? a : b;
            // Each path must be its folder, a slash and the name, with nothing in between.
            QCOMPARE(paths[i], folder + "/" + names[i]);
        }
        // Both lists are sorted before comparing, because the order within a folder follows the
        // directory listing and is not fixed here.
        names.sort();
        expectedNames.sort();
        QCOMPARE(names, expectedNames);
    }

    // An index outside the files answers false and leaves both outputs untouched.
    void enumFilesIndexOutside_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("minus one") << -1;
        QTest::newRow("most negative") << std::numeric_limits<int>::min();
        // With two files the valid indices are 0 and 1, so 2 is the first index past the end.
        QTest::newRow("one past the last") << 2;
    }
    void enumFilesIndexOutside()
    {
        QFETCH(int, index);
        QTemporaryDir root;
        touch(root.path() + "/a1.cti");
        touch(root.path() + "/a2.cti");
        QString path = "untouched", name = "untouched";
        QVERIFY(!ZrCUtil::EnumFiles(index, root.path(), "*.cti", path, name));
        QCOMPARE(path, QString("untouched"));
        QCOMPARE(name, QString("untouched"));
        // Index 1 does succeed, so the false answers above come from the index and not from an
        // empty folder. It also shows that a single folder with no separator works as a list.
        QVERIFY(ZrCUtil::EnumFiles(1, root.path(), "*.cti", path, name));
    }

    // When GENICAM_GENTL64_PATH is unset, the default producer folder is used. When it is set, its
    // value replaces the default, and an empty value gives an empty result. An additional folder
    // is appended after a ':'.
    void searchPath_data()
    {
        QTest::addColumn<bool>("setVariable");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("additional");
        QTest::addColumn<QString>("expected");
        // The program's folder's parent, written without "..": the same folder as a user
        // writes it, so that the two spellings are one producer folder.
        const QString def = "@PARENT/Frameworks/Trelvik.framework/Libraries/cti";
        QTest::newRow("default") << false << ""
                                 << "" << def;
        QTest::newRow("default and additional") << false << ""
                                                << "/opt/cti" << def + ":/opt/cti";
        QTest::newRow("variable") << true << "/x:/y"
                                  << ""
                                  << "/x:/y";
        QTest::newRow("variable and additional") << true << "/x"
                                                 << "/opt/cti"
                                                 << "/x:/opt/cti";
        QTest::newRow("empty variable") << true << ""
                                        << ""
                                        << "";
    }

    void searchPath()
    {
        QFETCH(bool, setVariable);
        QFETCH(QString, variable);
        QFETCH(QString, additional);
        QFETCH(QString, expected);
        if (setVariable)
            qputenv("GENICAM_GENTL64_PATH", variable.toUtf8());
        else
            qunsetenv("GENICAM_GENTL64_PATH");
        // @PARENT becomes the parent of the program's folder, taken as the path part of QFileInfo
        // on that folder.
        expected.replace("@PARENT", QFileInfo(QCoreApplication::applicationDirPath()).path());
        QCOMPARE(ZrCUtil::GetGenTLSearchPath(additional), expected);
        // The variable is unset again so that the next row and later tests start without it.
        qunsetenv("GENICAM_GENTL64_PATH");
    }

    // Only an existing folder counts as valid. A missing path, a plain file and empty text all
    // answer false.
    void validateDir_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("valid");
        QTest::newRow("folder") << "@ROOT" << true;
        QTest::newRow("missing") << "@ROOT/none" << false;
        QTest::newRow("file") << "@ROOT/Empty.txt" << false;
        QTest::newRow("empty text") << "" << false;
    }

    void validateDir()
    {
        QFETCH(QString, path);
        QFETCH(bool, valid);
        QTemporaryDir root;
        // A user's own Empty.txt survives the probe.
        QFile mine(root.path() + "/Empty.txt");
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("keep");
        mine.close();
        path.replace("@ROOT", root.path());
        QCOMPARE(ZrCUtil::ValidateDir(path), valid);
        // Hidden files are listed too, so a file left behind by the check fails here whether or
        // not it is hidden.
        QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList("Empty.txt"));
        QVERIFY(mine.open(QIODevice::ReadOnly));
        // The user's file must still hold exactly what was written to it.
        QCOMPARE(mine.readAll(), QByteArray("keep"));
    }

    // Type names match regardless of case, as "gev", "clhs" and "ETHERNET" show. Anything unknown,
    // empty text included, displays as "Custom", and "Custom" itself is not a valid type.
    void names_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("display");
        QTest::addColumn<bool>("valid");
        QTest::newRow("gev lower case") << "gev"
                                        << "GigE Vision" << true;
        QTest::newRow("CL") << "CL"
                            << "Camera Link" << true;
        QTest::newRow("IIDC") << "IIDC"
                              << "IIDC 1394" << true;
        QTest::newRow("UVC") << "UVC"
                             << "USB Video Class" << true;
        QTest::newRow("CXP") << "CXP"
                             << "CoaXPress" << true;
        QTest::newRow("CLHS") << "clhs"
                              << "Camera Link HS" << true;
        QTest::newRow("U3V") << "U3V"
                             << "USB3 Vision" << true;
        QTest::newRow("Ethernet") << "ETHERNET"
                                  << "Generic Ethernet" << true;
        QTest::newRow("PCI") << "PCI"
                             << "PCI/PCIe" << true;
        QTest::newRow("Mixed") << "Mixed"
                               << "Mixed" << true;
        QTest::newRow("Custom") << "Custom"
                                << "Custom" << false;
        QTest::newRow("empty") << ""
                               << "Custom" << false;
    }

    void names()
    {
        QFETCH(QString, type);
        QFETCH(QString, display);
        QFETCH(bool, valid);
        QCOMPARE(ZrCUtil::GetTlTypeDisplayName(type), display);
        QCOMPARE(ZrCUtil::IsValidTLType(type), valid);
    }

    void eventAndSignalNames()
    {
        const char *events[] = {"Sequence Done",      "Acquisition Error", "Frame Transfer Start",
                                "Frame Transfer End", "Frame Trigger",     "Frame Start",
                                "Frame End",          "Exposure Start",    "Exposure End"};
        // Event ids 0x9000 to 0x9008 map to the nine names in the order listed. 0x9009, one past
        // the last, gives "Unknown".
        for (int i = 0; i < 9; ++i)
            QCOMPARE(ZrCUtil::GetEventName(0x9000 + i), QString(events[i]));
        QCOMPARE(ZrCUtil::GetEventName(0x9009), QString("Unknown"));
        // Signal codes are indices into this list. Codes 5, 6 and 8 have no name and give
        // "Unknown", and so does -1.
        const QStringList signalNames = {"None",
                                         "Frame Completed",
                                         "Frame Abandoned",
                                         "Start of Transfer",
                                         "Bandwidth exceeded",
                                         "Unknown",
                                         "Unknown",
                                         "Frame Incomplete",
                                         "Unknown"};
        for (int i = 0; i < signalNames.size(); ++i)
            QCOMPARE(ZrCUtil::GetSignalName(i), signalNames[i]);
        QCOMPARE(ZrCUtil::GetSignalName(-1), QString("Unknown"));
    }

    void logFileName_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("expected");
        // A null prefix falls back to "Lumivex".
        QTest::newRow("default") << QString() << "Lumivex";
        QTest::newRow("given") << "Other"
                               << "Other";
    }
    void logFileName()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, expected);
        const QString name = ZrCUtil::GenerateLogFileName(prefix);
        // The name is the prefix and an underscore, then digit groups of two, two and four, then
        // six digits in parentheses and ".log". The six digits are hour, minute and second, two
        // each.
        const QRegularExpression form(
            QStringLiteral("^%1_(\\d{2})(\\d{2})(\\d{4})\\((\\d{2})(\\d{2})(\\d{2})\\)\\.log$")
                .arg(expected));
        const QRegularExpressionMatch match = form.match(name);
        QVERIFY2(match.hasMatch(), qPrintable(name));
        QVERIFY(match.captured(4).toInt() <= 23); // 24-hour clock
        // The first pair must lie between 1 and 12, so the month comes before the day.
        QVERIFY(match.captured(1).toInt() >= 1 && match.captured(1).toInt() <= 12);
    }

    // Twelve of the viewer's files among others: the oldest go until keep - 1 are
    // left, whatever else the folder holds.
    void deleteOldLogFiles_data()
    {
        QTest::addColumn<int>("keep");
        QTest::addColumn<int>("left");
        // There are twelve of the viewer's files. Keep 10 leaves 9. Keep 13 asks for more than
        // exist, so all 12 stay. Keep 1 leaves none.
        QTest::newRow("keep 10") << 10 << 9;
        QTest::newRow("keep 13") << 13 << 12;
        QTest::newRow("keep 1") << 1 << 0;
    }
    void deleteOldLogFiles()
    {
        QFETCH(int, keep);
        QFETCH(int, left);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The base time is a day back so that every modification time set below lies in the past.
        const QDateTime base = QDateTime::currentDateTime().addDays(-1);
        QStringList own;
        for (int i = 0; i < 12; ++i) {
            // Both digit groups grow with i, and the modification time is i minutes after base. A
            // higher i is therefore later both by time and by name.
            const QString name = QStringLiteral("Lumivex_120120%1(1200%2).log")
                                     .arg(10 + i)
                                     .arg(i, 2, 10, QLatin1Char('0'));
            own << name;
            touch(dir.filePath(name));
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(base.addSecs(60 * i), QFileDevice::FileModificationTime));
        }
        // Older than all of ours, yet none of them is the viewer's.
        const QStringList others = {"MyLumivexNotes.log", "lumivex_12012010(120000).log",
                                    "Lumivex_backup.log", "Lumivex_12012010(120000).log.txt",
                                    "other.log"};
        for (const QString &name : others) {
            touch(dir.filePath(name));
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(base.addDays(-5), QFileDevice::FileModificationTime));
        }
        ZrCUtil::DeleteOldLogFile(dir.path(), keep);
        for (int i = 0; i < own.size(); ++i)
            QCOMPARE(QFile::exists(dir.filePath(own[i])), i >= own.size() - left);
        for (const QString &name : others)
            QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
    }

    void deleteOldLogFilesMissingFolder()
    {
        QTemporaryDir dir;
        ZrCUtil::DeleteOldLogFile(dir.filePath("absent"), 10); // must not create or throw
        // The absent folder must not exist afterwards either.
        QVERIFY(!QFileInfo::exists(dir.filePath("absent")));
    }

    // A frame buffer freed on a thread gives its memory back: by default glibc raises its
    // mapping threshold to the largest block freed, so that the thread's arena keeps every
    // smaller buffer after it.
    void largeBlocksGoBackWhenFreed()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("the sanitizers bring their own allocator");
#endif
        // Called before the first reading so that its setting already applies when the thread
        // allocates.
        ZrCUtil::MapLargeBlocks();
        const qint64 before = residentBytes();
        // A positive reading shows that /proc/self/statm was readable, since -1 fails here.
        QVERIFY(before > 0);
        std::thread camera([] {
            // The 32 MB block is freed first. By default that would raise the mapping threshold to
            // 32 MB, so the two 16 MB blocks that follow test whether memory still goes back.
            for (size_t bytes : {size_t(32) << 20, size_t(16) << 20, size_t(16) << 20}) {
                auto *buffer = static_cast<char *>(std::malloc(bytes));
                std::memset(buffer, 0x5a, bytes);
                // The empty asm statement claims to read buffer and to touch memory, so the
                // compiler cannot drop the memset before free.
                asm volatile("" : : "r"(buffer) : "memory"); // the pages are really written
                std::free(buffer);
            }
        });
        camera.join();
        const qint64 kept = residentBytes() - before;
        // Less than 8 MB of growth passes. A single 16 MB block kept by the thread's arena would
        // already exceed that bound.
        QVERIFY2(kept < (8 << 20), qPrintable(QStringLiteral("%1 MB kept").arg(kept >> 20)));
    }

    // The ring against a plain queue that drops its oldest beyond the capacity: pushes and
    // takes in turn, so that it grows while its entries wrap around its storage.
    void ring_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QString>("steps"); // a digit pushes that many, 't' takes one
        // Capacity 4 and "9" push 0 to 8. The model drops from the front past four entries,
        // leaving 5, 6, 7 and 8, which the ring must give back in that order.
        QTest::newRow("fills and drops the oldest") << 4 << "9";
        QTest::newRow("grows after taking") << 8 << "3tt4t5";
        QTest::newRow("wraps when full") << 5 << "5ttt6tt2";
        // Taking from an empty ring must answer false, both at the start and after the ring has
        // drained.
        QTest::newRow("empty take") << 3 << "t1tt2";
        // "3t1" pushes 0, 1 and 2 so that only 2 is left, takes it, then pushes 3 into the now
        // empty ring.
        QTest::newRow("capacity one") << 1 << "3t1";
    }
    void ring()
    {
        QFETCH(int, capacity);
        QFETCH(QString, steps);
        ZrCRing<int> ring{std::size_t(capacity)};
        std::deque<int> model;
        int next = 0;
        for (const QChar step : steps) {
            if (step == QLatin1Char('t')) {
                int value = -1;
                // take answers whether anything was there. On an empty ring the value is not
                // compared.
                QCOMPARE(ring.take(value), !model.empty());
                if (!model.empty()) {
                    QCOMPARE(value, model.front());
                    model.pop_front();
                }
            } else {
                for (int n = step.digitValue(); n > 0; --n) {
                    ring.push(next);
                    model.push_back(next++);
                    // The model trims its front whenever it passes the capacity, matching the
                    // ring's dropping of its oldest entry.
                    if (int(model.size()) > capacity)
                        model.pop_front();
                }
            }
            // Sizes are compared after every step, so a miscount shows at the step that caused it.
            QCOMPARE(ring.size(), model.size());
        }
        // The remaining entries are drained and must match the model from front to back, leaving
        // it empty.
        for (int value = -1; ring.take(value);) {
            QCOMPARE(value, model.front());
            model.pop_front();
        }
        QVERIFY(model.empty());
        ring.push(1);
        // clear after a push must leave the ring empty.
        ring.clear();
        QVERIFY(ring.empty());
    }
};

LUMIVEX_TEST_MAIN(TestUtil)
#include "tst_util.moc"
