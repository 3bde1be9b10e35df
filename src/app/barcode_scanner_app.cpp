/*
 * Builds the scanner's main window and joins the live loop, the read pipeline, the publisher and
 * the panels. A read comes back through publish(), which appends it to the result text, adds it to
 * the history and hands it to the delivery. CSV rows are written on a thread of their own, and
 * their outcome returns to the GUI thread through gui_receiver_. Messages share one status line,
 * each under its own StatusSource, so one part can clear its message without naming another's. The
 * constructor's order matters, since later parts take widgets and callbacks from earlier ones, and
 * the destructor stops the running parts before the members go.
 */
#include "app/barcode_scanner_app.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTextCursor>

#include "app/camera_chooser.h"
#include "app/csv_place.h"
#include "app/error_words.h"
#include "app/history_copy.h"
#include "app/history_keeper.h"
#include "app/history_sheet.h"
#include "app/keyboard.h"
#include "app/plain_text.h"
#include "app/preview_box.h"
#include "app/scan_area_picker.h"
#include "app/sending_section.h"
#include "app/settings_binding.h"
#include "app/settings_check.h"
#include "app/ui_text.h"
#include "app/wheel_scroller.h"
#include "app/widget_style.h"
#include "app/window_state.h"
#include "diagnostics/diagnostic_log.h"
#include "workers/worker_frame_reader.h"
#include "workers/worker_turns.h"

