/*
 * Walks a Qt accessibility tree depth-first from the interface found for one object, asking every
 * node what a screen reader would ask, and gathers node and table counts, non-empty names and
 * contradictions into one AccessibleReading. Walker holds that reading by reference, together with
 * a set of interfaces already visited, so a node reached along two paths is read only once. Each
 * node adds a step to a slash-separated path, so every fault line says where it arose. A table
 * also gets its own pass over caption, descriptions, selection and cells, limited to the first
 * cellsPerTable cells and its last row.
 */
#include "accessiblewalk.h"

#include <QAccessible>
#include <QObject>
#include <QSet>

namespace TestSupport {

namespace {

class Walker
{
public:
    Walker(AccessibleReading &reading, int cellsPerTable)
        : _reading(reading), _cellsPerTable(cellsPerTable)
    {}

    // Reads the node, then its table side, then recurses into its children; depth is 0 at the root
    // and grows by one per level.
    void walk(QAccessibleInterface *node, const QString &path, int depth)
    {
        // A menu shared by two entries is reached twice; read once.
        if (_seen.contains(node))
            return;
        // Marked before any child is visited, so a cycle back to this node ends here instead of
        // recursing forever.
        _seen.insert(node);
        ++_reading.nodes;
        // For example, a root QWidget with object name "w" and no accessible name gives the path
        // "/QWidget#w".
        const QString here = path + QLatin1Char('/') + describe(node);
        readNode(node);
        // The table is read before the depth check, so a table 65 levels down is still read even
        // though its children are not.
        if (QAccessibleTableInterface *table = node->tableInterface())
            readTable(node, table, here);
        // A node at depth 65 gets a fault and none of its children are visited.
        if (depth > 64) {
            fault(here, QStringLiteral("deeper than 64 levels"));
            return;
        }
        // After a negative count is recorded, the loop below runs zero times.
        const int count = node->childCount();
        if (count < 0)
            fault(here, QStringLiteral("child count %1").arg(count));
        // A large table's children are its cells: its first ones and its last row.
        const bool table = node->tableInterface() != nullptr;
        // With 10 columns, 100000 children and a limit of 4000, children 0 to 3999 and 99990 to
        // 99999 are visited. qMax keeps at least one child when the column count is 0 or less. For
        // a node that is not a table the value is 0, so the skip test never holds.
        const int lastRowStart = table ? count - qMax(1, node->tableInterface()->columnCount()) : 0;
        for (int i = 0; i < count; ++i) {
            if (table && i >= _cellsPerTable && i < lastRowStart)
                continue;
            QAccessibleInterface *child = node->child(i);
            // A null child is recorded and skipped; its siblings are still visited.
            if (!child) {
                fault(here, QStringLiteral("child %1 of %2 is null").arg(i).arg(count));
                continue;
            }
            walk(child, here, depth + 1);
        }
    }

private:
    // Uses the class name, or the role number when there is no object, then "#objectName" and the
    // first 40 characters of the name in quotes, as in QPushButton#ok "OK".
    static QString describe(QAccessibleInterface *node)
    {
        const QObject *object = node->object();
        QString text = object ? QString::fromLatin1(object->metaObject()->className())
                              : QStringLiteral("role %1").arg(int(node->role()));
        if (object && !object->objectName().isEmpty())
            text += QLatin1Char('#') + object->objectName();
        const QString name = node->text(QAccessible::Name);
        if (!name.isEmpty())
            text += QStringLiteral(" \"") + name.left(40) + QLatin1Char('"');
        return text;
    }

    // Each fault is a single line of the form "path: what".
    void fault(const QString &path, const QString &what)
    {
        _reading.faults << path + QStringLiteral(": ") + what;
    }

    // What a screen reader asks of every node it passes.
    void readNode(QAccessibleInterface *node)
    {
        // Only the name is kept. The other answers are asked for and then dropped, and no fault is
        // ever recorded from them.
        const QString name = node->text(QAccessible::Name);
        if (!name.isEmpty())
            _reading.names << name;
        for (QAccessible::Text kind : {QAccessible::Value, QAccessible::Description,
                                       QAccessible::Help, QAccessible::Accelerator})
            (void)node->text(kind);
        (void)node->role();
        (void)node->state();
        (void)node->rect();
        if (QAccessibleTextInterface *text = node->textInterface()) {
            // qMax keeps the end offset at zero or above if the character count comes back
            // negative.
            const int characters = text->characterCount();
            (void)text->text(0, qMax(0, characters));
            (void)text->cursorPosition();
            (void)text->selectionCount();
        }
        if (QAccessibleValueInterface *value = node->valueInterface()) {
            (void)value->currentValue();
            (void)value->minimumValue();
            (void)value->maximumValue();
            (void)value->minimumStepSize();
        }
        if (QAccessibleActionInterface *actions = node->actionInterface()) {
            for (const QString &action : actions->actionNames()) {
                (void)actions->localizedActionDescription(action);
                (void)actions->keyBindingsForAction(action);
            }
        }
    }

