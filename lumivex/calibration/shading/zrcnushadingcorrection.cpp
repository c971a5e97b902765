/*
 * Drives the non-uniformity assistant window. The dark and bright image sets feed two
 * NUShadingParams through the shared image-set helper, and emptying either set also clears the
 * generated map. Generating reads the two target fields, falling back to 1.1 and 16 for invalid
 * text. It turns the dark mean into offsets and the bright mean into gains against those offsets,
 * then moves both arrays into _map. Saving, loading and uploading all act on _map alone, so they
 * see whatever was generated or read last. Uploading checks streaming and sensor size before
 * handing the packed words to the base class writer.
 */
#include "shading/zrcnushadingcorrection.h"

#include "logtrace.h"
#include "ui_zrcnushadingcorrection.h"
#include "zrcfeaturemanager.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QSaveFile>

#include <cmath>

namespace {

// These are the texts the fields fall back to after an invalid entry or Reset. They match the
// numeric fallbacks used in create_shading_map.
const QString DefaultGain = QStringLiteral("1.1");
const QString DefaultOffset = QStringLiteral("16");

// The targets of the two fields; false for a text that is none.
bool parseGain(const QString &text, float *gain)
{
    bool ok = false;
    const float value = text.toFloat(&ok);
    // A converted value that is infinite or NaN is refused too. On any refusal *gain is left
    // untouched.
    if (!ok || !std::isfinite(value))
        return false;
    *gain = value;
    return true;
}

bool parseOffset(const QString &text, unsigned short *offset)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    // Base 10 only, so a text such as "0x10" fails to convert. Values from 65536 up would not fit
    // the unsigned short: "70000" is refused, while "16" is stored.
    if (!ok || value >= 65536)
        return false;
    *offset = static_cast<unsigned short>(value);
    return true;
}

} // namespace

ZrCNUShadingCorrection::ZrCNUShadingCorrection(ZrCFeatureManager *deviceModule,
                                               ZrCFeatureManager *remoteDevice,
                                               const QString &cameraName, bool swap,
                                               QWidget *parent)
    : ZrCShadingAssistant(deviceModule, remoteDevice, swap, QStringLiteral(": incompatible image!"),
                          parent),
      ui(new Ui::ZrCNUShadingCorrection)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Non Uniform Shading Correction (") + cameraName
                   + QStringLiteral(")"));
    _keepTextsWhole();
    _setUploadButton(ui->btnUploadMapToCam);

    const auto set = [this](NUShadingParams &params, QListWidget *list, QPushButton *remove,
                            ZrCPixmapLabel *label) {
        // setOf builds the set's default handlers; only its clear handler is replaced here.
        ZrCImageSets::Set s = ZrCImageSets::setOf(params, list, remove, label);
        // An emptied set takes the map with it.
        s.clear = [this, &params] {
            // params.clear frees the set's arrays, coefficients included. Emptying _map means save
            // writes nothing and upload reports missing maps until a map is generated again.
            params.clear();
            _map.clear();
        };
        return s;
    };
    _sets.setSet(ZrCImageSets::DarkSet,
                 set(_dark, ui->listDarkImagePath, ui->btnDeleteDarkImage, ui->lblMeanImageDark));
    _sets.setSet(
        ZrCImageSets::BrightSet,
        set(_bright, ui->listBrightImagePath, ui->btnDeleteBrightImage, ui->lblMeanImageBright));

    ui->TargetGainEdit->setText(QString::number(1.1, 'g', 6));
    ui->TargetOffsetEdit->setText(DefaultOffset);
}

ZrCNUShadingCorrection::~ZrCNUShadingCorrection() { delete ui; }

void ZrCNUShadingCorrection::closeEvent(QCloseEvent *event) { QWidget::closeEvent(event); }

// --- Images ---

QImage ZrCNUShadingCorrection::meanImage(int set) const
{
    // Any set value other than DarkSet picks the bright label.
    return (set == ZrCImageSets::DarkSet ? ui->lblMeanImageDark : ui->lblMeanImageBright)
        ->getImage();
}

bool ZrCNUShadingCorrection::loadImagefromFile(const QString &path, int set)
{
    return _sets.loadImage(path, set);
}

void ZrCNUShadingCorrection::_addSelectedFiles(int set)
{
    // The wait cursor covers loading and averaging the chosen files. A repeated _beginWait does
    // not stack a second override cursor.
    _beginWait();
    _sets.addSelectedFiles(set);
    _endWait();
}

void ZrCNUShadingCorrection::on_btnAddDarkImage_clicked()
{
    _addSelectedFiles(ZrCImageSets::DarkSet);
}

void ZrCNUShadingCorrection::on_btnAddBrightImage_clicked()
{
    _addSelectedFiles(ZrCImageSets::BrightSet);
}

