#include "support/gui.h"
#include "ui/application.h"

#include <gtest/gtest.h>

namespace {
// At the end of every test: dialog answers it queued and never used are cancelled, so they cannot
// answer the next test's dialogs, and the test fails.
class UnusedAnswers : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (const int left = pexa::test::cancelPendingModalActions())
            ADD_FAILURE() << left << " queued dialog answer(s) were never used";
    }
};
} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    pexa::Application app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new UnusedAnswers);
    return RUN_ALL_TESTS();
}
