// Folder validation of a read-only folder: a read-only mount in a private mount
// namespace, since root may write wherever permissions alone forbid it.

#include "testsupport.h"
#include "zrcutil.h"

#include <QTemporaryDir>

#include <sched.h>
#include <sys/mount.h>

// Checks ZrCUtil::ValidateDir against a folder that is really writable or really read-only.
// initTestCase moves the process into its own mount namespace and makes every mount under /
// private, so the tmpfs mounted over each temporary folder does not propagate outside the test.
// Each data row mounts a 64 KiB tmpfs over a fresh temporary folder, read-only or not, and expects
// the validation result. It then checks that no regular or hidden file is left in the folder, and
// unmounts.
class TestValidateDirReadOnly : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(unshare(CLONE_NEWNS), 0);
        QCOMPARE(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    }

    void readOnlyFolder_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("valid");
        QTest::newRow("writable mount") << false << true;
        QTest::newRow("read-only mount") << true << false;
    }

    void readOnlyFolder()
    {
        QFETCH(bool, readOnly);
        QFETCH(bool, valid);
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.path());
        QCOMPARE(mount("tmpfs", path.constData(), "tmpfs", readOnly ? MS_RDONLY : 0, "size=64k"),
                 0);
        QCOMPARE(ZrCUtil::ValidateDir(dir.path()), valid);
        QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QCOMPARE(umount(path.constData()), 0);
    }
};

LUMIVEX_PRIVILEGED_TEST_MAIN(TestValidateDirReadOnly)
#include "tst_validatedir_readonly.moc"