void ZrCNUShadingCorrection::on_btnDeleteDarkImage_clicked()
{
    _sets.deleteSelectedFiles(ZrCImageSets::DarkSet);
}

void ZrCNUShadingCorrection::on_btnDeleteBrightImage_clicked()
{
    _sets.deleteSelectedFiles(ZrCImageSets::BrightSet);
}

void ZrCNUShadingCorrection::on_listDarkImagePath_itemPressed(QListWidgetItem *item)
{
    _sets.itemPressed(ZrCImageSets::DarkSet, item);
}

void ZrCNUShadingCorrection::on_listBrightImagePath_itemPressed(QListWidgetItem *item)
{
    _sets.itemPressed(ZrCImageSets::BrightSet, item);
}

// --- Targets ---

void ZrCNUShadingCorrection::on_TargetOffsetEdit_editingFinished()
{
    unsigned short offset;
    // This only validates the text. create_shading_map parses the field again, so an invalid entry
    // is simply replaced by the default text.
    if (!parseOffset(ui->TargetOffsetEdit->text(), &offset))
        ui->TargetOffsetEdit->setText(DefaultOffset);
}

void ZrCNUShadingCorrection::on_TargetGainEdit_editingFinished()
{
    float gain;
    if (!parseGain(ui->TargetGainEdit->text(), &gain))
        ui->TargetGainEdit->setText(DefaultGain);
}

void ZrCNUShadingCorrection::on_Reset_clicked()
{
    ui->TargetGainEdit->setText(DefaultGain);
    ui->TargetOffsetEdit->setText(DefaultOffset);
}

// --- The map ---

bool ZrCNUShadingCorrection::create_shading_map()
{
    // The targets are read anew on each generation. An invalid field falls back to the default
    // without changing its text.
    float gain = 1.1f;
    unsigned short offset = 16;
    if (!parseGain(ui->TargetGainEdit->text(), &gain))
        gain = 1.1f;
    if (!parseOffset(ui->TargetOffsetEdit->text(), &offset))
        offset = 16;
    // Both sets receive the targets before the checks, so they hold the latest values even when
    // generation stops below.
    _dark.updateTargetParam(gain, offset);
    _bright.updateTargetParam(gain, offset);
    // Both sets need images and means of equal pixel count. For example, a 640 x 480 dark mean
    // against a 1280 x 1024 bright mean is refused. An empty set is caught by its count of 0.
    if (_dark.count() == 0 || _bright.count() == 0 || _dark.mean().size() != _bright.mean().size())
        return false;
    _dark.makeNUCDark();
    // The gains are computed against the dark offsets, so makeNUCDark must run first.
    // makeNUCBright returns false for a null offset map.
    if (!_bright.makeNUCBright(_dark.coefficients().data()))
        return false;
    // The map keeps its own size: the images', not a file's.
    _map.width = _bright.width();
    _map.height = _bright.height();
    // The coefficient arrays are moved, not copied, leaving both sets' coefficient vectors
    // moved-from. A later generation therefore rebuilds them from the means.
    _map.offsets = std::move(_dark.coefficients());
    _map.gains = std::move(_bright.coefficients());
    return true;
}

void ZrCNUShadingCorrection::on_btnGenerateMap_clicked()
{
    // Save and upload are disabled up front, so a failed generation never offers them. On failure
    // _map keeps its previous content, because create_shading_map assigns it only at the end.
    ui->btnSaveMapToFile->setEnabled(false);
    _setMapUploadable(false);
    if (ui->lblMeanImageDark->getImage().isNull()) {
        QMessageBox::information(
            this, QStringLiteral(" Generate Map  "),
            QStringLiteral("generate map failed: missing dark image parameter!"));
        return;
    }
    if (ui->lblMeanImageBright->getImage().isNull()) {
        QMessageBox::information(
            this, QStringLiteral(" Generate Map  "),
            QStringLiteral("generate map failed: missing bright image parameter!"));
        return;
    }
    _beginWait();
    const bool generated = create_shading_map();
    _endWait();
    if (!generated) {
        QMessageBox::critical(this, QStringLiteral("Generate Map"),
                              QStringLiteral(" generate map failed!"));
        return;
    }
    ui->btnSaveMapToFile->setEnabled(true);
    _setMapUploadable(true);
    QMessageBox::information(this, QStringLiteral("Generate Map"),
                             QStringLiteral(" generate map successful!"));
}

void ZrCNUShadingCorrection::on_btnUploadMapToCam_clicked() { upload_shading_map(); }

