// What the account, address and word dialogs share: a small fixed-size window with a close box, labels
// right-aligned to the left of their boxes, "OK" and "Cancel" at the bottom right, and a hint beside
// them when a box holds a character the data files cannot store.
#pragma once

#include <QDialog>

#include <initializer_list>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ostrel {

// A push button of a dialog that never acts on Enter by itself (it is not an automatic default
// button): in these dialogs Enter means something else, or nothing. Named for screen readers by its
// caption.
QPushButton* DialogButton(const QString& Caption, const QString& ObjectName, QWidget* Parent);

class TEditDialog : public QDialog {
    Q_OBJECT
public:
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;
    // Says which character stops "OK"; empty otherwise.
    QLabel* LabelHint = nullptr;

protected:
    // Client size in pixels; the dialog is centred on Parent.
    TEditDialog(const QString& Caption, const QString& ObjectName, QSize Size, QWidget* Parent);

    // A labelled box in the next row of the form; the label names the box for screen readers too.
    QLineEdit* AddBox(const QString& Label, const QString& ObjectName, int Row, int Column = 0, int Span = 1);
    QGridLayout* Form = nullptr;

    // Whether every box holds only text the code page has; shows the hint for the first one that
    // does not and clears it otherwise.
    bool TextStorable(std::initializer_list<const QLineEdit*> Boxes);
};

}  // namespace ostrel
