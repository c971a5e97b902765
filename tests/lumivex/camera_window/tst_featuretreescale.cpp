// The feature tree over a camera document of thousands of features (a document camera):
// what expanding and re-reading cost grows with the rows involved, not with the tree.
#include "doccamhost.h"
#include "zrcfeaturemanager.h"

#include "features/zrcfeaturetreedelegate.h"
#include "features/zrcfeaturetreemodel.h"
#include "features/zrcfeaturetreewidget.h"

#include "testsupport.h"

#include <QHeaderView>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

namespace {

constexpr int kGroups = 10;
constexpr int kSubcategories = 5;
constexpr int kFeatures = 40;
// Below "Big": its groups, their subcategories and their features.
constexpr int kRowsBelowBig =
    kGroups + kGroups * kSubcategories + kGroups * kSubcategories * kFeatures;
const char *const kLongName = "The feature with the longest display name, deepest in the tree";

// Root holds "Big" (groups of subcategories of integers; the very last integer has a long
// display name and a register) and "Small" with three integers.
QByteArray bigDocument()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<RegisterDescription ModelName=\"DocCam\" VendorName=\"Test\" "
                     "StandardNameSpace=\"None\" SchemaMajorVersion=\"1\" "
                     "SchemaMinorVersion=\"1\" SchemaSubMinorVersion=\"0\" MajorVersion=\"1\" "
                     "MinorVersion=\"0\" SubMinorVersion=\"0\" "
                     "ProductGuid=\"6A1C6F2E-1D4B-4C55-9F6A-0B7E2D8C4A12\" "
                     "VersionGuid=\"8D2E9B40-5A3C-4E8F-A1B2-C3D4E5F6071A\" "
                     "xmlns=\"http://www.genicam.org/GenApi/Version_1_1\">\n"
                     "<Category Name=\"Root\"><pFeature>Big</pFeature>"
                     "<pFeature>Small</pFeature></Category>\n";
    const auto integer = [&xml](const QByteArray &name, const QByteArray &displayName) {
        xml += "<Integer Name=\"" + name + "\">";
        if (displayName.isEmpty()) {
            xml += "<Value>7</Value></Integer>\n";
            return;
        }
        // A register, which reads 0 until written.
        xml += "<DisplayName>" + displayName + "</DisplayName><pValue>" + name
            + "Reg</pValue></Integer>\n<IntReg Name=\"" + name
            + "Reg\"><Address>0x1000</Address><Length>4</Length><AccessMode>RW</AccessMode>"
              "<pPort>Device</pPort><Cachable>NoCache</Cachable><Sign>Unsigned</Sign>"
              "<Endianess>LittleEndian</Endianess></IntReg>\n";
    };
    xml += "<Category Name=\"Big\">";
    for (int g = 0; g < kGroups; ++g)
        xml += "<pFeature>G" + QByteArray::number(g) + "</pFeature>";
    xml += "</Category>\n";
    for (int g = 0; g < kGroups; ++g) {
        const QByteArray group = "G" + QByteArray::number(g);
        xml += "<Category Name=\"" + group + "\">";
        for (int s = 0; s < kSubcategories; ++s)
            xml += "<pFeature>" + group + "S" + QByteArray::number(s) + "</pFeature>";
        xml += "</Category>\n";
        for (int s = 0; s < kSubcategories; ++s) {
            const QByteArray sub = group + "S" + QByteArray::number(s);
            xml += "<Category Name=\"" + sub + "\">";
            for (int f = 0; f < kFeatures; ++f)
                xml += "<pFeature>" + sub + "F" + QByteArray::number(f) + "</pFeature>";
            xml += "</Category>\n";
            for (int f = 0; f < kFeatures; ++f) {
                const bool last = g == kGroups - 1 && s == kSubcategories - 1 && f == kFeatures - 1;
                integer(sub + "F" + QByteArray::number(f), last ? kLongName : "");
            }
        }
    }
    xml += "<Category Name=\"Small\"><pFeature>SmallA</pFeature><pFeature>SmallB</pFeature>"
           "<pFeature>SmallC</pFeature></Category>\n";
    for (const char *name : {"SmallA", "SmallB", "SmallC"})
        integer(name, "");
    xml += "<Port Name=\"Device\"/>\n</RegisterDescription>\n";
    return xml;
}

// The names of the model's features below parent, depth first.
void collectNames(const QAbstractItemModel &model, const QModelIndex &parent, QStringList &names)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex child = model.index(row, 0, parent);
        names << child.data(ZrCFeatureTreeModel::FeatureNameRole).toString();
        collectNames(model, child, names);
    }
}

