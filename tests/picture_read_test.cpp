// Reading codes from a still picture in the window: an image file, an image on the clipboard
// and the screen each go through every engine and into the history and the CSV log, with the
// outlines drawn on the picture shown.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "fixtures/csv_reader.h"
#include "window_rig.h"

namespace quorvel::testing {
namespace {

// A picture a user would have: a QR code and an EAN-13 side by side on a textured background.
cv::Mat two_code_picture() {
    cv::Mat picture = make_frame(1280, 720);
    place_symbol(picture, render_symbol(Symbology::QRCode, "https://example.com/商品?id=42"),
                 {380, 360});
    // The EAN text carries its check digit: 4+0+2+4+6+8 is 24, three times 9+1+3+5+7+9 is 102, and
    // their sum 126 needs 4 more to reach 130.
    place_symbol(picture, render_symbol(Symbology::EAN13, "4901234567894", 3), {900, 360});
    return picture;
}

QImage qimage_of(const cv::Mat& bgr) {
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    // This QImage only borrows the pixels of rgb, which are freed on return, so copy() must give
    // the result its own. The explicit step tells Qt where each row starts, as its default layout
    // expects rows padded to 4 bytes.
    return QImage(rgb.data, rgb.cols, rgb.rows, static_cast<qsizetype>(rgb.step),
                  QImage::Format_RGB888)
        .copy();
}

// Answers from within grab(), before it returns, with the picture a test has set, or with a
// failure while none is set. A test can therefore check the status line right after the click.
class FakeGrabber final : public ScreenGrabber {
  public:
    void grab(QWidget&, Done done, Failed failed) override {
        ++grabs;
        if (picture.isNull()) return failed(QStringLiteral("no screen here"));
        done(picture);
    }
    QImage picture;
    int grabs = 0;
};

struct PictureRig {
    // Declared before rig because rig's setup lambda reads it through this, and members are built
    // in declaration order.
    std::shared_ptr<FakeGrabber> grabber = std::make_shared<FakeGrabber>();
    WindowRig rig{[this](AppServices& s) {
        s.screen_grabber = grabber;
        s.flags = probe_engines();  // every engine this build has, as the program starts with
        s.detector_factory = create_opencv_detectors;
    }};

