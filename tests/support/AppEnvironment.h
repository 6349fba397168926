// One application object for a test program's widget suites, made before the first test and deleted
// before static destruction, while Qt's per-thread caches can still be released (a static
// QApplication leaks into the sanitizer's report).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace ostrel::test {

class TAppEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int Argc = 1;
        static char Name[] = "ostrel-tests";
        static char* Argv[] = {Name, nullptr};
        if (!QApplication::instance())
            App = std::make_unique<QApplication>(Argc, Argv);
    }
    void TearDown() override { App.reset(); }

private:
    std::unique_ptr<QApplication> App;
};

// Include from exactly one source file of a test program.
#define OSTREL_TEST_APPLICATION                                                                            \
    [[maybe_unused]] static ::testing::Environment* const OstrelAppEnvironment =                           \
        ::testing::AddGlobalTestEnvironment(new ::ostrel::test::TAppEnvironment)

}  // namespace ostrel::test
