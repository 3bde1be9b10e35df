#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/sending/read_outbox.h"
#include "output/sending/secret_store.h"
#include "output/sending/send_target.h"
#include "results/publication.h"
#include "results/settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace quorvel {

// The "送信" section of the left panel: whether and where every read is sent (MQTT or HTTP),
// the password or token (kept in the keyring, never in the settings file), a connection test
// and the count of reads that wait in the outbox. It owns the outbox while sending is on and
// hangs it on the publisher; the status line hears from it while reads wait.
class SendingSection {
  public:
    struct Services {
        std::filesystem::path outbox_file;
        std::shared_ptr<SecretStore> secrets;  // none: the desktop's keyring
        // Shows a message in the status line; an empty text clears it.
        std::function<void(const QString&)> status;
        // Picks a CA file; empty when the user cancels.
        std::function<QString(const QString& start)> choose_file;
    };
    // Adds its widgets at the end of `column_owner`'s layout (the left panel's column).
    SendingSection(QWidget& column_owner, Settings& model, Publisher& publisher, Services services);
    ~SendingSection();
    SendingSection(const SendingSection&) = delete;
    SendingSection& operator=(const SendingSection&) = delete;

    // The model was set by the program (loading): show it and start or stop sending.
    void show_model();
    // "設定を保存" stored the settings: the password or token goes to the keyring.
    void settings_saved();
    // Reads the outbox's state now, as the timer does every second.
    void refresh();

    QCheckBox& on_check() const { return *on_; }
    QComboBox& kind_choice() const { return *kind_; }
    QLineEdit& target_entry() const { return *target_; }
    QLineEdit& user_entry() const { return *user_; }
    QLineEdit& secret_entry() const { return *secret_; }
    QLineEdit& station_entry() const { return *station_; }
    QLineEdit& ca_file_entry() const { return *ca_file_; }
    QPushButton& test_button() const { return *test_; }
    QPushButton& ca_file_button() const { return *ca_file_button_; }
    // Its controls in the order Tab walks them.
    std::vector<QWidget*> focus_chain() const;
    const QLabel& test_answer() const { return *answer_; }
    const QLabel& waiting_label() const { return *waiting_; }
    const ReadOutbox* outbox() const { return outbox_.get(); }

  private:
    void build(QWidget& column_owner);
    void connect_controls();
    void model_changed();
    // Starts, restarts or stops the courier when what it needs changed.
    void apply();
    std::variant<SendTarget, std::string> current_target() const;
    std::string station() const;
    void run_connection_test();
    void load_secret();

    Settings& model_;
    Publisher& publisher_;
    Services services_;
    QObject receiver_;  // takes the connection test's answer on the GUI thread
    QTimer poll_;
    QWidget* box_ = nullptr;
    QCheckBox* on_ = nullptr;
    QComboBox* kind_ = nullptr;
    QLineEdit* target_ = nullptr;
    QLabel* secret_label_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* secret_ = nullptr;
    QLineEdit* station_ = nullptr;
    QLineEdit* ca_file_ = nullptr;
    QPushButton* ca_file_button_ = nullptr;
    QPushButton* test_ = nullptr;
    QLabel* answer_ = nullptr;
    QLabel* waiting_ = nullptr;
    QLabel* target_problem_ = nullptr;
    bool showing_ = false;    // controls are being set from the model
    std::string secret_key_;  // the keyring entry the entry's secret was read from
    std::string applied_;     // what the running outbox was made for
    std::unique_ptr<ReadOutbox> outbox_;
    std::optional<std::string> outbox_problem_;
    QString keyring_problem_;  // stays in the status line until the keyring answers again
};

}  // namespace quorvel
