// Reading codes from a still picture: an image file, an image on the clipboard, the screen.
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <opencv2/imgcodecs.hpp>

#include "app/barcode_scanner_app.h"
#include "app/plain_text.h"
#include "app/ui_text.h"

namespace quorvel {

namespace {
// Qt splits the filters at ";;" and takes the patterns from the parentheses, so a translation has
// to keep both intact.
QString image_filter() {
    return Ui::tr(
        "画像 (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp *.pbm *.pgm *.ppm);;"
        "すべてのファイル (*)");
}
}  // namespace

// Has to run before the other methods here, which use picture_reader_ and picture_view_ unchecked.
// A screen grabber given in the services takes the place of the desktop one. The view has no
// parent, so it opens as a window of its own, and is reused for each picture.
void BarcodeScannerApp::make_picture_reader(const AppServices& services) {
    screen_grabber_ =
        services.screen_grabber ? services.screen_grabber : make_desktop_screen_grabber();
    picture_view_ = std::make_unique<QLabel>();
    picture_view_->setWindowTitle(Ui::tr("読取画像"));
    picture_view_->setAlignment(Qt::AlignCenter);
    picture_reader_ = std::make_unique<PictureReader>(
        PictureReader::Services{services.flags, settings_, *clock_, publisher_,
                                services.detector_factory},
        [this](const PictureReader::Outcome& outcome) { picture_read(outcome); });
}

void BarcodeScannerApp::choose_picture_file() {
    const QString path =
        QFileDialog::getOpenFileName(&root_, Ui::tr("画像から読み取り"), QString(), image_filter());
    // The path is empty when the dialog was cancelled; that is no error and leaves the status as
    // it is.
    if (!path.isEmpty()) read_picture_file(path);
}

void BarcodeScannerApp::read_picture_file(const QString& path) {
    // Read as quorvel-scan reads a still.
    const cv::Mat picture = cv::imread(path.toStdString(), cv::IMREAD_COLOR);
    // imread reports a missing or undecodable file by an empty matrix, not by an exception.
    if (picture.empty())
        return show_status(StatusSource::Picture, Ui::tr("画像を読み込めませんでした: ") + path);
    read_picture(picture, path);
}

void BarcodeScannerApp::read_clipboard_picture() {
    const QImage image = QGuiApplication::clipboard()->image();
    // Turned away before bgr_of, whose cvtColor throws on an empty picture.
    if (image.isNull())
        return show_status(StatusSource::Picture, Ui::tr("クリップボードに画像がありません"),
                           StatusKind::Information);
    read_picture(bgr_of(image), Ui::tr("クリップボード"));
}

// The busy test comes first so the user does not pick a region only to have it refused.
// read_picture tests again, as another picture may have been started by the time the grab answers.
void BarcodeScannerApp::read_screen() {
    if (picture_reader_->busy())
        return show_status(StatusSource::Picture, Ui::tr("前の画像を読み取り中です"));
    screen_grabber_->grab(
        root_, [this](const QImage& image) { read_picture(bgr_of(image), Ui::tr("画面")); },
        [this](const QString& why) {
            // A grab that ends with an empty reason leaves the status unchanged.
            if (!why.isEmpty()) show_status(StatusSource::Picture, why);
        });
}

// Common end of the three sources. read() returns false for an empty picture as well as when busy,
// so emptiness is tested first and a refusal below can only mean busy.
void BarcodeScannerApp::read_picture(const cv::Mat& picture, const QString& source) {
    if (picture.empty())
        return show_status(StatusSource::Picture, Ui::tr("画像が空です: ") + source);
    if (!picture_reader_->read(picture))
        return show_status(StatusSource::Picture, Ui::tr("前の画像を読み取り中です"));
    // Set only once the picture is accepted: a refused one must not rename the picture still being
    // read, whose result picture_read labels with this.
    picture_source_ = source;
    show_status(StatusSource::Picture, Ui::tr("読み取り中: ") + source, StatusKind::InProgress);
}

// Runs when the reader has finished a picture, and shows it even if no code was found.
void BarcodeScannerApp::picture_read(const PictureReader::Outcome& outcome) {
    picture_view_->setPixmap(QPixmap::fromImage(outcome.picture));
    picture_view_->setWindowTitle(Ui::tr("読取画像 - ") + picture_source_);
    picture_view_->adjustSize();
    picture_view_->show();
    picture_view_->raise();
    // The count is filled in before the source is appended, so a file name that itself contains
    // "%1" stays as it is.
    if (outcome.reads == 0)
        show_status(StatusSource::Picture,
                    Ui::tr("コードが見つかりませんでした: ") + picture_source_,
                    StatusKind::Information);
    else
        show_status(StatusSource::Picture,
                    Ui::tr("%1 件読み取りました: ").arg(outcome.reads) + picture_source_,
                    StatusKind::Information);
}

}  // namespace quorvel
