// The main window.
#pragma once

#include <QMainWindow>

#include "Unit_SharedState.h"

namespace ostrel {

class TFormOstrel : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormOstrel(TSharedState& State, QWidget* Parent = nullptr);

private:
    TSharedState& S;
};

}  // namespace ostrel
