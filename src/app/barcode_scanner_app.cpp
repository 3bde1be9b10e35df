#include "app/barcode_scanner_app.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTextCursor>

#include "app/history_sheet.h"
#include "app/plain_text.h"
#include "app/settings_binding.h"
#include "app/wheel_scroller.h"
#include "workers/worker_frame_reader.h"

namespace quorvel {

namespace {

const QString WINDOW_TITLE = QStringLiteral("Quorvel_1_3_1");
constexpr int WINDOW_WIDTH = 1200;
constexpr int WINDOW_HEIGHT = 850;
constexpr int WINDOW_MARGIN_PX = 10;
constexpr int SASH_WIDTH_PX = 5;
constexpr int PANE_BORDER_PX = 2;
constexpr int LEFT_PANE_WIDTH = 480;
constexpr int RIGHT_PANE_WIDTH = 720;

QFrame* sunken_pane(QWidget* parent) {
    auto* pane = new QFrame(parent);
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pane->setLineWidth(PANE_BORDER_PX);
    return pane;
}

QString text_of(const std::string& bytes) { return shown_text(bytes, LineFeeds::Show); }

}  // namespace

BarcodeScannerApp::BarcodeScannerApp(QWidget& root, AppServices services)
    : root_(root),
      clock_(services.clock ? services.clock : std::make_shared<SystemClock>()),
      boxes_(services.message_boxes ? services.message_boxes
                                    : std::make_shared<QtMessageBoxes>(&root)),
      camera_factory_(std::move(services.camera_factory)),
      settings_file_(std::move(services.settings_file)),
      csv_directory_(services.csv_directory),
      capture_timing_(services.capture_timing),
      publisher_(*this, CsvLog(services.csv_directory)),
      pipeline_(services.flags, settings_, *clock_, publisher_,
                std::move(services.detector_factory)) {
    root_.setWindowTitle(WINDOW_TITLE);
    root_.resize(WINDOW_WIDTH, WINDOW_HEIGHT);

    auto* layout = new QVBoxLayout(&root_);
    layout->setContentsMargins(WINDOW_MARGIN_PX, WINDOW_MARGIN_PX, WINDOW_MARGIN_PX,
                               WINDOW_MARGIN_PX);
    main_frame_ = new QSplitter(Qt::Horizontal, &root_);
    main_frame_->setHandleWidth(SASH_WIDTH_PX);
    main_frame_->setChildrenCollapsible(false);
    layout->addWidget(main_frame_);
    left_frame_ = sunken_pane(main_frame_);
    main_frame_->addWidget(left_frame_);
    right_frame_ = sunken_pane(main_frame_);
    main_frame_->addWidget(right_frame_);
    // A wider window widens the history side; the left pane keeps its width.
    main_frame_->setStretchFactor(0, 0);
    main_frame_->setStretchFactor(1, 1);
    main_frame_->setSizes({LEFT_PANE_WIDTH, RIGHT_PANE_WIDTH});

    stepper_ = std::make_unique<FrameStepper>(
        pipeline_,
        FrameStepper::Hooks{[this] { return capture_ ? capture_->newest() : CapturedFrame{}; },
                            [this] { before_step(); },
                            [this](const std::string& what) { stop_after_failure(what); }});
    quick_looker_ = std::make_unique<QuickLooker>(
        pipeline_, [this] { return capture_ ? capture_->newest() : CapturedFrame{}; });

    setup_left_frame();
    setup_right_frame();
    binding_ =
        std::make_unique<SettingsBinding>(settings_, left_, right_, [this] { sync_publisher(); });
    connect_controls();
    if (services.engine_workers) start_engine_workers(services.flags);
    load_settings();
}

BarcodeScannerApp::~BarcodeScannerApp() {
    capture_.reset();
    stepper_.reset();
    quick_looker_.reset();
    pipeline_.set_frame_reader(read_frame);
    pipeline_.set_quick_look_reader(read_frame);
    if (wheel_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(wheel_.get());
}

void BarcodeScannerApp::setup_left_frame() {
    left_ = build_left_panel(*left_frame_);
    status_ = std::make_unique<StatusLine>(*left_.status_line);
    wheel_ = std::make_unique<WheelScroller>(root_, *left_.canvas);
    QCoreApplication::instance()->installEventFilter(wheel_.get());
}

void BarcodeScannerApp::setup_right_frame() { right_ = build_right_panel(*right_frame_); }

void BarcodeScannerApp::connect_controls() {
    auto on_click = [this](QPushButton* button, void (BarcodeScannerApp::*operation)()) {
        QObject::connect(button, &QPushButton::clicked, button,
                         [this, operation] { (this->*operation)(); });
    };
    on_click(left_.start_button, &BarcodeScannerApp::start_scanning);
    on_click(left_.stop_button, &BarcodeScannerApp::stop_scanning);
    on_click(left_.save_button, &BarcodeScannerApp::on_save_settings);
    on_click(right_.clear_button, &BarcodeScannerApp::clear_history);
    on_click(left_.csv_folder_button, &BarcodeScannerApp::choose_csv_folder);
    QObject::connect(right_.select_all_button, &QPushButton::clicked, right_.select_all_button,
                     [this] { binding_->set_all_code_types(true); });
    QObject::connect(right_.deselect_all_button, &QPushButton::clicked, right_.deselect_all_button,
                     [this] { binding_->set_all_code_types(false); });
}

void BarcodeScannerApp::load_settings() {
    quorvel::load_settings(settings_file_, settings_);
    binding_->show_model();
}

void BarcodeScannerApp::on_save_settings() {
    const SettingsIoResult result = quorvel::save_settings(settings_file_, settings_);
    if (result.ok)
        boxes_->information(QStringLiteral("設定保存"), QStringLiteral("設定を保存しました。"));
    else
        boxes_->error(QStringLiteral("エラー"),
                      QStringLiteral("設定を保存できませんでした: ") + text_of(result.error));
}

void BarcodeScannerApp::on_closing() { stop_scanning(); }

void BarcodeScannerApp::clear_history() {
    if (!boxes_->ask_yes_no(QStringLiteral("確認"), QStringLiteral("履歴をすべてクリアしますか？")))
        return;
    right_.sheet->setRowCount(0);
    left_.result_text->clear();
    pipeline_.registry.clear();
}

void BarcodeScannerApp::publish(const PublishedRead& read) {
    const QString line = QLatin1Char('[') + shown_text(read.timestamp_text, LineFeeds::Keep) +
                         QStringLiteral("] ") + shown_text(read.label, LineFeeds::Keep) +
                         QStringLiteral(": ") + shown_text(read.data, LineFeeds::Keep) +
                         QLatin1Char('\n');
    QPlainTextEdit& box = *left_.result_text;
    QTextCursor end(box.document());
    end.movePosition(QTextCursor::End);
    end.insertText(line);
    box.moveCursor(QTextCursor::End);
    box.ensureCursorVisible();
    add_to_sheet(*right_.sheet, read.timestamp_text, read.data, read.label);
}

void BarcodeScannerApp::csv_written(const CsvWriteResult& result) {
    if (result.ok) {
        clear_status(StatusSource::CsvLog);
        return;
    }
    show_status(StatusSource::CsvLog, QStringLiteral("CSV保存エラー: ") +
                                          text_of(result.file.string()) + QStringLiteral(": ") +
                                          text_of(result.error));
}

void BarcodeScannerApp::show_status(StatusSource source, const QString& text) {
    status_->show_status(source, text);
}

void BarcodeScannerApp::clear_status(StatusSource source) { status_->clear_status(source); }

void BarcodeScannerApp::sync_publisher() {
    publisher_.set_auto_save(settings_.auto_save);
    publisher_.set_csv_log(CsvLog(settings_.csv_folder.empty()
                                      ? csv_directory_
                                      : std::filesystem::path(settings_.csv_folder)));
}

void BarcodeScannerApp::choose_csv_folder() {
    const QString chosen =
        boxes_->choose_folder(QStringLiteral("CSV保存先"), left_.csv_folder_entry->text());
    if (!chosen.isEmpty()) left_.csv_folder_entry->setText(chosen);
}

}  // namespace quorvel