namespace quorvel {

namespace {

const QString WINDOW_TITLE = QStringLiteral("Quorvel_1_3_1");
constexpr int WINDOW_WIDTH = 1200;
constexpr int WINDOW_HEIGHT = 850;
constexpr int PANE_BORDER_PX = 2;
constexpr int LEFT_PANE_WIDTH = DEFAULT_LEFT_PANE_WIDTH;
constexpr int WINDOW_MARGIN_PX = 10;
constexpr int SASH_WIDTH_PX = 5;
// What the window leaves the history pane: the 720 pixels of the layout less the margins and
// the sash, so that the left pane is its full 480 at the default size whatever the stretch.
constexpr int RIGHT_PANE_WIDTH = WINDOW_WIDTH - 2 * WINDOW_MARGIN_PX - SASH_WIDTH_PX -
                                 LEFT_PANE_WIDTH;
// How a larger window shares its width: the left pane (and its preview) takes two parts of
// five, the history three.
constexpr int LEFT_PANE_STRETCH = 2;
constexpr int RIGHT_PANE_STRETCH = 3;
constexpr int STATUS_LINES = 2;
constexpr int STATUS_POINTS = 10;
// How often CSV rows that the log could not take are tried again while they wait.
constexpr int CSV_RETRY_INTERVAL_MS = 5000;
// The place shown depends on the current time as well as on the settings, so it is worked out
// again each minute even when nobody touches the window.
constexpr int CSV_PLACE_INTERVAL_MS = 60000;
const QString BAD_ENTRY = QStringLiteral("QLineEdit { border: 2px solid #c62828; }");
// Beside the user's documents, when the log's own folder cannot take the waiting rows at exit.
constexpr const char* UNSAVED_ROWS_FOLDER = "quorvel-unsaved-rows";

QFrame* sunken_pane(QWidget* parent) {
    auto* pane = new QFrame(parent);
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pane->setLineWidth(PANE_BORDER_PX);
    return pane;
}

// For text that goes inside a one-line message: a line feed in the bytes is shown as a visible
// mark instead of breaking the line.
QString text_of(const std::string& bytes) { return shown_text(bytes, LineFeeds::Show); }

// Falls back to the home folder when the platform names no documents folder or names one that does
// not exist. The path is only put together here; nothing is created on disk.
std::filesystem::path default_unsaved_rows_directory() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (base.isEmpty() || !QDir(base).exists()) base = QDir::homePath();
    return std::filesystem::path(base.toStdString()) / UNSAVED_ROWS_FOLDER;
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order here, and some
// lean on others: state_file_ is derived from the member settings_file_ because
// services.settings_file has been moved from, and pipeline_ is given settings_, *clock_ and
// publisher_. services.csv_directory is copied, not moved, as both csv_directory_ and the
// publisher's log take it. Anything the body still needs from services must likewise not be moved
// here.
BarcodeScannerApp::BarcodeScannerApp(QWidget& root, AppServices services)
    : root_(root),
      clock_(services.clock ? services.clock : std::make_shared<SystemClock>()),
      boxes_(services.message_boxes ? services.message_boxes
                                    : std::make_shared<QtMessageBoxes>(&root)),
      camera_factory_(std::move(services.camera_factory)),
      settings_file_(std::move(services.settings_file)),
      state_file_(services.state_file.empty() ? window_state_path(settings_file_)
                                              : std::move(services.state_file)),
      free_screen_(std::move(services.free_screen)),
      unsaved_rows_directory_(services.unsaved_rows_directory.empty()
                                  ? default_unsaved_rows_directory()
                                  : std::move(services.unsaved_rows_directory)),
      csv_directory_(services.csv_directory),
      capture_timing_(services.capture_timing),
      publisher_(*this, CsvLog(services.csv_directory)),
      pipeline_(services.flags, settings_, *clock_, publisher_,
                services.detector_factory) {  // copied: the picture reader makes its own
    root_.setWindowTitle(WINDOW_TITLE);
    // A slow disk or network folder must not hold up the preview.
    publisher_.write_rows_on_own_thread();

    auto* layout = new QVBoxLayout(&root_);
    layout->setContentsMargins(WINDOW_MARGIN_PX, WINDOW_MARGIN_PX, WINDOW_MARGIN_PX,
                               WINDOW_MARGIN_PX);
    main_frame_ = new QSplitter(Qt::Horizontal, &root_);
    main_frame_->setHandleWidth(SASH_WIDTH_PX);
    // Dragging the sash stops at a pane's minimum size; without this a pane could be dragged shut
    // and seem lost.
    main_frame_->setChildrenCollapsible(false);
    layout->addWidget(main_frame_, 1);
    left_frame_ = sunken_pane(main_frame_);
    main_frame_->addWidget(left_frame_);
    right_frame_ = sunken_pane(main_frame_);
    main_frame_->addWidget(right_frame_);
    main_frame_->setStretchFactor(0, LEFT_PANE_STRETCH);
    main_frame_->setStretchFactor(1, RIGHT_PANE_STRETCH);
    main_frame_->setSizes({LEFT_PANE_WIDTH, RIGHT_PANE_WIDTH});

    opener_ = std::make_unique<CameraOpener>(gui_receiver_);
    loop_ = std::make_unique<LiveLoop>(
        pipeline_, *clock_,
        LiveLoop::Events{[this] { show_newest_frame(); },
                         [this](CaptureEvent event) { on_camera_event(event); },
                         [this](const std::string& what) { stop_after_failure(what); }},
        services.paced);

    // The status line comes first because show_status() and clear_status() go through status_, and
    // the parts made below are given callbacks that call them. The two panels come next: the
    // history keeper, the binding, the chooser and the sending section all take widgets out of
    // left_ or right_.
    build_status_line(*layout);
    setup_left_frame();
    setup_right_frame();
    make_history_keeper(services.history_file);
    binding_ = std::make_unique<SettingsBinding>(
        settings_, left_, right_, [this] { sync_publisher(); }, services.ui_language);
    chooser_ = std::make_unique<CameraChooser>(
        services.video_devices ? services.video_devices : make_platform_video_devices(), settings_,
        left_, root_, [this](const QString& text) {
            // The reporting callbacks share one convention: an empty text means the part has
            // nothing more to say and clears its own source, leaving messages under other sources
            // alone.
            if (text.isEmpty())
                clear_status(StatusSource::CameraChoice);
            else
                show_status(StatusSource::CameraChoice, text);
        });
    delivery_ = std::make_unique<ReadDelivery>(
        settings_, std::move(services.delivery), [this](const QString& text, bool fault) {
            if (text.isEmpty())
                clear_status(StatusSource::Typing);
            else
                show_status(StatusSource::Typing, text,
                            fault ? StatusKind::Fault : StatusKind::Information);
        });
    sending_ = std::make_unique<SendingSection>(
        *left_.scrollable_frame, settings_, publisher_,
        SendingSection::Services{services.outbox_file, services.secrets,
                                 [this](const QString& text) {
                                     if (text.isEmpty())
                                         clear_status(StatusSource::Sending);
                                     else
                                         show_status(StatusSource::Sending, text);
                                 },
                                 [this](const QString& start) {
                                     return QFileDialog::getOpenFileName(
                                         &root_, Ui::tr("CA証明書"), start,
                                         Ui::tr("証明書 (*.pem *.crt);;すべてのファイル (*)"));
                                 }});
    make_picture_reader(services);
    connect_controls();
    set_up_keyboard(root_, left_, right_);
    // The history's search and export sit above its table: Tab reaches them just before it.
    QWidget::setTabOrder(right_.deselect_all_button, &history_->search_field());
    QWidget::setTabOrder(&history_->search_field(), &history_->export_button());
    QWidget::setTabOrder(&history_->export_button(), right_.sheet);
    // The section sits under the settings: Tab reaches it after "設定を保存".
    QWidget* before = left_.save_button;
    // Each control is placed after the one before it, starting from the save button: for a chain
    // of a and b the calls are save to a, then a to b. Moving `before` along keeps the chain in
    // its own order; with a fixed start it would come out reversed.
    for (QWidget* control : sending_->focus_chain()) {
        QWidget::setTabOrder(before, control);
        before = control;
    }
    if (services.engine_workers) start_engine_workers(services.flags, services.worker_program);
    load_settings();
    const QRect free = free_screen_ ? free_screen_() : free_screen_of(root_);
    // boundedTo takes the smaller of each dimension separately, so where 1000 by 900 fits, the
    // default 1200 by 850 becomes 1000 by 850.
    restore_window_state(root_, *main_frame_, state_file_,
                         QSize(WINDOW_WIDTH, WINDOW_HEIGHT).boundedTo(fitting_size(free)), free);
}

// Shuts down by hand what may still call into the window or use another member, instead of leaving
// it to the members' own destruction order. A new part that runs on a thread or holds a callback
// capturing `this` needs its place in this sequence.
BarcodeScannerApp::~BarcodeScannerApp() {
    // The writing thread reports to the window: it ends first, its rows written.
    publisher_.stop_writing_thread();
    loop_.reset();
    // A picture still being read uses the engine workers.
    picture_reader_.reset();
    sending_.reset();
    chooser_.reset();
    // Runs after the loop and the picture reader are gone. Setting read_frame drops whichever
    // readers were installed before, so the pipeline does not carry them into the destruction of
    // the remaining members.
    pipeline_.set_frame_reader(read_frame);
    pipeline_.set_quick_look_reader(read_frame);
    // The filter sits on the application, not on a widget of this window. The application object
    // may already be gone at this point, in which case there is nothing to take it off.
    if (wheel_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(wheel_.get());
}

void BarcodeScannerApp::build_status_line(QBoxLayout& layout) {
    // Along the bottom, under both panels, with room for two lines kept whether or not there is
    // anything to say.
    status_line_ = text_label(QString(), ui_font(STATUS_POINTS), &root_);
    status_line_->setWordWrap(true);
    status_line_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status_line_->setFixedHeight(line_height(status_line_->font()) * STATUS_LINES +
                                 2 * status_line_->margin());
    // Ignored width keeps a long message from widening the window: the label takes the width the
    // layout gives it and wraps. The fixed height keeps the panels from moving when a message
    // comes or goes.
    status_line_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout.addWidget(status_line_);
    status_ = std::make_unique<StatusLine>(*status_line_);
}

void BarcodeScannerApp::setup_left_frame() {
    left_ = build_left_panel(*left_frame_);
    follow_pane_width(*left_frame_, *left_.camera_frame);
    // The picker asks for the picture size through the first callback. It gets an empty size
    // unless a scan is running and a frame has been shown (shown_sequence_ is not 0), so there is
    // no picture to measure an area against before then.
    new ScanAreaPicker(  // owned by the preview label
        *left_.camera_label, *left_.camera_frame,
        {[this] {
             return is_scanning_ && shown_sequence_ != 0 ? loop_->newest().picture.size
                                                         : cv::Size();
         },
         [this](const ScanArea& area) { set_scan_area(area); }});
    wheel_ = std::make_unique<WheelScroller>(root_, *left_.canvas);
    // Installed on the application so that it sees wheel events before the widget they are meant
    // for. This needs an application object to exist already, and the destructor takes the filter
    // off again.
    QCoreApplication::instance()->installEventFilter(wheel_.get());
}

void BarcodeScannerApp::setup_right_frame() {
    right_ = build_right_panel(*right_frame_);
    new HistoryCopy(*right_.sheet, [this](int rows) {  // owned by the table
        show_status(StatusSource::Copy, Ui::tr("%1 行をクリップボードにコピーしました").arg(rows),
                    StatusKind::Information);
    });
}

void BarcodeScannerApp::make_history_keeper(const std::filesystem::path& file) {
    // The keeper reports through two callbacks with separate sources, so the end of an export does
    // not wipe a standing message about the history itself, nor the other way round.
    history_ = std::make_unique<HistoryKeeper>(
        HistoryKeeper::Parts{*right_.sheet, settings_, *boxes_, *clock_,
                             [this](const QString& text) {
                                 if (text.isEmpty())
                                     clear_status(StatusSource::History);
                                 else
                                     show_status(StatusSource::History, text);
                             },
                             [this](const QString& text, StatusKind kind) {
                                 if (text.isEmpty())
                                     clear_status(StatusSource::Export);
                                 else
                                     show_status(StatusSource::Export, text, kind);
                             }},
        file);
    // Index 0 puts the search bar above everything in the table's column. If the table's parent
    // has no box layout the cast gives null and the bar is not placed.
    if (auto* above_sheet = qobject_cast<QBoxLayout*>(right_.sheet->parentWidget()->layout()))
        above_sheet->insertWidget(0, history_->search_bar());
}

void BarcodeScannerApp::connect_controls() {
    // The button is also the context object of the connection, so the connection ends with the
    // button.
    auto on_click = [this](QPushButton* button, void (BarcodeScannerApp::*operation)()) {
        QObject::connect(button, &QPushButton::clicked, button,
                         [this, operation] { (this->*operation)(); });
    };
    // Rows the log could not take are tried again before a new run, so its old error does not
    // stand over the new one.
    on_click(left_.start_button, &BarcodeScannerApp::retry_waiting_rows);
    // Qt runs the slots of one signal in the order they were connected, so this line must stay
    // below the retry for the rows to be tried first.
    on_click(left_.start_button, &BarcodeScannerApp::start_scanning);
    on_click(left_.stop_button, &BarcodeScannerApp::stop_scanning);
    on_click(left_.save_button, &BarcodeScannerApp::on_save_settings);
    on_click(right_.clear_button, &BarcodeScannerApp::clear_history);
    on_click(left_.screen_button, &BarcodeScannerApp::read_screen);
    on_click(left_.paste_button, &BarcodeScannerApp::read_clipboard_picture);
    QObject::connect(left_.scan_area_clear_button, &QPushButton::clicked,
                     left_.scan_area_clear_button, [this] { set_scan_area(std::nullopt); });
    QObject::connect(left_.picture_button, &QPushButton::clicked, left_.picture_button,
                     [this] { choose_picture_file(); });
    // Ctrl+V reads a picture on the clipboard; an entry with the focus keeps its own paste.
    auto* paste = new QShortcut(QKeySequence::Paste, &root_);
    QObject::connect(paste, &QShortcut::activated, paste, [this] { read_clipboard_picture(); });
    on_click(left_.csv_folder_button, &BarcodeScannerApp::choose_csv_folder);
    on_click(left_.csv_open_button, &BarcodeScannerApp::open_csv_folder);
    csv_place_timer_.setInterval(CSV_PLACE_INTERVAL_MS);
    QObject::connect(&csv_place_timer_, &QTimer::timeout, &gui_receiver_,
                     [this] { refresh_csv_place(); });
    csv_place_timer_.start();
    QObject::connect(right_.select_all_button, &QPushButton::clicked, right_.select_all_button,
                     [this] { binding_->set_all_code_types(true); });
    QObject::connect(right_.deselect_all_button, &QPushButton::clicked, right_.deselect_all_button,
                     [this] { binding_->set_all_code_types(false); });
    QObject::connect(left_.display_duration_entry, &QLineEdit::textChanged,
                     left_.display_duration_entry, [this] { show_duration_check(); });
    // Only the interval and the slot are set here. show_csv_outcome() starts the timer when rows
    // are waiting and stops it when none are left.
    csv_retry_timer_.setInterval(CSV_RETRY_INTERVAL_MS);
    QObject::connect(&csv_retry_timer_, &QTimer::timeout, &gui_receiver_,
                     [this] { retry_waiting_rows(); });
}

// Runs on every change of the entry's text, including one made by the program. A problem sets the
// message, the red border and the tooltip together; without one, all three go back to empty, so no
// mark outlives its cause.
void BarcodeScannerApp::show_duration_check() {
    const std::optional<QString> problem =
        display_duration_problem(left_.display_duration_entry->text());
    left_.display_duration_message->setText(problem.value_or(QString()));
    left_.display_duration_entry->setStyleSheet(problem ? BAD_ENTRY : QString());
    left_.display_duration_entry->setToolTip(problem.value_or(QString()));
}

void BarcodeScannerApp::retry_waiting_rows() { publisher_.retry_waiting_rows(); }

// Returns without asking only when both the table and the result text are empty; either one
// holding something brings the question. A yes empties the table, the result text and the
// pipeline's registry together, and a no leaves all three as they were.
void BarcodeScannerApp::clear_history() {
    // Nothing to lose, nothing to ask.
    if (right_.sheet->rowCount() == 0 && left_.result_text->document()->isEmpty()) return;
    if (!boxes_->ask_yes_no(
            Ui::tr("確認"),
            Ui::tr("履歴をすべてクリアしますか？\n"
                   "保存された履歴も消去されます（日別のCSVファイルは残ります）。")))
        return;
    history_->clear();
    left_.result_text->clear();
    pipeline_.judge.registry.clear();
}

// Touches widgets, so it must run on the GUI thread. Line feeds are kept, so a payload of two
// lines takes two lines in the box, with the time and label on the first.
void BarcodeScannerApp::publish(const PublishedRead& read) {
    const QString line = QLatin1Char('[') + shown_text(read.timestamp_text, LineFeeds::Keep) +
                         QStringLiteral("] ") + shown_text(read.label, LineFeeds::Keep) +
                         QStringLiteral(": ") + shown_text(read.shown_text(), LineFeeds::Keep) +
                         QLatin1Char('\n');
    QPlainTextEdit& box = *left_.result_text;
    // A cursor of its own inserts at the end of the document wherever the user's cursor stands, so
    // selected text is not replaced. The box's cursor is moved only afterwards, to scroll the new
    // line into view.
    QTextCursor end(box.document());
    end.movePosition(QTextCursor::End);
    end.insertText(line);
    box.moveCursor(QTextCursor::End);
    box.ensureCursorVisible();
    history_->add(read);
    delivery_->deliver(read);
}

// From the writing thread the call is queued for gui_receiver_'s thread; made on that thread, it
// runs at once. The result is captured by value because a queued call runs after the caller's
// reference may have ended. Calls still queued when gui_receiver_ is destroyed are dropped.
void BarcodeScannerApp::csv_written(const CsvWriteResult& result) {
    // Called on the thread that writes the rows; shown on the GUI thread, in order.
    QMetaObject::invokeMethod(
        &gui_receiver_, [this, result] { show_csv_outcome(result); }, Qt::AutoConnection);
}

void BarcodeScannerApp::show_csv_outcome(const CsvWriteResult& result) {
    if (result.rows_waiting == 0) {
        csv_retry_timer_.stop();
        clear_status(StatusSource::CsvLog);
        return;
    }
    // Starting a running timer would begin its 5 seconds again. With failures arriving every 3
    // seconds the retry would then never fire, so a timer already counting is left alone.
    if (!csv_retry_timer_.isActive()) csv_retry_timer_.start();
    show_status(StatusSource::CsvLog,
                Ui::tr("CSV保存エラー: %1: %2（未保存 %3 件。書き込めるようになり次第、"
                       "順に保存します）")
                    .arg(text_of(result.file.string()), error_in_words(result.error))
                    .arg(result.rows_waiting));
}

void BarcodeScannerApp::show_status(StatusSource source, const QString& text, StatusKind kind) {
    status_->show_status(source, text, kind);
}

void BarcodeScannerApp::clear_status(StatusSource source) { status_->clear_status(source); }

// Copies the settings the publisher works by into it; changing settings_ alone does not reach it.
// An empty csv_folder means the folder given at construction. The label is refreshed last because
// it reads the log that has just been set.
void BarcodeScannerApp::sync_publisher() {
    publisher_.set_auto_save(settings_.auto_save);
    publisher_.forms().set_code39_full_ascii(settings_.reads.code39_full_ascii);
    publisher_.set_csv_log(CsvLog(settings_.csv_folder.empty()
                                      ? csv_directory_
                                      : std::filesystem::path(settings_.csv_folder)));
    refresh_csv_place();
}

void BarcodeScannerApp::refresh_csv_place() {
    show_csv_place(*left_.csv_file_label, publisher_.csv_log(), clock_->now());
}

void BarcodeScannerApp::open_csv_folder() {
    // Asks the publisher for the folder, not the settings entry, so what opens is the folder of
    // the log now in use.
    const QString failure = open_folder(publisher_.csv_log().directory());
    if (failure.isEmpty())
        clear_status(StatusSource::CsvLog);
    else
        show_status(StatusSource::CsvLog, failure);
}

// An empty answer means no folder was chosen and leaves the entry alone. A chosen folder is only
// put into the entry, as if typed there; neither settings_ nor the publisher is changed here.
void BarcodeScannerApp::choose_csv_folder() {
    const QString chosen =
        boxes_->choose_folder(Ui::tr("CSV保存先"), left_.csv_folder_entry->text());
    if (!chosen.isEmpty()) left_.csv_folder_entry->setText(chosen);
}

}  // namespace quorvel
