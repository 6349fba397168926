// The main window as the program opens it.
#include <gtest/gtest.h>

#include <QApplication>

#include "Unit_Ostrel.h"

using namespace ostrel;

TEST(MainWindow, CaptionAndSize)
{
    int Argc = 1;
    char Name[] = "ostrel_ui_tests";
    char* Argv[] = {Name, nullptr};
    QApplication App(Argc, Argv);
    TSharedState S;
    TFormOstrel Form(S);
    Form.show();
    EXPECT_EQ(Form.windowTitle(), "Ostrel 1.1");
    EXPECT_GE(Form.width(), 800);
    EXPECT_GE(Form.height(), 600);
    Form.resize(300, 200);
    EXPECT_GE(Form.width(), 800);  // never smaller
}
