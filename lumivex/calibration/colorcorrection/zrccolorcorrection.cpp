/*
 * Computes a colour-correction matrix for the camera from an image of a 24-patch chart. An image,
 * taken from a file or from a live buffer, goes through _showSource into the CustomScene, where
 * the user drags the patch grid. Generate CCM runs updateResult: it checks the image, grid and
 * profile, averages the pixels under each square, fits 3×3 gains plus 3 offsets by weighted least
 * squares, draws a comparison and fills the table. Upload writes the 12 values to the camera and
 * switches correction on. The profiles, read from settings groups, give each patch's reference
 * colour and weight.
 */
#include "colorcorrection/zrccolorcorrection.h"

#include "colorcorrection/customscene.h"
#include "ui_zrccolorcorrection.h"
#include "zrcfeaturemanager.h"
#include "zrcsettings.h"
#include "zrcutil.h"

#include <Eigen/Dense>

#include <QAction>
#include <QEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QSignalBlocker>
#include <QTableWidgetItem>

#include <climits>
#include <cmath>

// Live images are display buffers read in place: blue, green, red, 0xFF per pixel is
// the 32-bit word 0xffRRGGBB of QImage::Format_RGB32 on a little-endian machine.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "display buffers are read as 0xffRRGGBB words");

namespace {

// Feature name shared by the checkbox, the camera read-back and the switch-off after a partial
// upload.
const char *const EnableFeature = "ColorTransformationEnable";
// The transformation the assistant writes and switches the camera to.
constexpr int UserTransformation = 4;

// Tooltip text in the form "R,G,B", for example "255,128,0".
QString colorText(const QColor &color)
{
    return QStringLiteral("%1,%2,%3").arg(color.red()).arg(color.green()).arg(color.blue());
}

} // namespace

ZrCColorCorrection::ZrCColorCorrection(ZrCFeatureManager *remoteFeatureManager,
                                       const QString &cameraName, QWidget *parent)
    : QWidget(parent, Qt::Window), ui(new Ui::ZrCColorCorrection), _remote(remoteFeatureManager),
      _sourceScene(new CustomScene(this)), _resultScene(new QGraphicsScene(this))
{
    ui->setupUi(this);
    // A null profile store leaves the combo box empty.
    setupCCMSettings(ZrCSettings::getInstance().ccProfileSettings);
    setWindowTitle(QStringLiteral("Color Correction (") + cameraName + QStringLiteral(")"));
    // The checkbox starts at the camera's current enable state.
    _showEnableState();

    auto *local = new QAction(QStringLiteral("Import Local Image"), this);
    connect(local, &QAction::triggered, this, &ZrCColorCorrection::on_loadLocalImg_clicked);
    auto *live = new QAction(QStringLiteral("Import Live Image"), this);
    connect(live, &QAction::triggered, this, &ZrCColorCorrection::importLiveImg);
    auto *menu = new QMenu(this);
    menu->addAction(local);
    menu->addAction(live);
    ui->ImportSourceImg->setMenu(menu);
    // Clicking the button itself imports a live image; the local file is offered in its menu.
    ui->ImportSourceImg->setDefaultAction(live);

    ui->tableWidget->setEnabled(true);
    // Only the cells: the headers keep their own look.
    ui->tableWidget->setStyleSheet(
        QStringLiteral("QTableWidget { background-color: rgba( 255, 255, 255, 50% ); }"));
    // Columns as wide as their values, so the whole matrix shows without scrolling.
    ui->tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->textBrowser->setStyleSheet(QStringLiteral("background-color: rgba( 255, 255, 255, 0% );"));
    // Nothing to upload before a matrix has been generated.
    ui->pushButton->setEnabled(false);
    // The view changes size also when the result panel comes and goes: the picture is
    // fitted again once the layout has given the view its new size.
    ui->graphicsView->viewport()->installEventFilter(this);
    // Selects the source page: this sets _viewerIndex, hides the result group and fits the view.
    on_Viewer_currentIndexChanged(0);
}

ZrCColorCorrection::~ZrCColorCorrection() { delete ui; }

// --- Source image ---

void ZrCColorCorrection::on_loadLocalImg_clicked()
{
    loadImageFromFile();
    ui->Viewer->setCurrentIndex(0);
}

