// The standard feature names: count, order, uniqueness and completion order.

#include "sfncfeaturenames.h"
#include "testsupport.h"

#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>

// The list this returns must equal SFNC_FEATURE_NAMES name for name and in the same order, which
// entries() checks.
QStringList otherUnitSfncNames();

class TestSfnc : public QObject
{
    Q_OBJECT

private slots:
    // Positions count from one, so position 1 is index 0 and the last, 524, is index 523 of a list
    // that must hold exactly 524 names.
    void positions_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("name");
        QTest::newRow("first") << 1 << "AcquisitionControl";
        QTest::newRow("list 2") << 36 << "SoftwareSignalControl";
        QTest::newRow("list 4") << 61 << "ChunkDataControl";
        QTest::newRow("list 7") << 152 << "DeviceControl";
        QTest::newRow("root") << 277 << "Root";
        QTest::newRow("list 13") << 375 << "ImageFormatControl";
        QTest::newRow("list 18") << 476 << "SourceControl";
        QTest::newRow("list 19") << 502 << "UserSetControl";
        QTest::newRow("lens") << 510 << "MFTLensAvailable";
        QTest::newRow("last") << 524 << "LensControlLensInit";
    }

    void positions()
    {
        QFETCH(int, position);
        QFETCH(QString, name);
        QCOMPARE(SFNC_FEATURE_NAMES.size(), 524);
        QCOMPARE(SFNC_FEATURE_NAMES.at(position - 1), name);
    }

    void entries()
    {
        // Names are stored in lower case, so two names that differ only in case count as
        // duplicates.
        QSet<QString> seen;
        // shortest starts at 100, so any real name lowers it. The checks after the loop pin the
        // extremes at exactly 4 and 38 characters.
        int shortest = 100, longest = 0;
        for (const QString &name : SFNC_FEATURE_NAMES) {
            QVERIFY2(!seen.contains(name.toLower()), qPrintable(name));
            seen.insert(name.toLower());
            // A name may hold only letters, digits and underscores. The offending name is printed
            // when a check fails.
            for (const QChar c : name)
                QVERIFY2(c.isLetterOrNumber() || c == '_', qPrintable(name));
            shortest = qMin(shortest, int(name.size()));
            longest = qMax(longest, int(name.size()));
        }
        QCOMPARE(shortest, 4);
        QCOMPARE(longest, 38);
        QCOMPARE(otherUnitSfncNames(), SFNC_FEATURE_NAMES);
        // The list built at run time must match the constant exactly, including its order.
        QCOMPARE(buildSfncFeatureNames(), SFNC_FEATURE_NAMES);
    }

    void completion_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("offered");
        // Completions come back in list order, not alphabetical order, because the model is never
        // sorted. This is why "Width" comes after "WidthMax", and why matches anywhere in a name,
        // such as "ChunkWidth", appear alongside names that start with it.
        const QStringList width{"ChunkWidth", "SensorWidth", "WidthMax", "Width"};
        QTest::newRow("width") << "width" << width;
        // Upper-case input must offer the same names, because the completer ignores case.
        QTest::newRow("WIDTH") << "WIDTH" << width;
        QTest::newRow("gain") << "gain" << QStringList{"GainSelector",      "Gain",
                                                       "GainAuto",          "GainAutoBalance",
                                                       "ChunkGainSelector", "ChunkGain"};
    }

    // Completion as the feature-name fields set it up: unsorted, case-insensitive,
    // matching anywhere in a name.
    void completion()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, offered);
        QStringListModel model(SFNC_FEATURE_NAMES);
        QCompleter completer(&model);
        completer.setCaseSensitivity(Qt::CaseInsensitive);
        completer.setFilterMode(Qt::MatchContains);
        completer.setCompletionPrefix(typed);
        QStringList found;
        // setCurrentRow answers false once row passes the last completion, which ends the loop.
        // The loop reads every offered name in order.
        for (int row = 0; completer.setCurrentRow(row); ++row)
            found << completer.currentCompletion();
        QCOMPARE(found, offered);
    }
};

LUMIVEX_TEST_MAIN(TestSfnc)
#include "tst_sfnc.moc"
