/*
 * Builds, loads and reads back the editors of a feature tree's value cells. createEditor picks an
 * editor from the record's interface type and representation and stamps it with its Kind.
 * setEditorData fills the editor under a signal blocker and remembers what it showed. setModelData
 * turns the editor's content into a value and passes it to the model's setData only when it
 * differs from what was loaded. Editors commit as the user acts, through the slots at the end
 * (value changes, focus-out, button clicks), and the constructor cuts a closed editor off from
 * them so that late signals write nothing.
 */
#include "features/zrcfeaturetreedelegate.h"

#include "features/zrcfeaturetreemodel.h"
#include "zrchexlineedit.h"
#include "zrcsliderbox.h"
#include "zrcspinbox.h"

#include <QComboBox>
#include <QHostAddress>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

#include <climits>
#include <cmath>

namespace {

// Which editor a value cell gets; kept on the editor, so that loading and writing
// follow the editor made even when the record changes meanwhile.
enum class Kind { None, Hex, IPv4, Mac, Integer64, Integer, Command, Float, String, Enumeration };

// Names of dynamic properties kept on each editor; creation, loading and writing read them back by
// these exact names.
const char *const kKind = "Kind";
const char *const kLoaded = "Loaded"; // what the editor showed after loading
// kHint set to "Button" marks the command button, so eventFilter can find it.
const char *const kHint = "Hint";
// Whether the command button was pressed since the editor was last loaded.
const char *const kClicked = "Clicked";
// The combo's index when the editor was made, or the last index written; it is used to skip
// writing an index the feature already holds.
const char *const kSelectedIndex = "SelectedIndex";

// The feature's whole record, fetched through the model's FeatureDataRole as a copy, so later
// model updates leave it unchanged.
ZrCFeatureData recordOf(const QModelIndex &index)
{
    return index.data(ZrCFeatureTreeModel::FeatureDataRole).value<ZrCFeatureData>();
}

Kind kindOf(const ZrCFeatureData &data)
{
    switch (data.info.interfaceType) {
    case ZR_FEATURE_INTEGER:
        // Representations 4, 5 and 6 choose the hex, IPv4 and MAC editors, which match the formats
        // the model's ValueText shows for them, so loaded display text parses back.
        switch (data.info.representation) {
        case 4:
            return Kind::Hex;
        case 5:
            return Kind::IPv4;
        case 6:
            return Kind::Mac;
        default:
            // A slider box holds 32 bits: wider ranges are typed in full.
            return data.info.intMin < INT_MIN || data.info.intMax > INT_MAX ? Kind::Integer64
                                                                            : Kind::Integer;
        }
    case ZR_FEATURE_COMMAND:
        return Kind::Command;
    case ZR_FEATURE_FLOAT:
        return Kind::Float;
    case ZR_FEATURE_STRING:
        return Kind::String;
    case ZR_FEATURE_ENUMERATION:
        return Kind::Enumeration;
    // Booleans and any other unlisted type fall here and get no editor; the model offers booleans
    // as a check box instead.
    default:
        return Kind::None;
    }
}

// The Kind that createEditor stamped; an editor without the property reads as 0, which is
// Kind::None.
Kind kindOf(const QWidget *editor) { return Kind(editor->property(kKind).toInt()); }

// The unit is a fixed-size char field that may have no terminator, so qstrnlen stops at its size.
QString unitOf(const ZrCFeatureData &data)
{
    return QString::fromUtf8(data.info.unit, int(qstrnlen(data.info.unit, sizeof data.info.unit)));
}

// A line edit that accepts only text matching pattern; the validator is parented to the edit and
// is deleted with it.
QLineEdit *patternEdit(QWidget *parent, const QString &pattern)
{
    auto *edit = new QLineEdit(parent);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    return edit;
}

double floatStep(const ZrCFeatureData &data)
{
    // The feature's own increment wins; otherwise the step is 0.01 for ranges up to 10, 1 for
    // microsecond units, and 0.1 for everything else. The defaults pass through float, so they are
    // float-rounded values rather than exact decimals.
    if (data.info.floatInc != 0.0)
        return data.info.floatInc;
    if (data.info.floatMax <= 10.0)
        return double(0.01f);
    if (unitOf(data).compare(QLatin1String("us"), Qt::CaseInsensitive) == 0)
        return 1.0;
    return double(0.1f);
}

// Decimals of a float editor: the feature's display precision, and at least as many
// as its step needs, so that loading never rounds a value away.
int floatDecimals(const ZrCFeatureData &data, double step)
{
    int stepDecimals = 0;
    // Example: a step of 0.5 gives ceil(0.301 - 1e-9) = 1 decimal. The tiny subtraction keeps a
    // logarithm that lands a hair above a whole number from adding a digit. The result is held to
    // 0..15.
    if (step > 0.0 && step < 1.0)
        stepDecimals = int(std::ceil(-std::log10(step) - 1e-9));
    return qBound(0, qMax(int(data.info.precision), stepDecimals), 15);
}

// The text as a signed 64-bit integer: 0x and hexadecimal digits, or decimal.
bool parseInteger(QString text, qint64 &value)
{
    bool ok = false;
    text = text.trimmed();
    // Example: "0x1F" gives 31 and " 42 " gives 42 after trimming; any other text leaves ok false.
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toLongLong(&ok, 16);
    else
        value = text.toLongLong(&ok, 10);
    return ok;
}

} // namespace