    // Header cells are made for the caller and belong to no cache until registered.
    static void readHeaderCells(const QList<QAccessibleInterface *> &cells)
    {
        for (QAccessibleInterface *cell : cells) {
            (void)cell->text(QAccessible::Name);
            // A cell with no object is registered and then deleted through its id, so Qt's cache
            // frees the interface that was handed over. A cell that has an object is left alone.
            if (!cell->object())
                QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(cell));
        }
    }

    void readTable(QAccessibleInterface *node, QAccessibleTableInterface *table,
                   const QString &path)
    {
        ++_reading.tables;
        (void)table->summary();
        if (QAccessibleInterface *caption = table->caption())
            (void)caption->text(QAccessible::Name);
        const int columns = table->columnCount();
        const int rows = table->rowCount();
        // With a negative count, no description or cell of this table is read.
        if (columns < 0 || rows < 0) {
            fault(path, QStringLiteral("%1 rows, %2 columns").arg(rows).arg(columns));
            return;
        }
        for (int column = 0; column < columns; ++column)
            (void)table->columnDescription(column);
        for (int row = 0; row < rows; ++row)
            (void)table->rowDescription(row);
        (void)table->selectedCellCount();
        (void)table->selectedColumns();
        (void)table->selectedRows();
        for (QAccessibleInterface *cell : table->selectedCells())
            if (cell)
                (void)cell->text(QAccessible::Name);
        // With a limit of 4000 and 10 columns, rows 0 to 399 and the last row are read. With 5000
        // columns, qMax still reads row 0. With no columns the value is 0 and no cell is read.
        const int readRows = columns ? qMax(1, _cellsPerTable / columns) : 0;
        for (int row = 0; row < rows; ++row) {
            if (row >= readRows && row != rows - 1)
                continue;
            for (int column = 0; column < columns; ++column) {
                QAccessibleInterface *cell = table->cellAt(row, column);
                if (!cell) {
                    fault(path, QStringLiteral("no cell at %1,%2").arg(row).arg(column));
                    continue;
                }
                (void)cell->text(QAccessible::Name);
                (void)cell->text(QAccessible::Value);
                (void)cell->state();
                QAccessibleTableCellInterface *position = cell->tableCellInterface();
                if (!position) {
                    fault(path, QStringLiteral("cell %1,%2 is no table cell").arg(row).arg(column));
                    continue;
                }
                // Checks that the cell's own answer for its position matches the row and column it
                // was fetched by.
                if (position->rowIndex() != row || position->columnIndex() != column)
                    fault(path, QStringLiteral("cell %1,%2 says it is at %3,%4")
                                    .arg(row)
                                    .arg(column)
                                    .arg(position->rowIndex())
                                    .arg(position->columnIndex()));
                // Compares by pointer with the node being walked.
                if (position->table() != node)
                    fault(path, QStringLiteral("cell %1,%2 names another table").arg(row).arg(column));
                (void)position->isSelected();
                readHeaderCells(position->columnHeaderCells());
                readHeaderCells(position->rowHeaderCells());
            }
        }
    }

    AccessibleReading &_reading;
    const int _cellsPerTable;
    // Visited interfaces, compared by pointer.
    QSet<QAccessibleInterface *> _seen;
};

} // namespace

// When the object has no interface, the reading holds one fault and zero nodes, which fails the
// macro's checks.
AccessibleReading readAccessibleTree(QObject *object, int cellsPerTable)
{
    AccessibleReading reading;
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(object);
    if (!root) {
        reading.faults << QStringLiteral("no accessible interface for %1")
                              .arg(QString::fromLatin1(object->metaObject()->className()));
        return reading;
    }
    Walker(reading, cellsPerTable).walk(root, QString(), 0);
    return reading;
}

} // namespace TestSupport
