/*
 * Builds a cell-gain map from the mean image of one image set and moves it between the window, a
 * text file and the camera. The constructor ties the form's list, delete button and mean label to
 * _params through the shared image sets. It then reads the shading revision and, on revision 5,
 * the two grid offsets that both create_shading_map and the size check of upload_shading_map use.
 * Generating, importing and exporting all go through _map, and a new or imported map first turns
 * the upload and save buttons off. The upload packs _map into words and hands them to the base
 * class's chunked write.
 */
#include "shading/zrcshadingcorrection.h"

#include "ui_zrcshadingcorrection.h"
#include "zrcfeaturemanager.h"

#include <QCloseEvent>
#include <QFile>
#include <QMessageBox>
#include <QSaveFile>

#include <algorithm>

namespace {

// The set's slot among the image lists; the cluster assistant has one set.
constexpr int Set = ZrCImageSets::BrightSet;

// Registers of the grid offsets on shading revision 5.
constexpr uint32_t OffsetXRegister = 0x105FFFC4;
constexpr uint32_t OffsetYRegister = 0x105FFFC8;

// The words go out in blocks of this many bytes; a map must fill one.
constexpr int Block = 504;

} // namespace

ZrCShadingCorrection::ZrCShadingCorrection(ZrCFeatureManager *deviceModule,
                                           ZrCFeatureManager *remoteDevice,
                                           const QString &cameraName, bool swap, QWidget *parent)
    : ZrCShadingAssistant(deviceModule, remoteDevice, swap, QStringLiteral(": Incompatible Image!"),
                          parent),
      ui(new Ui::ZrCShadingCorrection)
{
    // _keepTextsWhole needs the form's finished layout, so it has to follow setupUi.
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Shading Correction (") + cameraName + QStringLiteral(")"));
    _keepTextsWhole();
    _setUploadButton(ui->btnUploadMapToCam);

    _sets.setSet(
        Set, ZrCImageSets::setOf(_params, ui->listImagePath, ui->btnDeleteImage, ui->lblMeanImage));

    // A failed or null read leaves _revision at -1; then, as for any revision other than 5, both
    // offsets stay 0.
    QVariant revision = 0;
    if (_remote->GetValue("Shading_Revision", revision, false, false) && !revision.isNull())
        _revision = revision.toInt();
    if (_revision == 5) {
        _offsetX = _readOffset(OffsetXRegister);
        _offsetY = _readOffset(OffsetYRegister);
    }
}

ZrCShadingCorrection::~ZrCShadingCorrection() { delete ui; }

void ZrCShadingCorrection::closeEvent(QCloseEvent *event) { QWidget::closeEvent(event); }

// A read that fails or returns fewer bytes than a uint32_t gives offset 0, the unshifted grid;
// otherwise the raw word goes to ShadingMaps::gridOffset with the byte-order flag.
uint32_t ZrCShadingCorrection::_readOffset(uint32_t address)
{
    uint32_t value = 0;
    unsigned long length = sizeof value;
    if (!_deviceModule->GetRegisterValue(address, &value, &length) || length != sizeof value)
        return 0;
    return ShadingMaps::gridOffset(value, _swap);
}

// --- Images ---

QImage ZrCShadingCorrection::meanImage() const { return ui->lblMeanImage->getImage(); }

bool ZrCShadingCorrection::loadImagefromFile(const QString &path)
{
    return _sets.loadImage(path, Set);
}

void ZrCShadingCorrection::on_btnAddImage_clicked()
{
    _beginWait();
    _sets.addSelectedFiles(Set);
    _endWait();
}

void ZrCShadingCorrection::on_btnDeleteImage_clicked()
{
    _beginWait();
    _sets.deleteSelectedFiles(Set);
    _endWait();
}

void ZrCShadingCorrection::on_listImagePath_itemPressed(QListWidgetItem *item)
{
    _sets.itemPressed(Set, item);
}

// --- The map ---

void ZrCShadingCorrection::_disableMapButtons()
{
    _setMapUploadable(false);
    ui->btnSaveMapToFile->setEnabled(false);
}

// Without a mean image nothing changes. Otherwise both buttons go off before the gains are
// computed, so a failed computation cannot leave an earlier map offered for upload or saving.
// Announcing the result and enabling the buttons are left to the caller.
bool ZrCShadingCorrection::create_shading_map()
{
    const QImage mean = ui->lblMeanImage->getImage();
    if (mean.isNull())
        return false;
    _disableMapButtons();
    return ShadingMaps::cellGains(mean, _offsetX, _offsetY, _map);
}