ZrCFeatureTreeDelegate::ZrCFeatureTreeDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
    // A closed editor is done: what it still reports while the view takes the focus back
    // (Escape's focus-out, a value typed and not entered) is no edit. Connected before the
    // view's own connection, so this runs first.
    connect(this, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget *editor) { disconnect(editor, nullptr, this, nullptr); });
}

ZrCFeatureTreeDelegate::~ZrCFeatureTreeDelegate() = default;

qint64 ZrCFeatureTreeDelegate::SnapToIncrement(qint64 value, qint64 minimum, qint64 maximum,
                                               qint64 increment)
{
    // An inverted range collapses to the minimum alone.
    if (maximum < minimum)
        maximum = minimum;
    const quint64 step = quint64(qMax<qint64>(1, increment));
    // Offsets from the minimum as unsigned numbers: exact however far apart.
    const quint64 span = quint64(maximum) - quint64(minimum);
    // Offset of the highest grid point not above maximum. Example: minimum 0, maximum 10 and
    // increment 4 give a span of 10 and a lastOnGrid of 8.
    const quint64 lastOnGrid = span - span % step;
    if (value <= minimum)
        return minimum;
    // At or above maximum, the result is the last grid point (8 in the example), not maximum
    // itself when maximum lies off the grid.
    if (value >= maximum)
        return qint64(quint64(minimum) + lastOnGrid);
    const quint64 offset = quint64(value) - quint64(minimum);
    const quint64 rest = offset % step;
    quint64 snapped = offset - rest;
    // Rounds up when the remainder is at least half a step and one more step still fits. Example
    // with the grid above: value 6 has rest 2, and since 2 >= 2 and 8 - 4 >= 4 it becomes 8; value
    // 9 has rest 1 and stays at 8.
    if (rest >= step - rest && lastOnGrid - snapped >= step)
        snapped += step;
    return qint64(quint64(minimum) + snapped);
}

bool ZrCFeatureTreeDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    // Return or Enter on a command button presses it with a visible click and is swallowed, so the
    // base filter never treats it as the end of the edit. Every other key and event goes on to the
    // base filter.
    if (editor && editor->property(kHint).toString() == QLatin1String("Button")
        && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (auto *button = qobject_cast<QPushButton *>(editor))
                button->animateClick();
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void ZrCFeatureTreeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
}

QSize ZrCFeatureTreeDelegate::sizeHint(const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    // Every row is 18 pixels high whatever its content; only the width comes from the base
    // delegate.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 18);
}

