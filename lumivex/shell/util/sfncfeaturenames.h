#pragma once
// The standard GenICam feature and category names, by category, then the lens
// control names: offered as completion where a user types a feature name.

#include <QStringList>

// A new list of the 524 names in their fixed order.
QStringList buildSfncFeatureNames();

// Built during static initialisation, one read-only copy per including unit, so
// that no unit's static initialisers depend on another unit's.
static const QStringList SFNC_FEATURE_NAMES = buildSfncFeatureNames();
