/*
 * Drives the defect-pixel window of one camera. Image files added to the dark and bright sets are
 * held by _sets, whose mean images the DefectPixelParams threshold into masks; marked pixels are
 * collected into _map in row order and, on revision 4, given pattern codes. The map is written to
 * a text file, read back through ZrCDefectMap::parseText, or encoded into words and written into
 * the camera's selected map once the current map has been read back for restoring. Every camera
 * value goes through _read/_write, which pick a feature of _remote or a raw register of
 * _deviceModule by _useRegisters, with _swap correcting the byte order. Long steps hold a wait
 * cursor that _endWait drops before any message box.
 */
#include "defectpixel/zrcdefectpixelcorrection.h"

#include "ui_zrcdefectpixelcorrection.h"
#include "zrcfeaturemanager.h"
#include "zrcfiledialog.h"
#include "zrcsettings.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <new>

namespace {

// The defect-pixel correction's registers of the device module.
constexpr uint32_t ControlRegister = 0x10004000; // bit 0: correction on
constexpr uint32_t SelectRegister = 0x10004014;  // 0 factory map, 1 custom map
constexpr uint32_t ClearRegister = 0x10004018;   // writing a map's number empties it
// Both hold counts of map entries: SizeRegister gives the selected map's size, read before its
// word block, and MaxSizeRegister the largest map the camera takes.
constexpr uint32_t SizeRegister = 0x1000401C;
constexpr uint32_t MaxSizeRegister = 0x10004020;
// Start of the map's word block, read and written as one block of 4 bytes per entry; it is always
// reached by register, also when _useRegisters is false.
constexpr uint32_t WordsRegister = 0x10025000;

// Feature names of the same values, used in place of the registers when _useRegisters is false.
const char *const SelectFeature = "DefectPixelCorrection_MapSelect";
const char *const SizeFeature = "DefectPixelCorrection_MapSize";
const char *const MaxSizeFeature = "DefectPixelCorrection_MapMaxSize";
const char *const EnableFeature = "DefectPixelCorrectionEnable_Control";

const QString UploadTitle = QStringLiteral(" Upload Defect Pixel Map ");

} // namespace

// The window deletes itself when closed, so no caller may keep its pointer past closing; neither
// feature manager is owned. A color camera loses the bright tab, and generation then uses only the
// dark set.
ZrCDefectPixelCorrection::ZrCDefectPixelCorrection(ZrCFeatureManager *deviceModule,
                                                   ZrCFeatureManager *remoteDevice,
                                                   const QString &cameraName, bool useRegisters,
                                                   QWidget *parent)
    : QWidget(parent, Qt::Window), ui(new Ui::ZrCDefectPixelCorrection),
      _deviceModule(deviceModule), _remote(remoteDevice),
      _sets(this, QStringLiteral("PDCSettingsFileDir")), _useRegisters(useRegisters)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Defect Pixel Correction (") + cameraName + QStringLiteral(")"));
    setAttribute(Qt::WA_DeleteOnClose);

    // Hands _sets the parameters and widgets of each set; meanImage later reads the mean back from
    // the set's label.
    _sets.setSet(ZrCImageSets::DarkSet,
                 ZrCImageSets::setOf(_dark, ui->listDarkImagePath, ui->btnDeleteDarkImage,
                                     ui->lblMeanImageDark));
    _sets.setSet(ZrCImageSets::BrightSet,
                 ZrCImageSets::setOf(_bright, ui->listBrightImagePath, ui->btnDeleteBrightImage,
                                     ui->lblMeanImageBright));

    QVariant filter;
    // A camera without the feature, or one that fails to answer, counts as monochrome.
    _colorCamera = _remote->GetValue("PixelColorFilter", filter) && filter.toLongLong() != 0;
    if (_colorCamera)
        ui->tabWidget->removeTab(ui->tabWidget->indexOf(ui->tabBrightInput));

    // Patterns come from the shared settings, so every window of the process starts with the same
    // ones.
    setupDefMatchSettings(ZrCSettings::getInstance().deffMatchSettings);

    QVariant revision;
    // Only a valid answer replaces the default revision 3; the revision later chooses
    // classification and is passed to the word encoding and decoding.
    if (_remote->GetValue("DefectPixelCorrection_Revision", revision) && revision.isValid())
        _revision = revision.toInt();
}

