#pragma once
// The program's file dialog. A save dialog keeps the type the user chose: a name typed
// without one of the offered extensions gets the selected filter's, and the overwrite
// question is asked for that final name.

#include <QFileDialog>

class ZrCFileDialog : public QFileDialog
{
    Q_OBJECT
public:
    // A save dialog (any file name); switch to opening with setAcceptMode/setFileMode.
    ZrCFileDialog(QWidget *parent, const QString &caption, const QString &start,
                  const QString &filter);

    // The file chosen, with the extension the save rule added.
    QString chosenFile() const;

    // Asks for a file to save; empty when cancelled.
    static QString getSaveFileName(QWidget *parent, const QString &caption, const QString &start,
                                   const QString &filter);

    // The save rule: `typed` as it stands when it ends in an extension one of `filters`
    // offers (letter case aside), otherwise with the first extension of `selectedFilter`
    // appended. A filter without an extension ("*") leaves every name as typed. Filters
    // are written as in Qt: "BMP (*.BMP)" or "*.txt *.csv".
    static QString savedFileName(const QString &typed, const QString &selectedFilter,
                                 const QStringList &filters);

public slots:
    void accept() override;

private:
    QString _chosen;
};
