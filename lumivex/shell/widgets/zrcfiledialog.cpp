/*
 * In save mode, accept() runs the typed name through savedFileName. An unchanged name goes to
 * QFileDialog::accept. A name that gained an extension is checked here for being a folder or an
 * existing file, then stored in _chosen, which chosenFile() prefers over selectedFiles().
 * getSaveFileName wraps this for a single modal use.
 */
#include "zrcfiledialog.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

namespace {

// The extensions a filter offers, in its order: "BMP (*.BMP)" -> {"BMP"}.
QStringList extensionsOf(const QString &filter)
{
    // Takes the text of a parenthesised group at the end of the filter; a filter without one is
    // read as bare patterns.
    static const QRegularExpression inParentheses(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    // Only "*.ext" patterns with no wildcard in the extension count, so "*" and "*.*" add nothing.
    static const QRegularExpression extensionPattern(QStringLiteral("^\\*\\.([^*?\\[\\]]+)$"));
    const QRegularExpressionMatch match = inParentheses.match(filter);
    const QString patterns = match.hasMatch() ? match.captured(1) : filter;
    QStringList extensions;
    for (const QString &pattern : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch extension = extensionPattern.match(pattern);
        if (extension.hasMatch())
            extensions << extension.captured(1);
    }
    return extensions;
}

} // namespace

ZrCFileDialog::ZrCFileDialog(QWidget *parent, const QString &caption, const QString &start,
                             const QString &filter)
    : QFileDialog(parent, caption, start, filter)
{
    setAcceptMode(AcceptSave);
    setFileMode(AnyFile);
}

QString ZrCFileDialog::savedFileName(const QString &typed, const QString &selectedFilter,
                                     const QStringList &filters)
{
    // Only the file name is tested, so a dot in a folder name never counts as an extension.
    const QString name = QFileInfo(typed).fileName();
    for (const QString &filter : filters) {
        for (const QString &extension : extensionsOf(filter)) {
            if (name.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
                return typed;
        }
    }
    const QStringList selected = extensionsOf(selectedFilter);
    // Example: "shot" with "BMP (*.BMP)" becomes "shot.BMP". An empty name, a path ending in a
    // separator, or a filter without an extension is returned as typed.
    if (typed.isEmpty() || name.isEmpty() || selected.isEmpty())
        return typed;
    return typed + QLatin1Char('.') + selected.first();
}

void ZrCFileDialog::accept()
{
    _chosen.clear();
    const QString typed = selectedFiles().value(0);
    const QString saved = acceptMode() == AcceptSave
        ? savedFileName(typed, selectedNameFilter(), nameFilters())
        : typed;
    // Unchanged names and folders go to QFileDialog, which enters folders and asks its own
    // overwrite question.
    if (saved == typed || QFileInfo(typed).isDir()) {
        QFileDialog::accept();
        return;
    }
    const QFileInfo info(saved);
    // An existing folder carrying the extended name keeps the dialog open.
    if (info.isDir())
        return;
    if (info.exists() && !testOption(DontConfirmOverwrite)
        && QMessageBox::warning(
               this, windowTitle(),
               tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
        return;
    _chosen = saved;
    // QDialog::accept skips QFileDialog's checks, which work from the selected files without the
    // added extension.
    QDialog::accept();
}

QString ZrCFileDialog::chosenFile() const
{
    // _chosen is empty when QFileDialog::accept took the name or nothing was accepted.
    return _chosen.isEmpty() ? selectedFiles().value(0) : _chosen;
}

QString ZrCFileDialog::getSaveFileName(QWidget *parent, const QString &caption,
                                       const QString &start, const QString &filter)
{
    ZrCFileDialog dialog(parent, caption, start, filter);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.chosenFile();
}