ZrCDefectPixelCorrection::~ZrCDefectPixelCorrection() { delete ui; }

void ZrCDefectPixelCorrection::closeEvent(QCloseEvent *event) { QWidget::closeEvent(event); }

// --- Images ---

QImage ZrCDefectPixelCorrection::meanImage(int set) const
{
    // Any set number other than DarkSet reads the bright label.
    return (set == ZrCImageSets::DarkSet ? ui->lblMeanImageDark : ui->lblMeanImageBright)
        ->getImage();
}

bool ZrCDefectPixelCorrection::loadImagefromFile(const QString &path, int set)
{
    return _sets.loadImage(path, set);
}

// _waiting keeps at most one override cursor on Qt's stack, so a single _endWait restores the
// cursor however many _beginWait calls came before it.
void ZrCDefectPixelCorrection::_beginWait()
{
    if (!_waiting)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    _waiting = true;
}

// Does nothing when no wait is on, which lets every error path call it before a message box even
// after an earlier call.
void ZrCDefectPixelCorrection::_endWait()
{
    if (_waiting)
        QGuiApplication::restoreOverrideCursor();
    _waiting = false;
}

void ZrCDefectPixelCorrection::_addSelectedFiles(int set)
{
    _beginWait();
    _sets.addSelectedFiles(set);
    _endWait();
}

void ZrCDefectPixelCorrection::_deleteSelectedFiles(int set) { _sets.deleteSelectedFiles(set); }

void ZrCDefectPixelCorrection::on_btnAddDarkImage_clicked()
{
    _addSelectedFiles(ZrCImageSets::DarkSet);
}

void ZrCDefectPixelCorrection::on_btnAddBrightImage_clicked()
{
    _addSelectedFiles(ZrCImageSets::BrightSet);
}

void ZrCDefectPixelCorrection::on_btnDeleteDarkImage_clicked()
{
    _deleteSelectedFiles(ZrCImageSets::DarkSet);
}

void ZrCDefectPixelCorrection::on_btnDeleteBrightImage_clicked()
{
    _deleteSelectedFiles(ZrCImageSets::BrightSet);
}

void ZrCDefectPixelCorrection::on_listDarkImagePath_itemPressed(QListWidgetItem *item)
{
    _sets.itemPressed(ZrCImageSets::DarkSet, item);
}

void ZrCDefectPixelCorrection::on_listBrightImagePath_itemPressed(QListWidgetItem *item)
{
    _sets.itemPressed(ZrCImageSets::BrightSet, item);
}

// Accepts only base-10 integers from 0 to limit - 1; anything else, an empty field included, puts
// the stored value back into the field. With limit 256, "300" shows the old value again and "17"
// stores 17.
void ZrCDefectPixelCorrection::_thresholdEdited(QLineEdit *edit, int *stored, int limit)
{
    bool ok = false;
    const int value = edit->text().toInt(&ok, 10);
    if (!ok || value >= limit || value < 0)
        edit->setText(QString::number(*stored));
    else
        *stored = value;
}

void ZrCDefectPixelCorrection::on_txtAbsoluteThreshold_editingFinished()
{
    // 256 as the limit allows absolute thresholds 0 to 255.
    _thresholdEdited(ui->txtAbsoluteThreshold, &_dark.absoluteThreshold, 256);
}

void ZrCDefectPixelCorrection::on_txtRelativeThreshold_editingFinished()
{
    // 101 as the limit allows relative thresholds 0 to 100.
    _thresholdEdited(ui->txtRelativeThreshold, &_bright.relativeThreshold, 101);
}

// --- Generation ---

