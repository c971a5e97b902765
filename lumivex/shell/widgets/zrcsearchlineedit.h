#pragma once
// A search field with an embedded button: a magnifier while the field is empty,
// a button that clears the field once something is typed.

#include <QLineEdit>

class QToolButton;

class ZrCSearchLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit ZrCSearchLineEdit(QWidget *parent = nullptr);

    QString styleSheetForCurrentState() const;
    QString buttonStyleSheetForCurrentState() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void updateSearchButton(const QString &text);

private:
    int _frameWidth() const;

    QToolButton *_button;
};