void ZrCNUShadingCorrection::on_btnSaveMapToFile_clicked()
{
    bool cancelled = false;
    // cancelled separates a dismissed dialog, which shows no message, from a save that failed.
    const bool saved = SaveMap(&cancelled);
    if (cancelled)
        return;
    QMessageBox::information(this, QStringLiteral("Save Map"),
                             saved ? QStringLiteral("save to file  successful!")
                                   : QStringLiteral("save to file  failed!"));
}

bool ZrCNUShadingCorrection::SaveMap(bool *cancelled)
{
    const QString path = _chooseMapFile(true, QStringLiteral("Export Map "),
                                        QStringLiteral("bin (*.bin)"), cancelled);
    if (path.isEmpty())
        return false;
    bool saved = false;
    // With no map nothing is written and the result is false, yet the chosen folder is still
    // remembered.
    if (!_map.isEmpty()) {
        // QSaveFile replaces the target only on commit, so a failed write leaves an existing file
        // as it was.
        QSaveFile file(path);
        const QByteArray bytes = ShadingMaps::nuFileBytes(_map);
        saved =
            file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    }
    _rememberFolderOf(path);
    return saved;
}

bool ZrCNUShadingCorrection::LoadMap(bool *cancelled)
{
    const QString path = _chooseMapFile(false, QStringLiteral("Import Map"),
                                        QStringLiteral("bin (*.bin)"), cancelled);
    if (path.isEmpty())
        return false;
    QString fault;
    // readNUFile leaves _map untouched on every failure, so the previous map survives a refused
    // file.
    const ShadingMaps::NUFileResult result = ShadingMaps::readNUFile(path, _map, &fault);
    switch (result) {
    case ShadingMaps::NUFileResult::Ok:
        break;
    case ShadingMaps::NUFileResult::CannotOpen:
        QMessageBox::information(this, QStringLiteral("fopen  Exception "), QStringLiteral("xx"));
        break;
    case ShadingMaps::NUFileResult::OutOfMemory:
        QMessageBox::information(this, QStringLiteral("fread Exception "), QStringLiteral("xx"));
        break;
    case ShadingMaps::NUFileResult::Invalid:
        QMessageBox::information(this, QStringLiteral("Load Map"),
                                 path + QStringLiteral(": ") + fault);
        break;
    }
    // Each failure shows its specific message first and then this general error message.
    const bool loaded = result == ShadingMaps::NUFileResult::Ok;
    _rememberFolderOf(path);
    if (!loaded)
        QMessageBox::information(this, QStringLiteral("    Status Error: "),
                                 QStringLiteral("Error"));
    return loaded;
}

bool ZrCNUShadingCorrection::upload_shading_map()
{
    // A null buffer makes _writeMap use the raw register path at the fixed map address instead of
    // the feature.
    void *buffer = _remote->FindByName("Shading_MapBuffer");
    if (!buffer)
        logTrace(0x8, "%s Shading_MapBuffer feature not found", "upload_shading_map");
    if (_map.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Upload Map"),
                                 QStringLiteral(" upload failed: missing maps"));
        return false;
    }
    _beginWait();
    // _refuseWhileStreaming and _refuseTooLarge end the wait themselves, so returning here leaves
    // no wait cursor.
    if (_refuseWhileStreaming())
        return false;
    // Nothing beyond the sensor's pixels: on the raw path the words would run over the
    // registers after the map memory.
    const uint64_t pixels = uint64_t(_map.width) * _map.height;
    // For example, a 2048 x 1536 map (3145728 pixels) on a 1920 x 1080 sensor (2073600 pixels) is
    // refused. Without a readable sensor size, only the feature path goes ahead.
    uint64_t width = 0, height = 0;
    if (_sensorSize(&width, &height)) {
        if (pixels > width * height)
            return _refuseTooLarge(
                QStringLiteral("the map of %1 x %2 pixels is larger than the camera's sensor "
                               "of %3 x %4 pixels")
                    .arg(_map.width)
                    .arg(_map.height)
                    .arg(width)
                    .arg(height));
    } else if (!buffer) {
        return _refuseTooLarge(QStringLiteral("the camera's sensor size cannot be read"));
    }
    // words.size() is the full byte length of the packed map and serves as the 100 percent mark
    // for the progress bar.
    QByteArray words;
    ShadingMaps::nuWords(_map, _swap, words);
    Upload upload;
    // Writes go in 512-byte chunks. For example, 614400 bytes make exactly 1200 chunks; both
    // failure texts are equal, so it does not matter which chunk counts as the last.
    upload.chunk = 512;
    upload.progressBase = words.size();
    upload.feature = buffer;
    upload.title = QStringLiteral("Upload NUC Map");
    upload.chunkFailure = upload.lastFailure = QStringLiteral("upload failed");
    const bool uploaded = _writeMap(words, upload);
    // The wait also ends inside _writeMap on failure; _endWait does nothing when no wait is
    // active.
    _endWait();
    return uploaded;
}