void ZrCDefectPixelCorrection::defpix_reset()
{
    // Unlike _resetForCamera, an unreadable or too large maximum shows no box and gives a map of 0
    // entries.
    QVariant maximum;
    uint32_t entries = 0;
    if (getMaximalPixelsCorrectionMapSize(maximum)
        && maximum.toULongLong() <= ZrCDefectMap::MaxEntries)
        entries = uint32_t(maximum.toULongLong());
    _map.reset(entries);
    ui->btnUploadMapToCam->setEnabled(false);
    ui->btnSaveMapToFile->setEnabled(false);
}

// _endWait comes before each box so the message is not shown under a wait cursor; *maximum is
// written only on success.
bool ZrCDefectPixelCorrection::_maximum(const QString &title, uint32_t *maximum)
{
    QVariant value;
    if (!getMaximalPixelsCorrectionMapSize(value)) {
        _endWait();
        QMessageBox::information(this, title,
                                 QStringLiteral("The camera's largest defect map size cannot be "
                                                "read; the map was not changed."));
        return false;
    }
    bool ok = false;
    const qulonglong entries = value.toULongLong(&ok);
    if (!ok || entries > ZrCDefectMap::MaxEntries) {
        _endWait();
        QMessageBox::information(this, title,
                                 QStringLiteral("The camera reports a largest defect map of %1 "
                                                "entries, more than %2; the map was not changed.")
                                     .arg(value.toString())
                                     .arg(ZrCDefectMap::MaxEntries));
        return false;
    }
    *maximum = uint32_t(entries);
    return true;
}

// On failure the map and the buttons stay as they were; on success the old map is gone before
// generation or download fills it.
bool ZrCDefectPixelCorrection::_resetForCamera(const QString &title)
{
    uint32_t maximum = 0;
    if (!_maximum(title, &maximum))
        return false;
    _map.reset(maximum);
    ui->btnUploadMapToCam->setEnabled(false);
    ui->btnSaveMapToFile->setEnabled(false);
    return true;
}

// Both masks are read as width x height bytes in row order, by the size of the image sets. A pixel
// marked in either mask is added once with code 0; at width 640, byte 1285 is pixel (5, 2).
void ZrCDefectPixelCorrection::_collect(const uint8_t *dark, const uint8_t *bright)
{
    const int width = imageSize().width(), height = imageSize().height();
    for (int y = 0; y < height; ++y) {
        const size_t row = size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const size_t i = row + size_t(x);
            if ((dark && dark[i]) || (bright && bright[i]))
                _map.add(x, y, 0);
        }
    }
}

// One missing mean is allowed; only when both are missing does generation stop. A set whose
// thresholding returns false adds no mask instead of failing the map.
bool ZrCDefectPixelCorrection::create_defpix_map()
{
    const QImage darkMean = meanImage(ZrCImageSets::DarkSet);
    const QImage brightMean = meanImage(ZrCImageSets::BrightSet);
    if (darkMean.isNull() && brightMean.isNull()) {
        _endWait();
        QMessageBox::information(this, QStringLiteral(" Generate Map  "),
                                 QStringLiteral(" generate map failed: missing image parameters"));
        return false;
    }
    if (!_resetForCamera(QStringLiteral("Generate Map")))
        return false;
    const bool dark = _dark.localThreshold(darkMean, true);
    const bool bright = _bright.localThreshold(brightMean, false);
    _collect(dark ? _dark.mask().data() : nullptr, bright ? _bright.mask().data() : nullptr);
    return true;
}

// Colour cameras use only the dark mean, so a missing dark mean alone stops generation.
bool ZrCDefectPixelCorrection::create_defpix_map_color()
{
    const QImage darkMean = meanImage(ZrCImageSets::DarkSet);
    if (darkMean.isNull()) {
        _endWait();
        QMessageBox::information(this, QStringLiteral(" Generate Map  "),
                                 QStringLiteral(" generate map failed: missing image parameters"));
        return false;
    }
    if (!_resetForCamera(QStringLiteral("Generate Map")))
        return false;
    if (_dark.localThreshold(darkMean, true))
        _collect(_dark.mask().data(), nullptr);
    return true;
}

