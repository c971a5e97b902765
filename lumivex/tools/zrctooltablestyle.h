#pragma once
// The look of the header of the tools' tables.

#include <QString>

inline QString ZrCToolTableHeaderStyle()
{
    return QStringLiteral("::section {background-color: #dddddd;padding: 10px;color: black;"
                          "text-align: center;font-family: arial;font-size: bold 14px; }");
}
