// The settings store used from a worker thread while the GUI thread writes and
// the settings object stores its changes from the event loop.

#include "testsupport.h"
#include "zrcsettings.h"

#include <QTemporaryDir>

#include <atomic>
#include <thread>

class TestSettingsThreads : public QObject
{
    Q_OBJECT

private slots:
    // One row reads from the group the writer changes on every turn, the other from a group it
    // also writes into but whose key the writer never touches.
    void getWhileSetting_data()
    {
        QTest::addColumn<QString>("readGroup");
        QTest::addColumn<QString>("readKey");
        QTest::newRow("same group") << "Settings"
                                    << "AutoSaveFormat";
        QTest::newRow("other group") << "Directory"
                                     << "SaveImageDir";
    }

    void getWhileSetting()
    {
        QFETCH(QString, readGroup);
        QFETCH(QString, readKey);
        QTemporaryDir root;
        // Each test owns its store on its own temporary folders, so the first construction writes
        // the default files there.
        ZrCSettings store(root.path() + "/config", root.path() + "/data");
        // Read once before any thread starts; both keys read have non-empty defaults, which the
        // next check confirms.
        const QString expected = store.Get(readGroup, readKey, QVariant()).toString();
        QVERIFY(!expected.isEmpty());

        std::atomic<bool> stop{false};
        std::atomic<int> wrongReads{0};
        std::atomic<int> reads{0};
        // Reads without a pause until stop is set, counting every read and every value that
        // differs from expected.
        std::thread reader([&] {
            while (!stop.load()) {
                // Each read must see its own group's key, never a neighbour's.
                if (store.Get(readGroup, readKey, QVariant()).toString() != expected)
                    ++wrongReads;
                ++reads;
            }
        });
        // The main thread alternates between two groups, so a Get that ran while the other group
        // was open would read the wrong key.
        for (int i = 0; i < 2000; ++i) {
            store.Set("Directory", "Scratch", i);
            store.Set("Settings", "Counter", i);
            if (i % 50 == 0)
                QCoreApplication::processEvents(); // deferred writes to the file
        }
        // Stopping only after at least 2000 reads ensures the reader ran enough times that wrong
        // reads would show up.
        while (reads.load() < 2000)
            std::this_thread::yield();
        stop = true;
        reader.join();
        QCOMPARE(wrongReads.load(), 0);
        // The last value written in the loop is 1999.
        QCOMPARE(store.Get("Settings", "Counter", QVariant()).toInt(), 1999);
    }

    // Both threads write; every value arrives.
    void setFromTwoThreads()
    {
        QTemporaryDir root;
        ZrCSettings store(root.path() + "/config", root.path() + "/data");
        // Writes keys "0" to "499" in group "Worker" while the main thread writes the same keys in
        // "Gui".
        std::thread writer([&] {
            for (int i = 0; i < 500; ++i)
                store.Set("Worker", QString::number(i), i);
        });
        for (int i = 0; i < 500; ++i) {
            store.Set("Gui", QString::number(i), i);
            if (i % 50 == 0)
                QCoreApplication::processEvents();
        }
        writer.join();
        // The default of -1 makes a lost write show as -1 instead of matching a real value.
        for (int i = 0; i < 500; ++i) {
            QCOMPARE(store.Get("Worker", QString::number(i), -1).toInt(), i);
            QCOMPARE(store.Get("Gui", QString::number(i), -1).toInt(), i);
        }
    }
};

LUMIVEX_TEST_MAIN(TestSettingsThreads)
#include "tst_settings_threads.moc"
