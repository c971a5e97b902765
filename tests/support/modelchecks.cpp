/*
 * Collects the distinct models of every item view and combo box below the widget, drops null, and
 * attaches one QAbstractItemModelTester to each model. The checks last only as long as the
 * returned vector lives.
 */
#include "modelchecks.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QSet>

namespace TestSupport {

ModelTesters checkModelsOf(QWidget *widget)
{
    QSet<QAbstractItemModel *> models;
    for (QAbstractItemView *view : widget->findChildren<QAbstractItemView *>())
        models.insert(view->model());
    for (QComboBox *box : widget->findChildren<QComboBox *>())
        models.insert(box->model());
    models.remove(nullptr);
    ModelTesters testers;
    for (QAbstractItemModel *model : std::as_const(models))
        testers.push_back(std::make_unique<QAbstractItemModelTester>(model));
    return testers;
}

} // namespace TestSupport