// The buttons and the count are cleared first, so a failed generation leaves nothing to save or
// upload. When found() exceeds maximum(), the box reports both numbers instead of success; the
// count field then shows the entries the map holds.
void ZrCDefectPixelCorrection::on_btnGenerateMap_clicked()
{
    _beginWait();
    ui->btnSaveMapToFile->setEnabled(false);
    ui->btnUploadMapToCam->setEnabled(false);
    ui->txtDefectPixelCount->clear();
    const bool generated = _colorCamera ? create_defpix_map_color() : create_defpix_map();
    // Classification runs only for revision 4 and only after a successful generation, before the
    // wait cursor goes.
    if (generated && _revision == 4)
        conv_defpix_map_kx();
    _endWait();
    if (!generated)
        return;
    if (_map.found() > _map.maximum())
        _reportCut(QStringLiteral("Generate Map"));
    else
        QMessageBox::information(this, QStringLiteral("Generate Map"),
                                 QStringLiteral("Map successfully generated "));
    ui->btnSaveMapToFile->setEnabled(true);
    ui->txtDefectPixelCount->setText(QString::number(_map.count()));
    ui->btnUploadMapToCam->setEnabled(true);
}

void ZrCDefectPixelCorrection::_reportCut(const QString &title)
{
    QMessageBox::information(
        this, title,
        QStringLiteral("The resulting number of defect pixels:  ") + QString::number(_map.found())
            + QStringLiteral(" the maximmum allowed is:  ") + QString::number(_map.maximum()));
}

// --- Classification ---

void ZrCDefectPixelCorrection::setupDefMatchSettings(QSettings *settings)
{
    // A null settings object keeps the patterns there were.
    if (settings)
        _patterns = ZrCDefectMap::readPatterns(settings);
}

void ZrCDefectPixelCorrection::conv_defpix_map_kx() { _classify(_map); }

void ZrCDefectPixelCorrection::_classify(ZrCDefectMap &map)
{
    // Without patterns no entry gets a code the camera takes: say so once a window.
    if (_patterns.isEmpty() && _revision == 4 && !_noPatternsReported) {
        _noPatternsReported = true;
        // Takes the wait cursor off before the box; the caller's later _endWait then does nothing.
        _endWait();
        QMessageBox::information(
            this, QStringLiteral("Defect Pixel Correction"),
            QStringLiteral("deffmatch.ini holds no defect patterns: the map's entries keep their "
                           "codes, and only entries coded 100 or more are uploaded."));
    }
    map.classify(_patterns);
}

// --- Camera access ---

bool ZrCDefectPixelCorrection::_readRegister(uint32_t address, uint32_t *value)
{
    // A read that returns other than 4 bytes fails and leaves *value unchanged. With _swap, which
    // is on by default, the bytes are reversed, so 0x01000000 read gives 1.
    uint32_t raw = 0;
    unsigned long length = sizeof raw;
    if (!_deviceModule->GetRegisterValue(address, &raw, &length) || length != sizeof raw)
        return false;
    *value = _swap ? qbswap(raw) : raw;
    return true;
}

bool ZrCDefectPixelCorrection::_writeRegister(uint32_t address, uint32_t value)
{
    // The mirror of _readRegister: the value is put into the camera's byte order before the write.
    uint32_t raw = _swap ? qbswap(value) : value;
    unsigned long length = sizeof raw;
    return _deviceModule->SetRegisterValue(address, &raw, &length);
}

// On the register path the value is always an unsigned 32-bit QVariant; on the feature path it has
// the type the feature gives.
bool ZrCDefectPixelCorrection::_read(const char *feature, uint32_t address, QVariant &value)
{
    if (_useRegisters) {
        uint32_t v = 0;
        if (!_readRegister(address, &v))
            return false;
        value = QVariant(uint(v));
        return true;
    }
    // A feature that is not available or not readable reads as a null value.
    return _remote->GetValue(feature, value, false, false) && value.isValid();
}

bool ZrCDefectPixelCorrection::_write(const char *feature, uint32_t address, uint32_t value)
{
    if (_useRegisters)
        return _writeRegister(address, value);
    // Written as a 64-bit integer, whatever type the feature has.
    return _remote->SetValue(feature, QVariant(qlonglong(value)), false);
}

