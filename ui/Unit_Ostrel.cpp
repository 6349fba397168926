#include "Unit_Ostrel.h"

namespace ostrel {

TFormOstrel::TFormOstrel(TSharedState& State, QWidget* Parent) : QMainWindow(Parent), S(State)
{
    setObjectName("FormOstrel");
    setWindowTitle("Ostrel 1.1");
    setMinimumSize(800, 600);
    resize(800, 600);
}

}  // namespace ostrel
