#pragma once
// Qt's own model checks (QAbstractItemModelTester) on the models a window shows.

#include <QAbstractItemModelTester>

#include <memory>
#include <vector>

class QWidget;

namespace TestSupport {

using ModelTesters = std::vector<std::unique_ptr<QAbstractItemModelTester>>;

// A tester, reporting to the running test case, on the model of every item view and combo
// box below `widget` and of its own windows. From then on every change the program makes
// to those models is checked as it happens; a model that fails a check fails the case.
ModelTesters checkModelsOf(QWidget *widget);

} // namespace TestSupport