bool ZrCDefectPixelCorrection::getSelectedDefectPixelCorrectionMap(QVariant &map)
{
    return _read(SelectFeature, SelectRegister, map);
}

bool ZrCDefectPixelCorrection::SelectDefectPixelCorrectionMap(const QVariant &map)
{
    return _write(SelectFeature, SelectRegister, map.toUInt());
}

bool ZrCDefectPixelCorrection::getPixelsCorrectionMapSize(QVariant &size)
{
    return _read(SizeFeature, SizeRegister, size);
}

bool ZrCDefectPixelCorrection::getMaximalPixelsCorrectionMapSize(QVariant &size)
{
    return _read(MaxSizeFeature, MaxSizeRegister, size);
}

// On the register path only bit 0 counts, so 0x3 reads as on and 0x2 as off; a feature counts any
// non-zero value as on.
void ZrCDefectPixelCorrection::getPixelsCorrectionControlEnabel(bool *enabled)
{
    QVariant value;
    if (!_read(EnableFeature, ControlRegister, value))
        return;
    *enabled = _useRegisters ? (value.toUInt() & 1u) != 0 : value.toLongLong() != 0;
}

// On the register path this reads, modifies and writes the register so the other bits are kept:
// 0x6 switched on becomes 0x7. A failed read writes nothing.
bool ZrCDefectPixelCorrection::setPixelsCorrectionControlEnabel(bool on)
{
    if (!_useRegisters)
        return _remote->SetValue(EnableFeature, QVariant(qlonglong(on ? 1 : 0)), false);
    uint32_t control = 0;
    if (!_readRegister(ControlRegister, &control))
        return false;
    control = on ? (control | 1u) : (control & ~1u);
    return _writeRegister(ControlRegister, control);
}

// An unreadable lock feature counts as unlocked.
bool ZrCDefectPixelCorrection::isParamlocked()
{
    QVariant locked;
    if (!_remote->GetValue("TLParamsLocked", locked, false, false))
        return false;
    return locked.toLongLong() == 1;
}

// The reported size is checked against MaxEntries before any buffer is made, then capped at limit:
// size 5000 with limit 4096 reads 4096 words. A size of 0 gives an empty vector and success. The
// words stay in the camera's byte order; callers decode them with _swap.
bool ZrCDefectPixelCorrection::_readWords(uint32_t limit, QVector<uint32_t> *words)
{
    QVariant size;
    if (!getPixelsCorrectionMapSize(size))
        return false;
    bool ok = false;
    const qulonglong entries = size.toULongLong(&ok);
    if (!ok || entries > ZrCDefectMap::MaxEntries)
        return false;
    const uint32_t count = std::min(uint32_t(entries), limit);
    words->clear();
    if (count == 0)
        return true;
    try {
        words->resize(int(count));
    } catch (const std::bad_alloc &) {
        return false;
    }
    // The block read must return exactly 4 bytes per word, or the read fails.
    unsigned long length = 4ul * count;
    if (!_deviceModule->GetRegisterValue(WordsRegister, words->data(), &length)
        || length != 4ul * count)
        return false;
    // A map ends at its first end mark (the same in both byte orders).
    const auto end = std::find(words->begin(), words->end(), ZrCDefectMap::EndOfMap);
    words->resize(int(end - words->begin()));
    return true;
}

bool ZrCDefectPixelCorrection::_writeWords(const QVector<uint32_t> &words)
{
    // Copied because SetRegisterValue is handed a non-const buffer; the words are already in the
    // camera's byte order.
    QVector<uint32_t> block = words;
    unsigned long length = 4ul * unsigned(block.size());
    return _deviceModule->SetRegisterValue(WordsRegister, block.data(), &length);
}