QWidget *ZrCFeatureTreeDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                              const QModelIndex &index) const
{
    const ZrCFeatureData data = recordOf(index);
    const Kind kind = kindOf(data);
    QWidget *editor = nullptr;
    switch (kind) {
    case Kind::None:
        // Returning no editor makes the cell uneditable through the delegate.
        return nullptr;
    case Kind::Hex:
        editor = new ZrCHexIntLineEdit(parent);
        break;
    case Kind::IPv4: {
        // Each octet is 0 to 255, with leading zeros allowed; four octets separated by dots,
        // anchored at both ends.
        const QString octet = QStringLiteral("(?:[0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])");
        editor = patternEdit(parent,
                             QStringLiteral("^") + octet + QStringLiteral("\\.") + octet
                                 + QStringLiteral("\\.") + octet + QStringLiteral("\\.") + octet
                                 + QStringLiteral("$"));
        break;
    }
    case Kind::Mac:
        // Six hex byte pairs separated by - or :, which covers the dash-joined form that ValueText
        // loads.
        editor = patternEdit(parent, QStringLiteral("^(?:[0-9A-Fa-f]{2}[-:]){5}[0-9A-Fa-f]{2}$"));
        break;
    case Kind::Integer64:
        // Up to 19 digits with an optional sign. The validator checks only the form; a number too
        // large for 64 bits fails in parseInteger when written.
        editor = patternEdit(parent, QStringLiteral("^[-+]?[0-9]{1,19}$"));
        break;
    case Kind::Integer: {
        auto *box = new ZrCSliderBox(parent, false);
        box->setKeyboardTracking(false);
        // The increment cut to 32 bits; a step of 0 or less would never move.
        const int step = int(data.info.intInc);
        box->setSingleStep(step < 1 ? 1 : step);
        box->setSuffix(unitOf(data));
        box->setRange(int(qMax<qint64>(data.info.intMin, INT_MIN)),
                      int(qMin<qint64>(data.info.intMax, INT_MAX)));
        // Every value change commits at once while the editor stays open; leaving the box commits
        // and also closes it.
        connect(box, &ZrCSliderBox::valueChanged, this, &ZrCFeatureTreeDelegate::commitOnly);
        connect(box, &ZrCSliderBox::focusOut, this, &ZrCFeatureTreeDelegate::commitAndCloseEditor);
        editor = box;
        break;
    }
    case Kind::Command: {
        // The button shows the feature's display name. kClicked starts false, so a command that
        // was never pressed writes false, which the model treats as no change.
        auto *button = new QPushButton(QString::fromUtf8(data.info.displayName), parent);
        button->setDefault(true);
        button->setProperty(kHint, QStringLiteral("Button"));
        button->setProperty(kClicked, false);
        connect(button, &QPushButton::clicked, this, &ZrCFeatureTreeDelegate::onButtonClicked);
        editor = button;
        break;
    }
    case Kind::Float: {
        auto *box = new ZrCDoubleSliderBox(parent, false);
        const double step = floatStep(data);
        // Decimals first: the spin box rounds its range and values to them. A feature
        // shown in exponent notation is edited in it, unrounded.
        if (auto *spin = box->findChild<ZrCDoubleSpinBox *>()) {
            if (data.info.notation == ZR_NOTATION_SCIENTIFIC)
                spin->setScientific(data.info.precision);
            else
                spin->setDecimals(floatDecimals(data, step));
        }
        box->setKeyboardTracking(false);
        box->setSingleStep(step);
        const QString name = QString::fromUtf8(data.info.name);
        // Only features named ExposureTime, ExposureTimeMin or ExposureTimeMax, in any case, pass
        // 99 instead of 0 as setRange's last argument.
        const bool exposure = name.compare(QLatin1String("ExposureTime"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("ExposureTimeMin"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("ExposureTimeMax"), Qt::CaseInsensitive) == 0;
        box->setRange(data.info.floatMin, data.info.floatMax, 0, exposure ? 99 : 0);
        box->setSuffix(unitOf(data));
        // Float changes commit through a slot of their own, which does the same as commitOnly.
        connect(box, &ZrCDoubleSliderBox::valueChanged, this,
                &ZrCFeatureTreeDelegate::onDoubleSpinValueChanged);
        connect(box, &ZrCDoubleSliderBox::focusOut, this,
                &ZrCFeatureTreeDelegate::commitAndCloseEditor);
        editor = box;
        break;
    }
    case Kind::String: {
        auto *edit = new QLineEdit(parent);
        // A length of 0 or less sets no limit from the feature, so QLineEdit's usual maximum of
        // 32767 is used.
        edit->setMaxLength(data.info.maxStringLength > 0 ? data.info.maxStringLength : 32767);
        editor = edit;
        break;
    }
    case Kind::Enumeration: {
        auto *combo = new QComboBox(parent);
        combo->setFrame(false);
        combo->setEditable(false);
        combo->addItems(data.enumEntries);
        combo->setProperty(kSelectedIndex, data.value.toInt());
        // Each pick in the list commits at once.
        connect(combo, &QComboBox::currentIndexChanged, this, &ZrCFeatureTreeDelegate::commitOnly);
        editor = combo;
        break;
    }
    }
    // Every line-edit kind (hex, IPv4, MAC, 64-bit integer and string) gets a clear button.
    if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        edit->setReadOnly(false);
        edit->setClearButtonEnabled(true);
    }
    // Stamped last, so that loading and writing follow the editor actually made.
    editor->setProperty(kKind, int(kind));
    editor->setFocusPolicy(Qt::StrongFocus);
    return editor;
}

void ZrCFeatureTreeDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const ZrCFeatureData data = recordOf(index);
    // Loading is no edit: nothing the editor emits now may commit.
    const QSignalBlocker blocker(editor);
    switch (kindOf(editor)) {
    case Kind::Hex:
    case Kind::IPv4:
    case Kind::Mac:
    case Kind::String: {
        auto *edit = static_cast<QLineEdit *>(editor);
        // These kinds load the model's display text, such as "0x1F" or a dash-joined MAC, which
        // the matching parse in setModelData reads back. kLoaded keeps that text so an untouched
        // editor can be told from an edited one.
        edit->setText(index.data(Qt::DisplayRole).toString());
        edit->setProperty(kLoaded, edit->text());
        break;
    }
    case Kind::Integer64: {
        auto *edit = static_cast<QLineEdit *>(editor);
        // The raw value in decimal; an invalid value loads as empty text.
        edit->setText(data.value.isValid() ? QString::number(data.value.toLongLong()) : QString());
        edit->setProperty(kLoaded, edit->text());
        break;
    }
    case Kind::Integer: {
        auto *box = static_cast<ZrCSliderBox *>(editor);
        // Clamped to 32 bits before the cast, so an out-of-range value cannot wrap.
        box->setValue(
            int(qBound(qint64(INT_MIN), qint64(data.value.toLongLong()), qint64(INT_MAX))));
        // Read back after setValue, so kLoaded is what the box holds after its own limits, not the
        // raw record value.
        box->setProperty(kLoaded, box->value());
        break;
    }
    case Kind::Command:
        // Reloading re-arms the button: a click counts only until the next load.
        editor->setProperty(kClicked, false);
        break;
    case Kind::Float: {
        auto *box = static_cast<ZrCDoubleSliderBox *>(editor);
        box->setValue(data.value.toDouble());
        // Read back after setValue, so the comparison in setModelData uses the value as rounded to
        // the box's decimals.
        box->setProperty(kLoaded, box->value());
        break;
    }
    case Kind::Enumeration:
        // The record's value is the entry's index in enumEntries.
        static_cast<QComboBox *>(editor)->setCurrentIndex(data.value.toInt());
        break;
    case Kind::None:
        QStyledItemDelegate::setEditorData(editor, index);
        break;
    }
}

void ZrCFeatureTreeDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                          const QModelIndex &index) const
{
    const ZrCFeatureData data = recordOf(index);
    QVariant value;
    switch (kindOf(editor)) {
    case Kind::Hex:
    case Kind::IPv4:
    case Kind::Mac:
    case Kind::Integer64:
    case Kind::String: {
        const QString text = static_cast<QLineEdit *>(editor)->text();
        if (text == editor->property(kLoaded).toString())
            return; // left as loaded: nothing to write
        qint64 number = 0;
        bool ok = true;
        switch (kindOf(editor)) {
        case Kind::Hex:
            ok = parseInteger(text, number);
            break;
        case Kind::IPv4: {
            QHostAddress address;
            ok = address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol;
            // The address as a 32-bit number with the first octet in the high byte; ValueText
            // turns it back into text through QHostAddress.
            number = ok ? qint64(address.toIPv4Address()) : 0;
            break;
        }
        case Kind::Mac:
            // Separators are removed and the 12 hex digits are read as one number:
            // "00-1A-2B-3C-4D-5E" gives 0x001A2B3C4D5E.
            number = QString(text)
                         .remove(QRegularExpression(QStringLiteral("[-:]")))
                         .toLongLong(&ok, 16);
            break;
        case Kind::Integer64:
            ok = parseInteger(text, number);
            // Fitted to the feature's grid and range before writing; a typed number outside
            // minimum..maximum moves to the nearest grid point inside.
            if (ok)
                number =
                    SnapToIncrement(number, data.info.intMin, data.info.intMax, data.info.intInc);
            break;
        default:
            break;
        }
        if (!ok)
            return; // text that is no number is refused, never written as 0
        value = kindOf(editor) == Kind::String ? QVariant(text) : QVariant(number);
        break;
    }
    case Kind::Integer: {
        const int typed = static_cast<ZrCSliderBox *>(editor)->value();
        if (typed == editor->property(kLoaded).toInt())
            return;
        // The box already bounds the range, and snapping also fits the value to the increment.
        // Example: minimum 0, maximum 100 and increment 4, typed 6, writes 8.
        value = SnapToIncrement(typed, data.info.intMin, data.info.intMax, data.info.intInc);
        break;
    }
    case Kind::Command:
        // True only after a click since the last load; the model runs the command only for true.
        value = editor->property(kClicked).toBool();
        break;
    case Kind::Float: {
        const double typed = static_cast<ZrCDoubleSliderBox *>(editor)->value();
        // An exact comparison of two values as the box holds them, so an unchanged box writes
        // nothing.
        if (typed == editor->property(kLoaded).toDouble())
            return;
        value = typed;
        break;
    }
    case Kind::Enumeration: {
        auto *combo = static_cast<QComboBox *>(editor);
        if (combo->currentIndex() == combo->property(kSelectedIndex).toInt())
            return;
        // Recorded before writing, so a later commit of the same index writes nothing.
        combo->setProperty(kSelectedIndex, combo->currentIndex());
        value = combo->currentIndex();
        break;
    }
    case Kind::None:
        // Editors of no known Kind fall back to the base delegate's write.
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // Written with EditRole; the model checks again against its record before sending the value to
    // the camera.
    model->setData(index, value, Qt::EditRole);
}

void ZrCFeatureTreeDelegate::updateEditorGeometry(QWidget *editor,
                                                  const QStyleOptionViewItem &option,
                                                  const QModelIndex &) const
{
    // The editor covers the whole cell rectangle.
    editor->setGeometry(option.rect);
}

bool ZrCFeatureTreeDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                         const QStyleOptionViewItem &option,
                                         const QModelIndex &index)
{
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void ZrCFeatureTreeDelegate::commitOnly()
{
    // sender() is the editor that emitted the signal; a direct call has no sender and does
    // nothing.
    if (auto *editor = qobject_cast<QWidget *>(sender()))
        emit commitData(editor);
}

void ZrCFeatureTreeDelegate::commitAndCloseEditor()
{
    if (auto *editor = qobject_cast<QWidget *>(sender())) {
        emit commitData(editor);
        // NoHint moves no focus to another cell when the editor closes.
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void ZrCFeatureTreeDelegate::onButtonClicked()
{
    if (auto *editor = qobject_cast<QWidget *>(sender())) {
        // Marked before committing, so setModelData reads the press.
        editor->setProperty(kClicked, true);
        emit commitData(editor);
    }
}

void ZrCFeatureTreeDelegate::onDoubleSpinValueChanged(double)
{
    if (auto *editor = qobject_cast<QWidget *>(sender()))
        emit commitData(editor);
}