// Counts the measurements of name cells: what sizing the name column costs.
class CountingDelegate : public ZrCFeatureTreeDelegate
{
public:
    using ZrCFeatureTreeDelegate::ZrCFeatureTreeDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.column() == 0)
            ++nameMeasurements;
        return ZrCFeatureTreeDelegate::sizeHint(option, index);
    }
    mutable int nameMeasurements = 0;
};

// Counts the indexes the model hands out: a walk of the tree asks for every one.
class CountingModel : public ZrCFeatureTreeModel
{
public:
    using ZrCFeatureTreeModel::ZrCFeatureTreeModel;
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override
    {
        ++indexes;
        return ZrCFeatureTreeModel::index(row, column, parent);
    }
    mutable int indexes = 0;
};

// Runs the event loop until what is queued now, and what that queues in turn, has run.
bool settled()
{
    bool done = false;
    QTimer::singleShot(0, qApp, [&done] { QTimer::singleShot(0, qApp, [&done] { done = true; }); });
    return QTest::qWaitFor([&done] { return done; });
}

} // namespace

class TestFeatureTreeScale : public QObject
{
    Q_OBJECT

    DocCam doc;

private slots:
    void initTestCase()
    {
        QVERIFY(doc.control);
        const QByteArray document = bigDocument();
        doc.serve(DOCCAM_CAMERA, std::string_view(document.constData(), size_t(document.size())));
        QCOMPARE(doc.openCamera(), ZR_ERR_SUCCESS);
    }
    void cleanupTestCase() { doc.close(); }

    // Re-reading a feature finds its row by name: re-reading every feature does not walk
    // the tree once per feature.
    void invalidationFindsRowWithoutWalk()
    {
        ZrCFeatureManager remote(doc.remote);
        CountingModel model(&remote, 2, false);
        QStringList names;
        collectNames(model, QModelIndex(), names);
        QCOMPARE(names.size(), kRowsBelowBig + 1 + 4);
        const QString deepest = names.at(kRowsBelowBig); // the last one below "Big"
        QVERIFY(remote.SetValue(deepest.toUtf8().constData(), 42));
        model.indexes = 0;
        for (const QString &name : names)
            emit remote.featureInvalidated(name);
        QVERIFY2(model.indexes <= 2 * names.size(),
                 qPrintable(QStringLiteral("%1 indexes asked for re-reading %2 features")
                                .arg(model.indexes)
                                .arg(names.size())));
        // Each found its own row: the deepest shows what was written.
        QCOMPARE(model
                     .match(model.index(0, 0), ZrCFeatureTreeModel::FeatureNameRole, deepest, 1,
                            Qt::MatchExactly | Qt::MatchRecursive)
                     .value(0)
                     .siblingAtColumn(1)
                     .data()
                     .toString(),
                 QString("42"));
    }

    // "*" on a category expands everything below it; the name column is sized for the
    // rows expanded, once each, every expanded row shows its children, and the longest
    // name fits its cell.
    void expandAllSizesEachRowOnce()
    {
        ZrCFeatureManager remote(doc.remote);
        ZrCFeatureTreeWidget tree(&remote, false);
        tree.resize(500, 400);
        tree.Reset(2, true, false);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        QTreeView *view = tree.treeView();
        auto *delegate = new CountingDelegate(view);
        view->setItemDelegate(delegate);
        const QModelIndex big = view->model()->index(0, 0);
        QCOMPARE(big.data(ZrCFeatureTreeModel::FeatureNameRole).toString(), QString("Big"));
        view->setCurrentIndex(big);
        QTest::keyClick(view, Qt::Key_Asterisk);
        QVERIFY(settled());
        QVERIFY2(delegate->nameMeasurements <= 2 * kRowsBelowBig,
                 qPrintable(QStringLiteral("%1 name cells measured for %2 rows expanded")
                                .arg(delegate->nameMeasurements)
                                .arg(kRowsBelowBig)));
        // Every row below "Big" is shown, then "Small", collapsed.
        int shown = 0;
        QModelIndex last = big;
        for (QModelIndex row = view->indexBelow(big); row.isValid(); row = view->indexBelow(row)) {
            ++shown;
            last = row;
        }
        QCOMPARE(shown, kRowsBelowBig + 1);
        QCOMPARE(last.data(ZrCFeatureTreeModel::FeatureNameRole).toString(), QString("Small"));
        const QModelIndex longest = view->indexAbove(last);
        QCOMPARE(longest.data().toString(), QString(kLongName));
        QVERIFY2(view->visualRect(longest).width() >= view->sizeHintForIndex(longest).width(),
                 qPrintable(QStringLiteral("the name cell is %1 pixels wide, the name %2")
                                .arg(view->visualRect(longest).width())
                                .arg(view->sizeHintForIndex(longest).width())));
    }
};

LUMIVEX_TEST_MAIN(TestFeatureTreeScale)
#include "tst_featuretreescale.moc"
