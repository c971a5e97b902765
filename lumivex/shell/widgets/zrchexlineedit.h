#pragma once
// Line edits that take a number in decimal or in hexadecimal with a 0x prefix.
// Callers convert the text with base 16 when isHex() holds, base 10 otherwise.

#include <QLineEdit>

// An unsigned integer: 0x and 1 to 8 hex digits, or decimal digits.
class ZrCHexIntLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit ZrCHexIntLineEdit(QWidget *parent = nullptr);
    bool isHex() const;
};

// As above, or a decimal number with at most one decimal point (12.5, .5, 7).
class ZrCHexDoubleLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit ZrCHexDoubleLineEdit(QWidget *parent = nullptr);
    bool isHex() const;
};