    // A true result says only that the reader is no longer busy, not that codes were found. The
    // log is settled even after a timeout, so csv_data() can be called next.
    bool wait_for_picture() {
        QCoreApplication::processEvents();
        const bool read = wait_until([&] { return !rig.app->picture_reader().busy(); },
                                     std::chrono::seconds(60));
        rig.settle_csv();
        return read;
    }
    QStringList data_column() const {
        QStringList data;
        for (int row = 0; row < rig.right().sheet->rowCount(); ++row)
            data << rig.right().sheet->item(row, 1)->text();
        data.sort();
        data.removeDuplicates();  // engines that label a code differently each give a row
        return data;
    }
    // Keeps repeats, unlike data_column(), so its size can be held against the number of rows. A
    // log that cannot be parsed gives an empty list.
    QStringList csv_data() const {
        QStringList data;
        std::string bytes = read_bytes(rig.dir / "scan_log_20250307.csv");
        // The UTF-8 byte order mark would otherwise become part of the first header field.
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
        const auto records = read_csv(bytes);
        if (!records) return data;
        // Record 0 is the header; field 1 holds the data, as column 1 does in the sheet.
        for (std::size_t i = 1; i < records->size(); ++i)
            data << QString::fromStdString((*records)[i].at(1));
        data.sort();
        return data;
    }
};

// Must stay in sorted order, digits before letters, because the lists compared with it are sorted.
const QStringList BOTH_CODES = {QStringLiteral("4901234567894"),
                                QStringLiteral("https://example.com/商品?id=42")};
// The day must match the date in the file name that csv_data() opens, 20250307.
const TimePoint READ_TIME = std::chrono::sys_days{std::chrono::year{2025} / 3 / 7} +
                            std::chrono::hours(9);

TEST(PictureRead, AnImageFileIsReadIntoTheHistoryAndTheCsvWithItsOutlinesShown) {
    PictureRig p;
    p.rig.clock->set(READ_TIME);
    const auto file = p.rig.dir / "codes.png";
    ASSERT_TRUE(cv::imwrite(file.string(), two_code_picture()));
    p.rig.app->read_picture_file(QString::fromStdString(file.string()));
    ASSERT_TRUE(p.wait_for_picture());

    EXPECT_EQ(p.data_column(), BOTH_CODES);
    QStringList logged = p.csv_data();
    // Sizes are compared before removeDuplicates(): a code that two engines label differently
    // takes two rows and must have two records.
    EXPECT_EQ(logged.size(), p.rig.right().sheet->rowCount()) << "a row missing from the log";
    logged.removeDuplicates();
    EXPECT_EQ(logged, BOTH_CODES);
    EXPECT_TRUE(p.rig.left().result_text->toPlainText().contains(QStringLiteral("4901234567894")));
    const QLabel& view = p.rig.app->picture_view();
    EXPECT_TRUE(view.isVisible());
    EXPECT_TRUE(has_green(view.pixmap().toImage())) << "no outline on the picture";
    // Not a fixed 2, since differing labels can add rows: with 3 rows the status must say 3 and
    // the second read must bring the sheet to 6.
    const int rows = p.rig.right().sheet->rowCount();
    EXPECT_TRUE(p.rig.app->status_line().text().contains(QStringLiteral("%1 件").arg(rows)));

    // Reading the same picture again is a new request: its codes are published again.
    p.rig.app->read_picture_file(QString::fromStdString(file.string()));
    ASSERT_TRUE(p.wait_for_picture());
    EXPECT_EQ(p.rig.right().sheet->rowCount(), 2 * rows);
}

TEST(PictureRead, AClipboardImageAndTheScreenAreReadAndWhatCannotBeReadIsSaid) {
    PictureRig p;
    p.rig.clock->set(READ_TIME);
    const QLabel& status = p.rig.app->status_line();

    QGuiApplication::clipboard()->setText(QStringLiteral("no picture"));
    p.rig.left().paste_button->click();
    EXPECT_EQ(status.text(), QStringLiteral("クリップボードに画像がありません"));

    QGuiApplication::clipboard()->setImage(qimage_of(two_code_picture()));
    p.rig.left().paste_button->click();
    ASSERT_TRUE(p.wait_for_picture());
    EXPECT_EQ(p.data_column(), BOTH_CODES);

    p.rig.left().screen_button->click();
    EXPECT_EQ(status.text(), QStringLiteral("no screen here"));
    cv::Mat screen = make_frame(1600, 900);
    place_symbol(screen, render_symbol(Symbology::DataMatrix, "LOT-7731"), {1200, 200});
    p.grabber->picture = qimage_of(screen);
    // Rows are numbered from 0, so the old count is the index of the first row added: with 2 rows
    // before, the new one is row 2.
    const int before = p.rig.right().sheet->rowCount();
    p.rig.left().screen_button->click();
    ASSERT_TRUE(p.wait_for_picture());
    ASSERT_GT(p.rig.right().sheet->rowCount(), before);
    EXPECT_EQ(p.rig.right().sheet->item(before, 1)->text(), QStringLiteral("LOT-7731"));

    p.rig.app->read_picture_file(QString::fromStdString((p.rig.dir / "missing.png").string()));
    EXPECT_TRUE(status.text().startsWith(QStringLiteral("画像を読み込めませんでした")));
    EXPECT_EQ(p.csv_data().size(), p.rig.right().sheet->rowCount());
}

// The processes this process started and that still run.
std::set<long> child_processes() {
    std::set<long> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const auto name_end = line.rfind(')');
        // A process can end between the listing and the open; the line is then empty and the entry
        // is skipped.
        if (name_end == std::string::npos) continue;
        // For "12 (a) b) S 7" the last bracket leaves " S 7", so state is S and parent is 7.
        std::istringstream rest(line.substr(name_end + 1));
        std::string state;
        long parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid()) children.insert(std::stol(name));
    }
    return children;
}

// With its engines in worker processes, the window reads a picture with the workers it has:
// none of its own start beside them.
TEST(PictureRead, APictureIsReadByTheWindowsOwnEngineWorkers) {
    WindowRig rig([](AppServices& s) {
        s.flags = probe_engines();
        s.detector_factory = create_opencv_detectors;
        s.engine_workers = true;
        s.worker_program = QUORVEL_BINARY_DIR "/quorvel-worker";
    });
    rig.clock->set(READ_TIME);
    const std::set<long> workers = child_processes();
    ASSERT_FALSE(workers.empty()) << "the window starts its workers";
    const auto file = rig.dir / "codes.png";
    ASSERT_TRUE(cv::imwrite(file.string(), two_code_picture()));

    rig.app->read_picture_file(QString::fromStdString(file.string()));
    QCoreApplication::processEvents();
    ASSERT_TRUE(wait_until([&] { return !rig.app->picture_reader().busy(); },
                           std::chrono::seconds(60)));
    QStringList read;
    for (int row = 0; row < rig.right().sheet->rowCount(); ++row)
        read << rig.right().sheet->item(row, 1)->text();
    read.sort();
    read.removeDuplicates();
    EXPECT_EQ(read, BOTH_CODES);
    // The sets hold process ids, so an extra worker fails this, and so does one that was replaced,
    // as its id is new.
    EXPECT_EQ(child_processes(), workers);
}

}  // namespace
}  // namespace quorvel::testing