// Returns true only when an RGB32 image was shown.
bool ZrCColorCorrection::loadImageFromFile()
{
    const QStringList files =
        QFileDialog::getOpenFileNames(nullptr, QStringLiteral("image paths"), QString(), QString());
    if (files.isEmpty())
        return false;
    // Several files may be picked, but only the last one is used.
    const QString path = files.last();
    const QString folder = QFileInfo(path).absolutePath();
    // The chosen folder is stored under PDCSettingsFileDir only when it differs, ignoring case,
    // from the one this window last stored.
    if (folder.compare(_lastImageDir, Qt::CaseInsensitive) != 0) {
        ZrCSettings::getInstance().Set(QStringLiteral("Directory"),
                                       QStringLiteral("PDCSettingsFileDir"), folder);
        _lastImageDir = folder;
    }
    const QImage image(path);
    if (image.isNull()) {
        QMessageBox::critical(this, QStringLiteral("Load Image"), path + QStringLiteral("Failed!"));
        return false;
    }
    // Alpha, 16-bit channels or grey levels would be measured wrongly.
    if (image.format() != QImage::Format_RGB32) {
        QMessageBox::information(this, QStringLiteral("Color Correction"),
                                 QStringLiteral("Image Format Not Supported"));
        return false;
    }
    _showSource(image);
    return true;
}

// Takes ownership of copy.imageData on every path: it is freed with delete[] when refused, and
// handed to the QImage otherwise.
void ZrCColorCorrection::showLiveImg(const _ZR_BUFFER_INFO &copy)
{
    auto *bytes = static_cast<unsigned char *>(copy.imageData);
    // The check divides instead of multiplying width by height, so no product overflows. Example:
    // a 1000×500 buffer needs imageSize / 4000 ≥ 500, that is at least 2,000,000 bytes. Capping
    // width at INT_MAX / 4 keeps the 4-byte row stride within int.
    const bool colour = bytes && ZrCUtil::IsColoredFormat(copy.pixelFormat) && copy.width > 0
        && copy.width <= INT_MAX / 4 && copy.height > 0 && copy.height <= INT_MAX
        && copy.imageSize / (copy.width * 4) >= copy.height;
    if (!colour) {
        delete[] bytes;
        QMessageBox::information(this, QStringLiteral("Color Correction"),
                                 QStringLiteral("Image Format Not Supported"));
        return;
    }
    // The image owns the bytes from here on; the last copy of it frees them.
    const QImage image(
        bytes, int(copy.width), int(copy.height), qsizetype(copy.width) * 4, QImage::Format_RGB32,
        [](void *data) { delete[] static_cast<unsigned char *>(data); }, bytes);
    _showSource(image);
}

void ZrCColorCorrection::_showSource(const QImage &image)
{
    // The kept QImage is what gets measured; the pixmap is only for display.
    _sourceImage = image;
    _sourceScene->reset();
    _sourceScene->addPixmap(QPixmap::fromImage(image));
    // Setting the scene rectangle to the image rectangle makes scene coordinates equal image
    // pixels, which the patch corners rely on.
    _sourceScene->setSceneRect(image.rect());
    ui->Viewer->setCurrentIndex(0);
    updateViewer();
}

// --- Profiles ---

void ZrCColorCorrection::setupCCMSettings(QSettings *profiles)
{
    if (!profiles)
        return;
    // Both lists are rebuilt, and the combo box gets the groups in the same order as _profiles, so
    // a combo index is a profile index.
    _profiles.clear();
    ui->Profile->clear();
    const QStringList groups = profiles->childGroups();
    ui->Profile->addItems(groups);
    for (const QString &group : groups) {
        Profile profile;
        profile.name = group;
        profiles->beginGroup(group);
        for (const QString &key : profiles->allKeys()) {
            const QStringList items = profiles->value(key).toStringList();
            // Entries whose items are all blank are skipped. The i-th remaining entry, in allKeys
            // order, is matched with the i-th patch.
            if (items.join(QString()).trimmed().isEmpty())
                continue;
            ProfileEntry entry;
            entry.key = key;
            entry.colorText = items.at(0).trimmed();
            entry.color = QColor::fromString(entry.colorText);
            // With a single item, the weight keeps ProfileEntry's default.
            if (items.size() > 1) {
                entry.weightText = items.at(1).trimmed();
                bool ok = false;
                entry.weight = entry.weightText.toDouble(&ok);
                if (!ok)
                    entry.weight = 0.0; // not a number: the patch is left out
            }
            profile.entries.append(entry);
        }
        profiles->endGroup();
        _profiles.append(profile);
    }
}