// Nothing in the camera changes until the new words exist and the current map has been read back.
// Only after that is the selected map cleared and written; a failed write puts the old words back.
bool ZrCDefectPixelCorrection::upload_defpix_map()
{
    // Streaming locks the transport layer; the camera window's import reaches here too.
    if (isParamlocked()) {
        QMessageBox::critical(this, QStringLiteral("Upload Map"),
                              QStringLiteral("stop streaming before uploading map to camera"));
        return false;
    }
    QVariant selected;
    if (!getSelectedDefectPixelCorrectionMap(selected)) {
        QMessageBox::information(this, QString(), QStringLiteral("get selected map failed!"));
        return false;
    }
    const uint32_t mapNumber = selected.toUInt();
    // Map 0 is the factory map and is never written.
    if (mapNumber == 0) {
        QMessageBox::information(
            this, UploadTitle,
            QStringLiteral(" Upload Failed:  upload to factory map protected !"));
        return false;
    }
    QVector<uint32_t> words;
    words.reserve(_map.count());
    for (const DefectEntry &e : _map.entries()) {
        uint32_t word = 0;
        // Entries that encode refuses are left out of the upload; LoadMap refuses a file holding
        // such an entry instead.
        if (ZrCDefectMap::encode(e, _revision, _swap, &word))
            words.append(word);
    }
    if (words.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Upload Defect Pixel Map "),
                                 QStringLiteral("upload failed: empty map"));
        return false;
    }
    // The map in the camera now, to put back should the new one not arrive.
    QVector<uint32_t> previous;
    // Read with the largest limit, so that a map of any size the camera reports is kept whole.
    if (!_readWords(ZrCDefectMap::MaxEntries, &previous)) {
        QMessageBox::information(this, UploadTitle,
                                 QStringLiteral(" Upload Failed: the camera's map cannot be read, "
                                                "so it was left as it is."));
        return false;
    }
    // Writing the map's number into ClearRegister empties that map before the new words go in.
    if (!_writeRegister(ClearRegister, mapNumber)) {
        QMessageBox::information(this, QStringLiteral(" Clear map failed         "),
                                 QStringLiteral("Protected map"));
        return false;
    }
    const int count = _map.count();
    for (int i = 0; i < count; ++i)
        emit actionViewerUpdateProcessBar(false, int(100.0 * i / count));
    if (!_writeWords(words)) {
        // An empty previous map needs no writing back and counts as restored.
        const bool restored = previous.isEmpty() || _writeWords(previous);
        QMessageBox::information(
            this, UploadTitle,
            QStringLiteral(" Upload Failed")
                + (restored ? QStringLiteral("\nThe camera's previous map was written back.")
                            : QStringLiteral("\nThe camera's previous map could not be written "
                                             "back: the camera's map is empty.")));
        return false;
    }
    // After a successful write the local map is emptied and both buttons go off.
    defpix_reset();
    if (!setPixelsCorrectionControlEnabel(true)) {
        QMessageBox::information(this, UploadTitle,
                                 QStringLiteral("The map was uploaded, but the correction could "
                                                "not be switched on."));
        return false;
    }
    emit actionViewerUpdateProcessBar(true, 100);
    return true;
}

// The map is sized for the camera's maximum and at most that many words are read, each decoded
// with the revision and byte order and added with its code. A failed read after the reset leaves
// an empty map.
bool ZrCDefectPixelCorrection::download_defpix_map()
{
    if (!_resetForCamera(QStringLiteral("Download Map")))
        return false;
    QVector<uint32_t> words;
    if (!_readWords(_map.maximum(), &words))
        return false;
    for (uint32_t word : words) {
        const DefectEntry e = ZrCDefectMap::decode(word, _revision, _swap);
        _map.add(e.x, e.y, e.code);
    }
    return true;
}

// --- Map files ---

void ZrCDefectPixelCorrection::_rememberFolder(const QString &file)
{
    _sets.rememberFolder(QFileInfo(file).absolutePath());
}

