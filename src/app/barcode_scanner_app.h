#pragma once

#include <QObject>
#include <QRect>
#include <functional>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <opencv2/core/mat.hpp>
#include <string>

#include "live/camera_opener.h"
#include "live/live_loop.h"
#include "app/left_panel.h"
#include "app/message_boxes.h"
#include "app/picture_reader.h"
#include "app/screen_grabber.h"
#include "app/settings_check.h"
#include "app/right_panel.h"
#include "app/status_line.h"
#include "model/clock.h"
#include "capture/camera.h"
#include "capture/capture_thread.h"
#include "decode/engine_flags.h"
#include "decode/scan_pipeline.h"
#include "output/read_delivery.h"
#include "output/sending/outbox_location.h"
#include "output/sending/secret_store.h"
#include "platform/video_devices.h"
#include "results/publication.h"
#include "results/settings.h"

class QBoxLayout;
class QFrame;
class QLabel;
class QSplitter;
class QWidget;

namespace quorvel {

class CameraChooser;
class HistoryKeeper;
class SendingSection;
class SettingsBinding;
class WheelScroller;
class WorkerFrameReader;
class WorkerTurns;

// What the window takes from outside, so that tests can put doubles in every seam.
struct AppServices {
    EngineFlags flags;
    std::filesystem::path settings_file = default_settings_path();
    std::filesystem::path csv_directory = ".";  // relative: the working directory at each write
    CameraFactory camera_factory = make_video_capture_camera;
    std::shared_ptr<MessageBoxes> message_boxes;  // none: real boxes over the window
    std::shared_ptr<Clock> clock;                 // none: the system clock
    ScanPipeline::DetectorFactory detector_factory = create_opencv_detectors;
    // Engines in worker processes (the program) or in this process (most tests); the picture
    // reader uses the same workers.
    bool engine_workers = false;
    // The worker program; empty: the one beside the program or where it is installed.
    std::filesystem::path worker_program;
    // How soon a camera counts as lost and how often it is tried again.
    CaptureTiming capture_timing;
    // Work follows what is in view (off: a step after every step, a look at every frame).
    bool paced = true;
    // Where CSV rows still waiting at exit are written when the log's folder stays unwritable;
    // empty: a folder in the user's documents.
    std::filesystem::path unsaved_rows_directory;
    // The sound and the typist of new reads (none: the desktop's own).
    ReadDelivery::Parts delivery;
    std::shared_ptr<ScreenGrabber> screen_grabber;  // none: the desktop's own
    std::shared_ptr<VideoDevices> video_devices;    // none: the system's own camera list
    // Window size and splitter positions; empty: beside the settings file.
    std::filesystem::path state_file;
    // The free part of the screen the window opens on (none: the toolkit's answer).
    std::function<QRect()> free_screen;
    // The lasting history's database; empty: none (the program gives default_history_path()).
    std::filesystem::path history_file;
    // Reads to send wait here; the password or token comes from `secrets` (none: the keyring).
    std::filesystem::path outbox_file = default_outbox_path();
    std::shared_ptr<SecretStore> secrets;
    // The language the window's texts are in: the one whose catalogues are installed before the
    // window is built (UiTranslations). A different choice in the settings shows after a restart.
    UiLanguage ui_language = UiLanguage::Japanese;
};

// The window: builds both panels, binds the settings to their controls, runs the live loop
// (capture thread, preview at camera rate, frame steps beside it) over the decoding core and
// shows what the core publishes.
class BarcodeScannerApp final : public ResultSink {
  public:
    static constexpr int FRAME_INTERVAL_MS = FrameStepper::STEP_INTERVAL_MS;

    BarcodeScannerApp(QWidget& root, AppServices services);
    ~BarcodeScannerApp() override;
    BarcodeScannerApp(const BarcodeScannerApp&) = delete;
    BarcodeScannerApp& operator=(const BarcodeScannerApp&) = delete;

    void setup_left_frame();
    void setup_right_frame();

    void start_scanning();
    void stop_scanning();
    // The armed frame step is due; the timer calls it 100 ms after the previous step ended.
    void update_camera();

    // The close request: false keeps the window open (rows the CSV log could not take would
    // otherwise be lost, and the user chose to stay).
    bool on_closing();
    void clear_history();
    void on_save_settings();
    void load_settings();

    // ResultSink: a published read becomes a results-box line and a history row.
    void publish(const PublishedRead& read) override;
    void csv_written(const CsvWriteResult& result) override;

    // Codes in a still picture, read as quorvel-scan reads one and published like any read.
    void choose_picture_file();
    void read_picture_file(const QString& path);
    void read_clipboard_picture();
    void read_screen();
    const PictureReader& picture_reader() const { return *picture_reader_; }
    // The last picture read, with its outlines (the window that shows it).
    const QLabel& picture_view() const { return *picture_view_; }

    // The scan area dragged on the preview (none: "読取範囲を解除"): read from the next step on,
    // framed on the preview, kept with the other settings.
    void set_scan_area(std::optional<ScanArea> area);

    void show_status(StatusSource source, const QString& text,
                     StatusKind kind = StatusKind::Fault);
    void clear_status(StatusSource source);

