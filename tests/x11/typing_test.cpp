// Typing into another window through the X server, under a virtual X server (xvfb-run): a line
// edit of a second window gets exactly the text, Japanese included, and the suffix key; a
// window listed as the typist's own gets nothing. A second program that is slow to take its
// keys gets Japanese, full-width digits and symbols byte for byte, round after round, typed on
// spare keys or pasted through the clipboard, whose content comes back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "output/clipboard_paste.h"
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

bool on_x11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

class X11Typing : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!on_x11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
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
    ASSERT_TRUE(
        wait_until([&] { return !target.entry->text().isEmpty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(target.entry->text(), QStringLiteral("x"));
}

// The second program: a line edit that writes each line to a file when Enter arrives, and takes
// its time over some keys, as a busy terminal does.
constexpr const char* RECEIVER_FLAG = "--receiver";
constexpr int SLOW_KEY_EVERY = 3;
constexpr int SLOW_KEY_MS = 30;

class SlowKeys final : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && ++keys_ % SLOW_KEY_EVERY == 0)
            QThread::msleep(SLOW_KEY_MS);
        return QObject::eventFilter(watched, event);
    }

  private:
    int keys_ = 0;
};

int run_receiver(const QString& path) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append)) return 1;
    QWidget window;
    auto* entry = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(entry);
    SlowKeys slow;
    entry->installEventFilter(&slow);
    QObject::connect(entry, &QLineEdit::returnPressed, entry, [&] {
        out.write(entry->text().toUtf8() + '\n');
        out.flush();
        entry->clear();
    });
    window.show();
    window.activateWindow();
    entry->setFocus();
    if (!wait_until([&] { return entry->hasFocus() && window.isActiveWindow(); },
                    std::chrono::seconds(10)))
        return 1;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return QApplication::exec();
}

// Texts that need keys no layout has, several distinct ones each, and characters shared between
// texts so that bindings are kept, reused and replaced.
const std::vector<std::string> TEXTS = {
    "日本語テスト123",    "東京都千代田区１－２",   "ＡＢＣ－１２３（全角）",
    "〒100-0001 東京都",  "株式会社クォーベル　様", "①②③※★☆→←",
    "価格：￥１，２００", "Ωé€ ascii !\"#$%&'()",   "本本語語テテスストト",
};

class SecondProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!on_x11()) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        ASSERT_TRUE(folder.isValid());
        receiver.setProgram(QCoreApplication::applicationFilePath());
        receiver.setArguments({QString::fromLatin1(RECEIVER_FLAG), lines_path()});
        receiver.start();
        ASSERT_TRUE(receiver.waitForStarted());
        ASSERT_TRUE(wait_until([&] { return receiver.canReadLine(); }, std::chrono::seconds(20)))
            << "the second program never took the focus";
    }
    void TearDown() override {
        receiver.kill();
        receiver.waitForFinished();
    }
    QString lines_path() const { return folder.filePath(QStringLiteral("lines.txt")); }
    QByteArray lines() const {
        QFile file(lines_path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Types every text `rounds` times with Enter after each; the file as the second program
    // wrote it, and what it should be.
    std::pair<QByteArray, QByteArray> type_rounds(X11Typist& typist, int rounds) {
        QByteArray expected;
        for (int round = 0; round < rounds; ++round)
            for (const std::string& text : TEXTS) {
                typist.type(text, TypingSuffix::Enter, {});
                expected += QByteArray::fromStdString(text) + '\n';
            }
        wait_until([&] { return lines().size() >= expected.size(); }, std::chrono::minutes(3));
        return {lines(), expected};
    }

    QTemporaryDir folder;
    QProcess receiver;
    std::vector<std::string> failures;
    std::function<void(const std::string&)> report = [this](const std::string& why) {
        failures.push_back(why);
    };
};

TEST_F(SecondProgram, GetsEveryCharacterRoundAfterRound) {
    X11Typist typist(std::string(), report);
    const auto [got, expected] = type_rounds(typist, 4);
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(failures.empty());
}

TEST_F(SecondProgram, GetsEveryCharacterWithFewerSpareKeysThanCharactersInAText) {
    X11Typist::Options options;
    options.spare_keys = 3;
    X11Typist typist(std::string(), report, options);
    const auto [got, expected] = type_rounds(typist, 1);
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(failures.empty());
}

TEST_F(SecondProgram, GetsPastedCharactersWhereNoKeyCanBeLentAndTheClipboardComesBack) {
    QObject gui;
    const QString before = QStringLiteral("ユーザーのクリップボード");
    QGuiApplication::clipboard()->setText(before);
    X11Typist::Options options;
    options.spare_keys = 0;
    options.paste = gui_clipboard_paste(gui);
    X11Typist typist(std::string(), report, options);
    const auto [got, expected] = type_rounds(typist, 1);
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(wait_until([&] { return QGuiApplication::clipboard()->text() == before; },
                           std::chrono::seconds(5)))
        << QGuiApplication::clipboard()->text().toStdString();
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], quorvel::RECEIVER_FLAG) == 0)
        return quorvel::run_receiver(QString::fromLocal8Bit(argv[2]));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
