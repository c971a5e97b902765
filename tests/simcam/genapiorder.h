#pragma once
// The order of a node's child elements as the GenApi schema (version 1.1) fixes it, and
// a check of a document against it. Consumers built on the reference implementation
// refuse a document at its first misplaced element; our own engine does not look.

#include <QByteArray>
#include <QStringList>

namespace GenApiOrder {

// One complaint a misplaced, repeated or unknown element ("Integer Width: Streamable
// after pIsLocked"); empty when the document follows the schema's order.
QStringList check(const QByteArray &xml);

} // namespace GenApiOrder