    bool is_scanning() const { return is_scanning_; }
    // Whether a capture thread holds the camera.
    bool is_capturing() const { return loop_->capturing(); }
    QSplitter& main_frame() const { return *main_frame_; }
    const LeftPanel& left_panel() const { return left_; }
    const RightPanel& right_panel() const { return right_; }
    // The one timer of the frame steps; tests run its armed step by hand.
    QTimer& frame_timer() { return loop_->stepper().timer(); }
    const FrameStepper& stepper() const { return loop_->stepper(); }
    const QuickLooker& quick_looker() const { return loop_->quick_looker(); }
    const LiveLoop& live_loop() const { return *loop_; }
    // Camera pictures the preview has shown since the window was made.
    std::uint64_t pictures_shown() const { return pictures_shown_; }
    ScanPipeline& pipeline() { return pipeline_; }
    const Settings& settings() const { return settings_; }
    const QLabel& status_line() const { return *status_line_; }
    const Publisher& publisher() const { return publisher_; }
    // Retries the CSV rows that wait, as the retry timer does (on the thread that writes them).
    void retry_waiting_rows();
    const std::filesystem::path& settings_file() const { return settings_file_; }
    CameraChooser& camera_chooser() { return *chooser_; }
    // Whether the user changed a setting since it was last loaded or saved.
    bool settings_edited() const { return settings_ != loaded_settings_; }
    const std::filesystem::path& state_file() const { return state_file_; }
    HistoryKeeper& history() { return *history_; }
    SendingSection& sending_section() { return *sending_; }

  private:
    void connect_controls();
    void make_history_keeper(const std::filesystem::path& file);
    void open_and_start(const CameraSource& source);
    void start_with(std::unique_ptr<Camera> camera, const CameraSource& source);
    void on_camera_event(CaptureEvent event);
    void show_newest_frame();
    // The scan area of the settings, handed to the pipeline and to "読取範囲を解除".
    void use_scan_area();
    void stop_after_failure(const std::string& what);
    void sync_publisher();
    // What a CSV write came to: the status line says when rows wait.
    void show_csv_outcome(const CsvWriteResult& result);
    void choose_csv_folder();
    void start_engine_workers(const EngineFlags& flags, const std::filesystem::path& program);
    void build_status_line(QBoxLayout& layout);
    void show_duration_check();
    void show_replaced_values(const std::vector<RefusedValue>& refused,
                              const std::vector<ReplacedValue>& replaced);
    bool save_settings_now();
    // The CSV folder exists or the user had it made.
    bool csv_folder_ready();
    void refresh_csv_place();
    void open_csv_folder();
    bool put_waiting_rows_aside();
    void close_other_windows();
    void make_picture_reader(const AppServices& services);
    void read_picture(const cv::Mat& picture, const QString& source);
    void picture_read(const PictureReader::Outcome& outcome);

    QWidget& root_;
    // Takes what the capture, stepper and worker threads hand over, on the GUI thread; it
    // outlives everything that posts to it.
    QObject gui_receiver_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<MessageBoxes> boxes_;
    CameraFactory camera_factory_;
    std::filesystem::path settings_file_;
    // A settings file that could not be read nor renamed: saving asks before replacing it.
    bool settings_file_unreadable_ = false;
    std::filesystem::path state_file_;
    std::function<QRect()> free_screen_;
    std::filesystem::path unsaved_rows_directory_;
    std::filesystem::path csv_directory_;  // where the daily log goes while no folder is set
    CaptureTiming capture_timing_;
    bool is_scanning_ = false;
    Settings settings_;
    Settings loaded_settings_;  // as last loaded (after the program's replacements) or saved
    Publisher publisher_;
    ScanPipeline pipeline_;

    QSplitter* main_frame_ = nullptr;
    QFrame* left_frame_ = nullptr;
    QFrame* right_frame_ = nullptr;
    LeftPanel left_;
    RightPanel right_;
    QLabel* status_line_ = nullptr;
    std::unique_ptr<StatusLine> status_;
    QTimer csv_retry_timer_;
    QTimer csv_place_timer_;  // today's file changes at midnight
    std::unique_ptr<SettingsBinding> binding_;
    std::unique_ptr<CameraChooser> chooser_;
    std::unique_ptr<HistoryKeeper> history_;
    std::unique_ptr<ReadDelivery> delivery_;
    std::unique_ptr<SendingSection> sending_;
    std::shared_ptr<ScreenGrabber> screen_grabber_;
    std::unique_ptr<QLabel> picture_view_;
    QString picture_source_;
    std::unique_ptr<PictureReader> picture_reader_;
    std::unique_ptr<WheelScroller> wheel_;
    std::unique_ptr<WorkerFrameReader> engine_workers_;
    std::unique_ptr<WorkerTurns> engine_turns_;  // the steps' and the picture reader's
    std::unique_ptr<WorkerFrameReader> quick_look_workers_;  // a ZXing-C++ worker of their own

    // The live loop goes before the pipeline and the workers it uses.
    CameraSource running_source_;  // what the live loop captures from
    std::uint64_t shown_sequence_ = 0;
    std::uint64_t pictures_shown_ = 0;
    std::unique_ptr<LiveLoop> loop_;
    std::unique_ptr<CameraOpener> opener_;  // stream addresses, off the GUI thread
};

}  // namespace quorvel