// Returns the first problem found, or an empty string when the profile can be used. Only the first
// PatchCount entries are checked.
QString ZrCColorCorrection::_profileProblem() const
{
    if (_profileIndex < 0 || _profileIndex >= _profiles.size())
        return QStringLiteral("No color profile is selected.");
    const Profile &profile = _profiles.at(_profileIndex);
    if (profile.entries.size() < PatchCount)
        return QStringLiteral("Profile \"%1\" holds %2 colors; %3 are needed.")
            .arg(profile.name)
            .arg(profile.entries.size())
            .arg(PatchCount);
    for (int i = 0; i < PatchCount; ++i) {
        const ProfileEntry &entry = profile.entries.at(i);
        if (!entry.color.isValid())
            return QStringLiteral("Profile \"%1\", key \"%2\": the color \"%3\" cannot be read.")
                .arg(profile.name, entry.key, entry.colorText);
        if (!std::isfinite(entry.weight))
            return QStringLiteral(
                       "Profile \"%1\", key \"%2\": the weight \"%3\" is not a finite number.")
                .arg(profile.name, entry.key, entry.weightText);
    }
    return QString();
}

// --- Measurement and fit ---

void ZrCColorCorrection::updateColorList()
{
    // Both lists are emptied, so corrected colours from an earlier fit cannot outlive a new
    // measurement.
    _measured.clear();
    _corrected.clear();
    for (const QGraphicsRectItem *patch : _sourceScene->patches()) {
        const int w = int(patch->rect().width());
        const int h = int(patch->rect().height());
        const qint64 count = qint64(w) * h;
        // A zero-area square is skipped, which leaves fewer than PatchCount measurements, and
        // generateCCM then refuses.
        if (count == 0)
            continue;
        const QPoint corner = patch->data(0).toPoint();
        qint64 sum[3] = {0, 0, 0};
        // Pixels outside the image are skipped but still counted. A red square lying half outside
        // the image therefore averages to about 127 red.
        for (int y = corner.y(); y < corner.y() + h; ++y) {
            for (int x = corner.x(); x < corner.x() + w; ++x) {
                if (!_sourceImage.valid(x, y))
                    continue; // outside the image: black
                const QRgb pixel = _sourceImage.pixel(x, y);
                sum[0] += qRed(pixel);
                sum[1] += qGreen(pixel);
                sum[2] += qBlue(pixel);
            }
        }
        _measured.append(QColor(int(sum[0] / count), int(sum[1] / count), int(sum[2] / count)));
    }
}

int ZrCColorCorrection::correctedComponent(double value)
{
    // NaN and non-positive values give 0, values of 255 or more give 255, and the rest are
    // truncated: 127.9 becomes 127.
    if (!(value > 0.0))
        return 0;
    return value >= 255.0 ? 255 : int(value);
}

bool ZrCColorCorrection::generateCCM()
{
    // The fit needs all 24 measurements and a profile with no problem.
    if (_measured.size() < PatchCount || !_profileProblem().isEmpty())
        return false;
    const Profile &profile = _profiles.at(_profileIndex);

    // Weighted least squares: row i of A X = C is patch i, (R G B 1) X = (R' G' B'),
    // the whole row multiplied by the patch's weight.
    Eigen::MatrixXd a(PatchCount, 4);
    Eigen::MatrixXd c(PatchCount, 3);
    for (int i = 0; i < PatchCount; ++i) {
        const QColor &m = _measured.at(i);
        const QColor &r = profile.entries.at(i).color;
        const double w = profile.entries.at(i).weight;
        // A weight of 0 drops the patch from the fit; a weight of 2 makes its squared error count
        // four times.
        a.row(i) << w * m.red(), w * m.green(), w * m.blue(), w;
        c.row(i) << w * r.red(), w * r.green(), w * r.blue();
    }
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(a, Eigen::ComputeThinU | Eigen::ComputeThinV);
    const Eigen::VectorXd &s = svd.singularValues(); // largest first
    // A chart that does not fix every unknown (grey patches only, say) leaves singular
    // values that rounding makes tiny instead of zero; they count as zero.
    const double cutoff = s(0) * 1e-9;
    Eigen::VectorXd inverse(s.size());
    for (Eigen::Index k = 0; k < s.size(); ++k)
        inverse(k) = s(k) > cutoff ? 1.0 / s(k) : 0.0;
    // X = V S⁺ Uᵀ C is the pseudo-inverse solution: the least-squares fit, and the smallest one
    // when the chart leaves unknowns free. It is a 4×3 matrix.
    const Eigen::MatrixXd x = svd.matrixV() * inverse.asDiagonal() * svd.matrixU().transpose() * c;

    // Gkj = X(j, k), Ok = X(3, k).
    _matrix.clear();
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            _matrix.append(x(j, k));
    for (int k = 0; k < 3; ++k)
        _matrix.append(x(3, k));

    _corrected.clear();
    // The corrected colours apply the fitted matrix to the unweighted measurements and are clamped
    // to 0..255.
    for (int i = 0; i < PatchCount; ++i) {
        const QColor &m = _measured.at(i);
        int out[3];
        for (int k = 0; k < 3; ++k)
            out[k] = correctedComponent(x(0, k) * m.red() + x(1, k) * m.green() + x(2, k) * m.blue()
                                        + x(3, k));
        _corrected.append(QColor(out[0], out[1], out[2]));
    }
    return true;
}

