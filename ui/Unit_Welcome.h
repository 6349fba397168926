// The window that greets the user at start with the program's way of working in five steps, until the
// user asks not to see it again.
#pragma once

#include <QDialog>

#include <array>
#include <functional>

#include "Unit_SharedState.h"

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

namespace ostrel {

class TFormWelcome final : public QDialog {
    Q_OBJECT
public:
    static constexpr int StepCount = 5;

    TFormWelcome(TSharedState& State, QWidget* Parent = nullptr);

    QLabel* Image1 = nullptr;
    QCheckBox* CheckBoxNoShow = nullptr;
    QPushButton* ButtonOK = nullptr;
    // Behind the step labels of steps 3 to 5: the part the user repeats with every synchronisation.
    QFrame* Shape1 = nullptr;
    std::array<QLabel*, StepCount> StepLabels{};
    std::array<QLabel*, StepCount> StepHeadings{};
    std::array<QLabel*, StepCount> StepTexts{};
    // "Import your address book…": the people the user knows go to the white list before the first run.
    QPushButton* ButtonImportAddressBook = nullptr;
    QLabel* LabelImportAddressBook = nullptr;
    // Opens the options dialog on the white addresses and starts the import; set by the program.
    std::function<void()> ImportAddressBook;

    // Stores the check box into the settings; every way of closing the window comes here.
    void FormClose();

    // OK, Esc and the close box all end here (the close box through reject()).
    void done(int Result) override;

private:
    TSharedState& S;
};

}  // namespace ostrel
