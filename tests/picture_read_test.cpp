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

#include "fixtures/csv_reader.h"
#include "window_rig.h"

namespace quorvel::testing {
namespace {

// A picture a user would have: a QR code and an EAN-13 side by side on a textured background.
cv::Mat two_code_picture() {
    cv::Mat picture = make_frame(1280, 720);
    place_symbol(picture, render_symbol(Symbology::QRCode, "https://example.com/商品?id=42"),
                 {380, 360});
    place_symbol(picture, render_symbol(Symbology::EAN13, "4901234567894", 3), {900, 360});
    return picture;
}

QImage qimage_of(const cv::Mat& bgr) {
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return QImage(rgb.data, rgb.cols, rgb.rows, static_cast<qsizetype>(rgb.step),
                  QImage::Format_RGB888)
        .copy();
}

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
    std::shared_ptr<FakeGrabber> grabber = std::make_shared<FakeGrabber>();
    WindowRig rig{[this](AppServices& s) {
        s.screen_grabber = grabber;
        s.flags = probe_engines();  // every engine this build has, as the program starts with
        s.detector_factory = create_opencv_detectors;
    }};

    bool wait_for_picture() {
        QCoreApplication::processEvents();
        return wait_until([&] { return !rig.app->picture_reader().busy(); },
                          std::chrono::seconds(60));
    }
    QStringList data_column() const {
        QStringList data;
        for (int row = 0; row < rig.right().sheet->rowCount(); ++row)
            data << rig.right().sheet->item(row, 1)->text();
        data.sort();
        data.removeDuplicates();  // engines that label a code differently each give a row
        return data;
    }
    QStringList csv_data() const {
        QStringList data;
        std::string bytes = read_bytes(rig.dir / "scan_log_20250307.csv");
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
        const auto records = read_csv(bytes);
        if (!records) return data;
        for (std::size_t i = 1; i < records->size(); ++i)
            data << QString::fromStdString((*records)[i].at(1));
        data.sort();
        return data;
    }
};

const QStringList BOTH_CODES = {QStringLiteral("4901234567894"),
                                QStringLiteral("https://example.com/商品?id=42")};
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
    EXPECT_EQ(logged.size(), p.rig.right().sheet->rowCount()) << "a row missing from the log";
    logged.removeDuplicates();
    EXPECT_EQ(logged, BOTH_CODES);
    EXPECT_TRUE(p.rig.left().result_text->toPlainText().contains(QStringLiteral("4901234567894")));
    const QLabel& view = p.rig.app->picture_view();
    EXPECT_TRUE(view.isVisible());
    EXPECT_TRUE(has_green(view.pixmap().toImage())) << "no outline on the picture";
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
    const int before = p.rig.right().sheet->rowCount();
    p.rig.left().screen_button->click();
    ASSERT_TRUE(p.wait_for_picture());
    ASSERT_GT(p.rig.right().sheet->rowCount(), before);
    EXPECT_EQ(p.rig.right().sheet->item(before, 1)->text(), QStringLiteral("LOT-7731"));

    p.rig.app->read_picture_file(QString::fromStdString((p.rig.dir / "missing.png").string()));
    EXPECT_TRUE(status.text().startsWith(QStringLiteral("画像を読み込めませんでした")));
    EXPECT_EQ(p.csv_data().size(), p.rig.right().sheet->rowCount());
}

}  // namespace
}  // namespace quorvel::testing