void ZrCColorCorrection::updateResult()
{
    QString refusal;
    // The checks run in the order image, grid, profile, and only the first failure is shown.
    if (_sourceImage.isNull())
        refusal = QStringLiteral("No chart image: import an image of the color chart first.");
    else if (_sourceScene->patches().size() != PatchCount)
        refusal = QStringLiteral("No patches: drag a rectangle at least %1 pixels wide over the "
                                 "chart first.")
                      .arg(CustomScene::MinimumWidth);
    else
        refusal = _profileProblem();
    if (!refusal.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Generate CCM"), refusal);
        return;
    }
    updateColorList();
    // A refused fit, such as one with a zero-area square, returns silently.
    if (!generateCCM())
        return;
    _drawResult();
    for (int i = 0; i < 12; ++i) {
        auto *item = new QTableWidgetItem(QString::number(_matrix.at(i), 'g', 6));
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        // Gains in rows 0 to 2, offsets in row 3.
        ui->tableWidget->setItem(i < 9 ? i / 3 : 3, i < 9 ? i % 3 : i - 9, item);
    }
    // Upload becomes possible only after a fit and stays enabled from then on.
    ui->pushButton->setEnabled(true);
    ui->Viewer->setCurrentIndex(1);
}

void ZrCColorCorrection::_drawResult()
{
    // clear() deletes the previous root together with all its cells.
    _resultScene->clear();
    auto *root = new QGraphicsRectItem;
    const Profile &profile = _profiles.at(_profileIndex);
    auto cell = [root](int row, int column, const QColor &color, const QString &label) {
        auto *item = new QGraphicsRectItem(column * 50, row * 50, 50, 50, root);
        item->setPen(Qt::NoPen);
        item->setBrush(color);
        item->setToolTip(label + colorText(color));
    };
    for (int i = 0; i < PatchCount; ++i) {
        // Each patch gets a 2×2 block of 50-pixel cells: reference and measured above, corrected
        // twice below. Patch 7 starts at row 2, column 2, which is position (100,100).
        const int row = 2 * (i / 6), column = 2 * (i % 6);
        cell(row, column, profile.entries.at(i).color, QStringLiteral("reference: "));
        cell(row, column + 1, _measured.at(i), QStringLiteral("uncorrected: "));
        cell(row + 1, column, _corrected.at(i), QStringLiteral("corrected: "));
        cell(row + 1, column + 1, _corrected.at(i), QStringLiteral("corrected: "));
    }
    // One 100-pixel square with a 12-pixel black outline is drawn over each block.
    const QPen outline(QBrush(Qt::black), 12, Qt::SolidLine, Qt::FlatCap, Qt::MPenJoinStyle);
    for (int i = 0; i < PatchCount; ++i) {
        auto *square = new QGraphicsRectItem((i % 6) * 100, (i / 6) * 100, 100, 100, root);
        square->setPen(outline);
    }
    _resultScene->addItem(root);
}

// --- Camera ---