// Parses the whole file aside. _map is replaced only when every line is well formed and, unless
// read.ended is set, every entry would encode. On revision 4, entries are classified first so the
// check sees the codes an upload would send.
bool ZrCDefectPixelCorrection::LoadMap()
{
    const QString path = QFileDialog::getOpenFileName(
        nullptr, QStringLiteral("Import Map"), _sets.folder(), QStringLiteral("txt (*.txt)"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    file.close();
    // The whole file is read, and the map built and checked aside, before the map is
    // touched.
    const ZrCDefectMap::TextResult read = ZrCDefectMap::parseText(text, _revision);
    const QString title = QStringLiteral("Import Map");
    // Returns false, so each refusal is a single return; the box names the line number, the file
    // and the reason.
    const auto refuse = [&](int line, const QString &lineText, const QString &why) {
        QMessageBox::information(
            this, title,
            QStringLiteral("Line %1 of %2 cannot be imported:\n%3\n%4 The map was not changed.")
                .arg(line)
                .arg(QFileInfo(path).fileName(), lineText, why));
        return false;
    };
    if (read.badLine > 0)
        return refuse(read.badLine, read.badText,
                      QStringLiteral("Each line holds x;y;code as integers, x and y from 0 to "
                                     "%1, the code from 0 to %2.")
                          .arg(ZrCDefectMap::fieldMaximum(_revision))
                          .arg(ZrCDefectMap::highestCode(_revision)));
    uint32_t maximum = 0;
    // The camera's maximum is read only after parsing, so a malformed file is refused without
    // asking the camera.
    if (!_maximum(title, &maximum))
        return false;
    ZrCDefectMap loaded;
    loaded.reset(maximum);
    for (const DefectEntry &e : read.entries)
        loaded.add(e.x, e.y, e.code);
    if (!read.ended) {
        if (_revision == 4)
            _classify(loaded);
        // An entry that the upload would leave out is refused here, not lost there.
        for (const DefectEntry &e : loaded.entries()) {
            uint32_t word = 0;
            if (ZrCDefectMap::encode(e, _revision, false, &word))
                continue;
            // Finds the first typed entry with the same x and y, whose line and text the box
            // shows, since classification may have changed the code.
            int i = 0;
            while (read.entries.at(i).x != e.x || read.entries.at(i).y != e.y)
                ++i;
            const DefectEntry &typed = read.entries.at(i);
            // Picks the reason: on revision 4, a code below 100 or an entry that does not fit
            // means no pattern gave a camera code; otherwise the encoded word is refused.
            const bool uncoded = _revision == 4 && (e.code < 100 || !ZrCDefectMap::fits(e, 4));
            return refuse(read.lines.at(i),
                          QStringLiteral("%1;%2;%3").arg(typed.x).arg(typed.y).arg(typed.code),
                          uncoded ? QStringLiteral("No defect pattern gives this pixel a code from "
                                                   "100 to 115, the codes the camera takes.")
                                  : QStringLiteral("Its word would end the map in the camera."));
        }
    }
    _map = std::move(loaded);
    // An imported map must be generated or uploaded through another path before these buttons come
    // back.
    ui->btnUploadMapToCam->setEnabled(false);
    ui->btnSaveMapToFile->setEnabled(false);
    if (_map.found() > _map.maximum())
        _reportCut(title);
    // With read.ended set the map is still taken, but false is returned and the folder is not
    // remembered.
    if (read.ended)
        return false;
    _rememberFolder(path);
    return true;
}

bool ZrCDefectPixelCorrection::SaveMap()
{
    const QString path = ZrCFileDialog::getSaveFileName(
        nullptr, QStringLiteral("Export Map "), _sets.folder(), QStringLiteral("txt (*.txt)"));
    if (path.isEmpty())
        return false;
    // QSaveFile writes aside and replaces the target only on commit, so a failed write leaves an
    // older file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write(_map.toText());
    if (!file.commit())
        return false;
    _rememberFolder(path);
    return true;
}

void ZrCDefectPixelCorrection::on_btnUploadMapToCam_clicked() { upload_defpix_map(); }

void ZrCDefectPixelCorrection::on_btnSaveMapToFile_clicked()
{
    if (SaveMap())
        QMessageBox::information(this, QStringLiteral("Save Map"),
                                 QStringLiteral("save to file  successful!"));
    else
        QMessageBox::critical(this, QStringLiteral("Save Map"),
                              QStringLiteral("save to file failed!"));
}