void ZrCShadingCorrection::on_btnGenerateMap_clicked()
{
    _beginWait();
    // The buttons go off before any check, so even a refused generate leaves no map offered for
    // upload.
    _disableMapButtons();
    if (ui->lblMeanImage->getImage().isNull()) {
        // The wait ends before each box, so the cursor is normal while the user reads it.
        _endWait();
        QMessageBox::information(this, QStringLiteral(" Generate Map  "),
                                 QStringLiteral("generate map failed: missing image parameters"));
        return;
    }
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

void ZrCShadingCorrection::on_btnUploadMapToCam_clicked() { upload_shading_map(); }

void ZrCShadingCorrection::on_btnSaveMapToFile_clicked()
{
    // A cancelled dialog shows no box; only a real failure does.
    bool cancelled = false;
    if (SaveMap(&cancelled))
        QMessageBox::information(this, QStringLiteral("Save Map"),
                                 QStringLiteral("save to file  successful!"));
    else if (!cancelled)
        QMessageBox::critical(this, QStringLiteral("Save Map"),
                              QStringLiteral("save to file failed!"));
}

bool ZrCShadingCorrection::SaveMap(bool *cancelled)
{
    const QString path = _chooseMapFile(true, QStringLiteral("Export Map "),
                                        QStringLiteral("txt (*.txt)"), cancelled);
    if (path.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    // An empty map still commits, giving an empty file.
    if (!_map.isEmpty()) {
        const QByteArray text = ShadingMaps::cellFileText(_map);
        if (file.write(text) != text.size())
            return false;
    }
    if (!file.commit())
        return false;
    // The folder is remembered only once the file has been committed.
    _rememberFolderOf(path);
    return true;
}

bool ZrCShadingCorrection::LoadMap(bool *cancelled)
{
    const QString path = _chooseMapFile(false, QStringLiteral("Import Map"),
                                        QStringLiteral("txt (*.txt)"), cancelled);
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    ShadingMaps::CellMap read;
    // At most 60000000 bytes are read. _map is replaced only when parsing reports no fault, so
    // after any failure box the previous map is still in place.
    switch (ShadingMaps::parseCellFile(file.read(60000000), read)) {
    case ShadingMaps::CellFileFault::None:
        break;
    case ShadingMaps::CellFileFault::Comment:
        QMessageBox::critical(this, QStringLiteral("Load Map "),
                              QStringLiteral("  Load Map Failed:  invalid map"));
        return false;
    case ShadingMaps::CellFileFault::TooFewParts:
    case ShadingMaps::CellFileFault::NotANumber:
        QMessageBox::critical(this, QStringLiteral("Load Map"),
                              QStringLiteral("  Load Map Failed:  invalid map"));
        return false;
    case ShadingMaps::CellFileFault::CountMismatch:
        QMessageBox::critical(this, QStringLiteral("Load Map"),
                              QStringLiteral("  Load Map Failed: invalid map"));
        return false;
    }
    _map = std::move(read);
    // An imported map does not enable the buttons; the caller uploads it through
    // upload_shading_map directly.
    _disableMapButtons();
    _rememberFolderOf(path);
    return true;
}

bool ZrCShadingCorrection::upload_shading_map()
{
    // This refusal comes before the wait cursor starts.
    if (_map.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Upload Map"),
                                 QStringLiteral(" upload failed: empty map"));
        return false;
    }
    _beginWait();
    if (_refuseWhileStreaming())
        return false;
    // No more cells than the sensor's grid: the words would run over the registers after
    // the map memory.
    uint64_t width = 0, height = 0;
    if (!_sensorSize(&width, &height))
        return _refuseTooLarge(QStringLiteral("the camera's sensor size cannot be read"));
    // Each side is clamped to 2^30 so that it fits the uint32_t that cellCount takes; the product
    // of the two counts then cannot overflow 64 bits.
    const uint64_t columns =
        ShadingMaps::cellCount(uint32_t(std::min<uint64_t>(width, 1u << 30)), _offsetX);
    const uint64_t rows =
        ShadingMaps::cellCount(uint32_t(std::min<uint64_t>(height, 1u << 30)), _offsetY);
    const uint64_t cells = _map.gains.size();
    if (cells > columns * rows)
        return _refuseTooLarge(QStringLiteral("the map of %1 x %2 cells is larger than the "
                                              "camera's grid of %3 x %4 cells")
                                   .arg(_map.columns)
                                   .arg(_map.rows)
                                   .arg(columns)
                                   .arg(rows));

    const QByteArray words = ShadingMaps::cellWords(_map, _swap);
    // A report for every packed word, at the cell that completed it.
    for (uint64_t w = 0; w < uint64_t(words.size()) / 4; ++w)
        emit actionViewerUpdateProcessBar(false, int(std::min(2 * w + 1, cells - 1) * 100 / cells));
    // A map shorter than one block is refused before anything is written.
    if (words.size() < Block) {
        _endWait();
        QMessageBox::information(this, QStringLiteral("Upload Map"),
                                 QStringLiteral("upload failed"));
        return false;
    }
    Upload upload;
    upload.chunk = Block;
    // With two cells in each four-byte word, as the reports above assume, the words are 2 x cells
    // bytes long, so the offset-based percent of _writeMap runs from 0 toward 100.
    upload.progressBase = qint64(2 * cells);
    upload.feature = nullptr;
    upload.title = QStringLiteral("Upload Map");
    upload.chunkFailure = QStringLiteral(" upload failed");
    upload.lastFailure = QStringLiteral("upload failed");
    const bool uploaded = _writeMap(words, upload);
    _endWait();
    return uploaded;
}