bool ZrCColorCorrection::uploadUserCCM(QList<double> values)
{
    // The wait cursor is restored at the end on every path.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    int written = 0;
    QString failure;
    // Counts the writes the camera accepted and records the text of the first failure; an index of
    // -1 marks a feature written without an index.
    auto write = [&](const char *feature, const QVariant &value, int index) {
        if (_remote->SetValue(feature, value, false)) {
            ++written;
            return true;
        }
        failure = index < 0 ? QStringLiteral("%1 could not be written.").arg(QLatin1String(feature))
                            : QStringLiteral("%1 of value %2 could not be written.")
                                  .arg(QLatin1String(feature))
                                  .arg(index);
        return false;
    };
    // The user transformation is selected first; then each value is selected by index and written.
    // The first failure stops the loop.
    bool ok = write("ColorTransformationSelector", UserTransformation, -1);
    for (int i = 0; ok && i < values.size(); ++i)
        ok = write("ColorTransformationValueSelector", i, i)
            && write("ColorTransformationValue", values.at(i), i);
    // Switching off is tried only after at least one write succeeded; when the selector itself
    // failed, nothing is changed.
    if (!ok && written > 0) {
        // The camera now holds a partly written matrix: switch it off, and say so only when
        // the camera took that.
        QVariant on;
        // When the read shows correction already off, no write is needed; otherwise switching off
        // is attempted.
        const bool off = (_remote->GetValue(EnableFeature, on, false, true) && !on.toBool())
            || _remote->SetValue(EnableFeature, false, false);
        _showEnableState();
        failure += off ? QStringLiteral("\nColor correction is switched off.")
                       : QStringLiteral("\nColor correction could not be switched off: the "
                                        "camera may apply the partly written matrix.");
    }
    QGuiApplication::restoreOverrideCursor();
    if (!ok)
        QMessageBox::critical(this, QStringLiteral("Upload CCM To Camera"), failure);
    return ok;
}

void ZrCColorCorrection::on_pushButton_clicked()
{
    // Checking the box fires on_EnableCCM_stateChanged, which writes the enable switch to the
    // camera.
    if (uploadUserCCM(_matrix))
        ui->EnableCCM->setChecked(true);
}

void ZrCColorCorrection::on_EnableCCM_stateChanged(int arg1)
{
    Q_UNUSED(arg1);
    // The checkbox state is what gets written; the argument is ignored.
    const bool on = ui->EnableCCM->isChecked();
    if (_remote->SetValue(EnableFeature, on, false))
        return;
    // On a failed write, the box is set back without calling this slot again, then re-read from
    // the camera.
    QSignalBlocker blocker(ui->EnableCCM);
    ui->EnableCCM->setChecked(!on);
    _showEnableState();
}

void ZrCColorCorrection::refresh() { _showEnableState(); }

void ZrCColorCorrection::_showEnableState()
{
    QVariant on;
    // When the read fails, the checkbox keeps its current state.
    if (!_remote->GetValue(EnableFeature, on, false, false))
        return;
    // The blocker stops the shown state from being written back to the camera.
    QSignalBlocker blocker(ui->EnableCCM);
    ui->EnableCCM->setChecked(on.toBool());
}

// --- View ---

void ZrCColorCorrection::on_Viewer_currentIndexChanged(int index)
{
    _viewerIndex = index;
    // Index 1 is the result page: it shows groupBox_2 and hides the generate controls.
    const bool result = index == 1;
    ui->GenerateCCM->setVisible(!result);
    ui->EnableCCM->setVisible(!result);
    ui->Profile->setVisible(!result);
    ui->groupBox_2->setVisible(result);
    updateViewer();
}

// An empty combo box gives -1, which _profileProblem refuses.
void ZrCColorCorrection::on_Profile_currentIndexChanged(int index) { _profileIndex = index; }

void ZrCColorCorrection::on_GenerateCCM_clicked() { updateResult(); }

void ZrCColorCorrection::updateViewer()
{
    QGraphicsScene *scene = _viewerIndex == 1 ? _resultScene : _sourceScene;
    // The scene is only replaced when the page changed; the fit below runs every time.
    if (ui->graphicsView->scene() != scene)
        ui->graphicsView->setScene(scene);
    ui->graphicsView->fitInView(scene->sceneRect(), Qt::KeepAspectRatio);
}

void ZrCColorCorrection::enterEvent(QEnterEvent *event)
{
    // The enable state is re-read whenever the pointer enters, so changes made elsewhere show up.
    refresh();
    QWidget::enterEvent(event);
}

bool ZrCColorCorrection::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->graphicsView->viewport() && event->type() == QEvent::Resize)
        updateViewer();
    // The event is passed on, not consumed, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void ZrCColorCorrection::resizeEvent(QResizeEvent *event)
{
    updateViewer();
    QWidget::resizeEvent(event);
}
