// Typing into another window through the X server, under a virtual X server (xvfb-run): a line
// edit of a second window gets exactly the text, Japanese included, and the suffix key; a
// window listed as the typist's own gets nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

#include "output/x11_typist.h"

namespace quorvel {
namespace {

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// The other program's window: a line edit with the keyboard focus, and one after it that the
// Tab key moves the focus to.
struct TargetWindow {
    QWidget window;
    QLineEdit* entry = new QLineEdit(&window);
    QLineEdit* next = new QLineEdit(&window);
    TargetWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(entry);
        layout->addWidget(next);
        window.show();
        window.activateWindow();
        entry->setFocus();
    }
};

class X11Typing : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        ASSERT_TRUE(wait_until([&] { return target.entry->hasFocus(); }, std::chrono::seconds(5)));
    }
    std::vector<std::string> failures;
    TargetWindow target;
    X11Typist typist{std::string(), [this](const std::string& why) { failures.push_back(why); }};
};

TEST_F(X11Typing, NonAsciiTextAndTheSuffixArriveInTheFocusedWindow) {
    const QString expected = QStringLiteral("Quorvel 商品コード4901234567894 Ωé€!");
    typist.type(expected.toStdString(), TypingSuffix::Tab, {});
    EXPECT_TRUE(wait_until([&] { return target.next->hasFocus(); }, std::chrono::seconds(20)))
        << "the Tab after the text never arrived";
    EXPECT_EQ(target.entry->text(), expected);
    EXPECT_TRUE(failures.empty());
}

TEST_F(X11Typing, AFocusedWindowOfTheTypistsOwnGetsNothing) {
    typist.type("never", TypingSuffix::Enter, {target.window.winId()});
    typist.type("x", TypingSuffix::None, {});  // typed after the refused one, in order
    ASSERT_TRUE(wait_until([&] { return !target.entry->text().isEmpty(); },
                           std::chrono::seconds(20)));
    EXPECT_EQ(target.entry->text(), QStringLiteral("x"));
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
