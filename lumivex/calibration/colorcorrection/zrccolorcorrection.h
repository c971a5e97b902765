#pragma once
// The colour-correction assistant of one colour camera: the user images a 24-patch
// colour chart (a file or the live image), drags a rectangle over it, and the assistant
// measures the patches, fits a 3x3 gain matrix with three offsets that maps them onto
// the reference colours of a profile (ccprofiles.ini), shows the result and writes the
// twelve values into the camera's colour-transformation features.

#include <Trelvik/Trelvik.h>

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

class CustomScene;
class QEnterEvent;
class QGraphicsScene;
class QResizeEvent;
class QSettings;
class ZrCFeatureManager;

namespace Ui {
class ZrCColorCorrection;
}

class ZrCColorCorrection : public QWidget
{
    Q_OBJECT

public:
    // `remoteFeatureManager`: the camera's remote device, not owned. Closing the window
    // only hides it; it lives until its parent is destroyed.
    ZrCColorCorrection(ZrCFeatureManager *remoteFeatureManager, const QString &cameraName,
                       QWidget *parent = nullptr);
    ~ZrCColorCorrection() override;

    // One entry of a colour profile: the reference colour and its weight in the fit.
    struct ProfileEntry {
        QString key;
        QString colorText;
        QColor color; // invalid when colorText is not a colour
        QString weightText;
        double weight = 1.0;
    };
    struct Profile {
        QString name;
        QList<ProfileEntry> entries;
    };

    // Takes over the image bytes (new[]) of a copy of a display buffer: blue, green,
    // red, 0xFF per pixel. A monochrome copy is refused with a message and freed.
    void showLiveImg(const _ZR_BUFFER_INFO &copy);
    // Asks for a chart image file and shows it; false when none was taken.
    bool loadImageFromFile();
    void on_loadLocalImg_clicked();
    // Reads the profiles, each group one profile, in the order the object lists them.
    void setupCCMSettings(QSettings *profiles);

    // Measures the patches of the grid into measuredColors().
    void updateColorList();
    // Fits the matrix to the measured colours and the selected profile; false, and
    // nothing changed, when they do not allow it.
    bool generateCCM();
    // Measures, fits, and shows the result; a refusal is explained in a message box.
    void updateResult();
    // Writes the values into transformation 4 of the camera; false after the first
    // failed write, which is reported in a message box.
    bool uploadUserCCM(QList<double> values);
    // Shows the camera's "ColorTransformationEnable" in the "Enable CCM" box.
    void refresh();
    void updateViewer();

    // The 12 values G00 G01 G02 G10 G11 G12 G20 G21 G22 O0 O1 O2 of the last fit, where
    // Gkj takes input channel j to output channel k (0 red, 1 green, 2 blue).
    const QList<double> &matrixValues() const { return _matrix; }
    const QList<QColor> &measuredColors() const { return _measured; }
    const QList<QColor> &correctedColors() const { return _corrected; }
    const QList<Profile> &profiles() const { return _profiles; }
    const QImage &sourceImage() const { return _sourceImage; }
    CustomScene *sourceScene() const { return _sourceScene; }
    QGraphicsScene *resultScene() const { return _resultScene; }

    // A corrected colour component as shown: limited to 0 ... 255, then truncated.
    static int correctedComponent(double value);

    static constexpr int PatchCount = 24;

signals:
    // Asks the owner for a copy of the current frame (answered through showLiveImg).
    void importLiveImg();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void on_Viewer_currentIndexChanged(int index);
    void on_Profile_currentIndexChanged(int index);
    void on_GenerateCCM_clicked();
    void on_EnableCCM_stateChanged(int arg1);
    void on_pushButton_clicked();

private:
    // Why the selected profile cannot be fitted to; empty when it can.
    QString _profileProblem() const;
    // A new chart image: the source scene shows it, without a grid.
    void _showSource(const QImage &image);
    void _drawResult();
    // Puts the camera's enable state into the box without writing it back.
    void _showEnableState();

    Ui::ZrCColorCorrection *ui;
    ZrCFeatureManager *_remote;
    QImage _sourceImage;
    int _viewerIndex = 0;
    int _profileIndex = -1;
    QString _lastImageDir;
    QList<Profile> _profiles;
    QList<QColor> _measured;
    QList<QColor> _corrected;
    QList<double> _matrix;
    CustomScene *_sourceScene;
    QGraphicsScene *_resultScene;
};
